#include <gmock/gmock.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "native/platform/opener.hpp"
#include "tests/native/support/test_app.hpp"

namespace velmora::platform {
namespace {

using velmora::testing::ScopedEnv;
using velmora::testing::TempDir;
namespace fs = std::filesystem;

// A private set of XDG folders whose only application is a recorder, made the
// default for https links and for folders. The recorder writes what it was
// given into a pipe the test reads. GIO reads the folders once per process,
// so the whole suite shares one set.
class Opener : public ::testing::Test {
protected:
    static inline TempDir* tmp = nullptr;
    static inline std::vector<std::unique_ptr<ScopedEnv>>* env = nullptr;
    static fs::path pipe() { return tmp->path() / "opened"; }
    int reader = -1;

    static void SetUpTestSuite() {
        tmp = new TempDir;
        env = new std::vector<std::unique_ptr<ScopedEnv>>;
        const auto data = (tmp->path() / "data").string(), config = (tmp->path() / "config").string();
        for (auto [name, value] : {std::pair{"XDG_DATA_HOME", data}, {"XDG_DATA_DIRS", data}, {"XDG_CONFIG_HOME", config},
                                   {"XDG_CONFIG_DIRS", config}})
            env->push_back(std::make_unique<ScopedEnv>(name, value));
        env->push_back(std::make_unique<ScopedEnv>("XDG_CURRENT_DESKTOP", std::nullopt));
        fs::create_directories(tmp->path() / "data/applications");
        fs::create_directories(tmp->path() / "config");
        std::ofstream(tmp->path() / "data/applications/recorder.desktop")
            << "[Desktop Entry]\nType=Application\nName=Recorder\nMimeType=x-scheme-handler/https;inode/directory;\n"
               "Exec=/bin/sh -c 'printf \"%%s\\\\n\" \"$1\" > " << pipe().string() << "' recorder %u\n";
        std::ofstream(tmp->path() / "config/mimeapps.list")
            << "[Default Applications]\nx-scheme-handler/https=recorder.desktop\ninode/directory=recorder.desktop\n";
    }
    static void TearDownTestSuite() {
        delete env;
        delete tmp;
    }

    void SetUp() override {
        ASSERT_EQ(::mkfifo(pipe().c_str(), 0600), 0);
        reader = ::open(pipe().c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader, 0);
    }
    void TearDown() override {
        if (reader >= 0) ::close(reader);
        fs::remove(pipe());
    }

    // The recorder's line; empty when it did not run within the bound.
    std::string opened() {
        std::string text;
        pollfd ready{reader, POLLIN, 0};
        while (text.find('\n') == std::string::npos && ::poll(&ready, 1, 20000) > 0) {
            char buffer[512];
            ssize_t got = ::read(reader, buffer, sizeof buffer);
            if (got <= 0) break;
            text.append(buffer, static_cast<std::size_t>(got));
        }
        if (auto end = text.find('\n'); end != std::string::npos) text.resize(end);
        return text;
    }
};

TEST_F(Opener, HandsLinksToTheDefaultHandler) {
    auto result = open_with_default_handler("https://mcreator.net/wiki?x=1#y");
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(opened(), "https://mcreator.net/wiki?x=1#y");
}

TEST_F(Opener, HandsFoldersToTheDefaultHandler) {
    const fs::path folder = tmp->path() / "runtime root";
    fs::create_directories(folder);
    auto result = open_with_default_handler(folder.string());
    ASSERT_TRUE(result) << result.error();
    // GIO hands a file:// URI or the path itself, depending on the handler.
    auto got = opened();
    EXPECT_THAT(got, ::testing::AnyOf("file://" + (tmp->path() / "runtime%20root").string(), folder.string()));
}

TEST_F(Opener, NoHandlerIsAnError) {
    auto result = open_with_default_handler("mailto:someone@example.org");
    ASSERT_FALSE(result);
    EXPECT_FALSE(result.error().empty());
}

}  // namespace
}  // namespace velmora::platform
