#pragma once
// Shared test fixtures: an App with a host that records what it was asked to
// do, a temporary folder, and a way to invoke a command and wait for its reply.
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "native/app/app.hpp"
#include "native/app/app_state.hpp"
#include "native/app/command.hpp"
#include "tests/native/support/memory_credential_store.hpp"

namespace velmora::testing {

struct RecordedEvent {
    std::string name;
    json payload;
};

class RecordingHost final : public Host {
public:
    void emit(std::string_view event, const json& payload) override;
    Result<void> open_url(const std::string& target) override;
    // Completes at once, unless opens are held.
    void open_url_async(const std::string& target, std::function<void(Result<void>)> done) override;
    void focus_main_window() override;

    std::vector<RecordedEvent> events();
    std::vector<RecordedEvent> events_named(std::string_view name);
    std::vector<std::string> opened();
    int focus_requests();
    // When set, open_url fails with this text.
    void fail_open_with(std::string text);
    // From now on each asynchronous open waits, as a handler slow to start
    // does, until finish_held_opens completes them with `outcome`.
    void hold_opens();
    std::size_t held_opens();
    void finish_held_opens(const Result<void>& outcome);

private:
    std::mutex mutex_;
    std::vector<RecordedEvent> events_;
    std::vector<std::string> opened_;
    std::string open_failure_;
    bool hold_opens_ = false;
    std::vector<std::function<void(Result<void>)>> held_;
    int focus_requests_ = 0;
};

struct TestApp {
    TestApp();
    std::shared_ptr<RecordingHost> host;
    std::shared_ptr<MemoryCredentialStore> credentials;
    App app;
};

// Dispatch a command as the page would and wait for the reply. A name the
// table does not know yields the error "declined".
CommandReply invoke(App& app, std::string_view name, const json& args = json::object());

// A fresh folder under the system temp dir, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Set an environment variable for a scope, restoring the old value after.
class ScopedEnv {
public:
    ScopedEnv(std::string name, const std::optional<std::string>& value);
    ~ScopedEnv();

private:
    std::string name_;
    std::optional<std::string> old_;
};

}  // namespace velmora::testing
