#include <gmock/gmock.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gio/gio.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <optional>
#include <thread>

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
        for (auto [name, value] : {std::pair{"XDG_DATA_HOME", data},
                                   {"XDG_DATA_DIRS", data},
                                   {"XDG_CONFIG_HOME", config},
                                   {"XDG_CONFIG_DIRS", config}})
            env->push_back(std::make_unique<ScopedEnv>(name, value));
        env->push_back(std::make_unique<ScopedEnv>("XDG_CURRENT_DESKTOP", std::nullopt));
        fs::create_directories(tmp->path() / "data/applications");
        fs::create_directories(tmp->path() / "config");
        std::ofstream(tmp->path() / "data/applications/recorder.desktop")
            << "[Desktop Entry]\nType=Application\nName=Recorder\nMimeType=x-scheme-handler/https;inode/directory;\n"
               "Exec=/bin/sh -c 'printf \"%%s\\\\n\" \"$1\" > "
            << pipe().string() << "' recorder %u\n";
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

// A session bus that takes connections and never says a word, as one that
// hangs does, until released (or, so that nothing waits for ever, 20 s).
class SilentBus {
public:
    explicit SilentBus(const fs::path& socket) : path_(socket) {
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket.c_str());
        bound_ = ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(listener_, 8) == 0;
        thread_ = std::thread([this] {
            std::vector<int> held;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!released_ && std::chrono::steady_clock::now() < deadline) {
                pollfd ready{listener_, POLLIN, 0};
                if (::poll(&ready, 1, 20) > 0) {
                    int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                    if (connection >= 0) held.push_back(connection);
                }
            }
            released_ = true;
            for (int connection : held) ::close(connection);
            ::close(listener_);
        });
    }
    ~SilentBus() {
        release();
        thread_.join();
        fs::remove(path_);
    }
    bool bound() const { return bound_; }
    // Whether it has let go (asked to, or at its deadline).
    bool released() const { return released_; }
    void release() { released_ = true; }

private:
    fs::path path_;
    int listener_ = -1;
    bool bound_ = false;
    std::atomic<bool> released_{false};
    std::thread thread_;
};

// GIO looks for the session bus before it starts a handler, and a bus that
// hangs held the window's main thread for more than a minute. The
// asynchronous open returns at once and answers when the handler started.
TEST_F(Opener, AnAsynchronousOpenDoesNotWaitForTheSessionBus) {
    SilentBus bus(tmp->path() / "bus");
    ASSERT_TRUE(bus.bound());
    ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (tmp->path() / "bus").string());
    std::optional<Result<void>> outcome;
    open_with_default_handler_async("https://mcreator.net/account?x=1", [&](Result<void> r) { outcome = std::move(r); });
    EXPECT_FALSE(bus.released()) << "the call waited for the session bus";
    bus.release();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!outcome && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, FALSE);
    ASSERT_TRUE(outcome) << "no answer";
    ASSERT_TRUE(*outcome) << outcome->error();
    EXPECT_EQ(opened(), "https://mcreator.net/account?x=1");

    outcome.reset();
    open_with_default_handler_async("mailto:someone@example.org", [&](Result<void> r) { outcome = std::move(r); });
    while (!outcome && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, FALSE);
    ASSERT_TRUE(outcome) << "no answer";
    ASSERT_FALSE(*outcome);
    EXPECT_FALSE(outcome->error().empty());
}

TEST_F(Opener, NoHandlerIsAnError) {
    auto result = open_with_default_handler("mailto:someone@example.org");
    ASSERT_FALSE(result);
    EXPECT_FALSE(result.error().empty());
}

}  // namespace
}  // namespace velmora::platform
