// The libsecret store against a real gnome-keyring: the test starts its own
// session bus and keyring daemon with a throwaway HOME, then runs the checks
// again inside that session.
#include <gmock/gmock.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "native/cloud/session.hpp"
#include "native/platform/credential_store.hpp"
#include "tests/native/support/test_app.hpp"

namespace velmora {
namespace {

// Needs an empty store on entry and a fixed order of calls: the first remove and read must both
// find no entry, and the later checks read what the earlier writes left. An ASSERT leaves only
// this function, but the failure still counts for the test that called it.
void check_store_inside_session() {
    auto store = system_credential_store();
    const std::string service = kCredentialService;
    ASSERT_TRUE(store->remove(service, kRefreshTokenEntry).error().no_entry());
    ASSERT_TRUE(store->read(service, kRefreshTokenEntry).error().no_entry());
    // The streamed part is evaluated only when the first write fails; it writes once more just to
    // get the error text.
    ASSERT_TRUE(store->write(service, kRefreshTokenEntry, "rt-first"))
        << store->write(service, kRefreshTokenEntry, "x").error().message;
    ASSERT_TRUE(store->write(service, kRefreshTokenEntry, "rt-second"));
    EXPECT_EQ(store->read(service, kRefreshTokenEntry).value(), "rt-second") << "a write replaces";
    // 43 characters of state, a newline and 43 of verifier: the shape read_pending_login accepts
    // below.
    ASSERT_TRUE(store->write(service, kLoginPendingEntry, std::string(43, 's') + "\n" + std::string(43, 'v')));
    EXPECT_TRUE(store->read("other.app", kRefreshTokenEntry).error().no_entry()) << "entries are per service";
    auto pending = read_pending_login(*store);
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->code_verifier, std::string(43, 'v'));

    AuthState auth{"at", "rt-second", UserProfile{"u", "U", {}, {}}, std::nullopt, std::nullopt};
    // Both entries are present at this point, so this checks that one sign_out removes the two of
    // them from the real keyring.
    ASSERT_TRUE(sign_out(auth, *store));
    EXPECT_TRUE(store->read(service, kRefreshTokenEntry).error().no_entry());
    EXPECT_TRUE(store->read(service, kLoginPendingEntry).error().no_entry());
}

TEST(SecretService, StoresReadsReplacesAndDeletes) {
    // The variable marks the inner run. Without this branch the child would start another session
    // and another child, without end.
    if (std::getenv("VELMORA_KEYRING_SESSION")) {
        check_store_inside_session();
        return;
    }
    testing::TempDir dir;
    auto home = dir.path() / "home";
    auto runtime = dir.path() / "run";
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(runtime);
    ::chmod(runtime.c_str(), 0700);
    auto log = dir.path() / "log.txt";
    // Resolved here, in the test process; inside the shell of the command the same link would name
    // the shell.
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // The script stands in single quotes and gets the program's path as $0, so the path needs no
    // quoting inside it. The printed newline is the password the daemon reads from standard input.
    // The test runs only if the daemon started, and exec makes its exit status the shell's.
    std::string cmd = "env HOME='" + home.string() + "' XDG_RUNTIME_DIR='" + runtime.string() +
                      "' VELMORA_KEYRING_SESSION=1 dbus-run-session -- sh -c '"
                      "printf \"\\n\" | gnome-keyring-daemon --unlock --components=secrets >/dev/null && "
                      "exec \"$0\" --gtest_filter=SecretService.StoresReadsReplacesAndDeletes' '" +
                      self + "' >'" + log.string() + "' 2>&1";
    int status = std::system(cmd.c_str());
    std::ifstream in(log);
    std::stringstream out;
    out << in.rdbuf();
    ASSERT_EQ(status, 0) << out.str();
    // The status alone is not enough: a run whose filter matches nothing also ends with 0.
    EXPECT_THAT(out.str(), ::testing::HasSubstr("[  PASSED  ] 1 test"));
}

TEST(SecretService, WithoutASecretServiceTheCommandSaysKeyring) {
    if (std::getenv("VELMORA_KEYRING_SESSION")) GTEST_SKIP();
    // A session bus with nobody offering secrets.
    testing::TempDir dir;
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    auto log = dir.path() / "log.txt";
    // This session starts no keyring daemon, and its own variable lets NoServiceChild run instead
    // of skipping.
    std::string cmd = "env HOME='" + dir.path().string() + "' VELMORA_NO_SECRETS=1 dbus-run-session -- '" + self +
                      "' --gtest_filter=SecretService.NoServiceChild >'" + log.string() + "' 2>&1";
    int status = std::system(cmd.c_str());
    std::ifstream in(log);
    std::stringstream out;
    out << in.rdbuf();
    ASSERT_EQ(status, 0) << out.str();
    // A skipped child also exits with 0 but is not counted as passed, so this line proves that the
    // check ran.
    EXPECT_THAT(out.str(), ::testing::HasSubstr("[  PASSED  ] 1 test"));
}

TEST(SecretService, NoServiceChild) {
    // In an ordinary run the desktop's own keyring might answer, so the test runs only as the
    // child of the one above.
    if (!std::getenv("VELMORA_NO_SECRETS")) GTEST_SKIP();
    AuthState auth;
    auto stored = store_refresh_token(*system_credential_store(), "rt");
    ASSERT_FALSE(stored);
    EXPECT_THAT(stored.error(), ::testing::StartsWith("keyring: "));
}

}  // namespace
}  // namespace velmora
