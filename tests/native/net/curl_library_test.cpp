// libcurl is loaded at its first use, not with the program, and a library
// that cannot be loaded is an error a request reports. Each case runs in a
// fresh process (a death test run "threadsafe" starts the program again),
// since the library stays loaded once it is.
#include "native/net/curl_library.hpp"

#include <dlfcn.h>
#include <gmock/gmock.h>

#include <cstdlib>
#include <fstream>

#include "native/net/http_client.hpp"
#include "native/net/web_url.hpp"
#include "tests/native/support/test_app.hpp"

namespace velmora::curl {
namespace {

bool curl_is_loaded() { return ::dlopen("libcurl.so.4", RTLD_LAZY | RTLD_NOLOAD) != nullptr; }

TEST(CurlLibraryDeathTest, LoadsAtTheFirstUseOnly) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const bool at_start = curl_is_loaded();
            const bool parsed = bool(parse_web_url("https://example.com/a?b#c"));
            std::_Exit(!at_start && parsed && curl_is_loaded() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(CurlLibraryDeathTest, ALibraryThatCannotBeLoadedFailsEachUseWithTheReason) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The program started again finds this broken file first.
    velmora::testing::TempDir dir;
    std::ofstream(dir.path() / "libcurl.so.4") << "not a library";
    velmora::testing::ScopedEnv path("LD_LIBRARY_PATH", dir.path().string());
    EXPECT_EXIT(
        {
            auto client = http::Client::create({});
            auto url = parse_web_url("https://example.com/");
            const bool reported = !library() && !client && !url &&
                                  client.error().starts_with("the network library libcurl.so.4 could not be loaded: ") &&
                                  url.error() == client.error();
            if (!reported) std::fprintf(stderr, "%s\n", client ? "a client" : client.error().c_str());
            std::_Exit(reported ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace velmora::curl
