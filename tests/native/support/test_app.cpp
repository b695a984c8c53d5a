/*
 * Lets a test run commands against an App and look at what reached its host. TestApp wires the
 * recording host and the in-memory credentials into the App, invoke turns the callback reply into
 * a blocking call, and the host's records are read back as copies taken under its mutex. TempDir
 * and ScopedEnv undo their changes to the disk and the environment when they go out of scope.
 */
#include "tests/native/support/test_app.hpp"

#include <chrono>
#include <cstdlib>
#include <future>
#include <random>

#include "native/shell/dispatch.hpp"

namespace velmora::testing {

void RecordingHost::emit(std::string_view event, const json& payload) {
    std::lock_guard lock(mutex_);
    events_.push_back({std::string(event), payload});
}

Result<void> RecordingHost::open_url(const std::string& target) {
    std::lock_guard lock(mutex_);
    if (!open_failure_.empty()) return fail_text(open_failure_);
    opened_.push_back(target);
    return {};
}

void RecordingHost::open_url_async(const std::string& target, std::function<void(Result<void>)> done) {
    {
        std::lock_guard lock(mutex_);
        if (hold_opens_) {
            // A held open is listed in opened() at once, and a text set by fail_open_with is not
            // consulted: its result comes from finish_held_opens.
            opened_.push_back(target);
            held_.push_back(std::move(done));
            return;
        }
    }
    // Runs after the lock is released, because open_url takes the same non-recursive mutex.
    done(open_url(target));
}

void RecordingHost::hold_opens() {
    std::lock_guard lock(mutex_);
    hold_opens_ = true;
}

std::size_t RecordingHost::held_opens() {
    std::lock_guard lock(mutex_);
    return held_.size();
}

void RecordingHost::finish_held_opens(const Result<void>& outcome) {
    // The callbacks are moved out under the lock and run without it, so one may call back into the
    // host. An open started by a callback is held for the next call, since holding stays on.
    std::vector<std::function<void(Result<void>)>> held;
    {
        std::lock_guard lock(mutex_);
        held.swap(held_);
    }
    for (auto& done : held) done(outcome);
}

void RecordingHost::focus_main_window() {
    std::lock_guard lock(mutex_);
    ++focus_requests_;
}

std::vector<RecordedEvent> RecordingHost::events() {
    std::lock_guard lock(mutex_);
    return events_;
}

std::vector<RecordedEvent> RecordingHost::events_named(std::string_view name) {
    std::lock_guard lock(mutex_);
    std::vector<RecordedEvent> out;
    for (const auto& e : events_)
        if (e.name == name) out.push_back(e);
    return out;
}

std::vector<std::string> RecordingHost::opened() {
    std::lock_guard lock(mutex_);
    return opened_;
}

int RecordingHost::focus_requests() {
    std::lock_guard lock(mutex_);
    return focus_requests_;
}

void RecordingHost::fail_open_with(std::string text) {
    std::lock_guard lock(mutex_);
    open_failure_ = std::move(text);
}

TestApp::TestApp() : host(std::make_shared<RecordingHost>()), credentials(std::make_shared<MemoryCredentialStore>()) {
    app.state = std::make_shared<AppState>();
    app.host = host;
    // Never the desktop's keyring from a unit test.
    app.config.cloud.credentials = credentials;
}

CommandReply invoke(App& app, std::string_view name, const json& args) {
    auto promise = std::make_shared<std::promise<CommandReply>>();
    auto reply = promise->get_future();
    // The callback shares ownership of the promise, which therefore lives as long as the callback
    // does. A declined name returns here without waiting for a reply.
    if (!invoke_dispatch(app, name, args, [promise](CommandReply r) { promise->set_value(std::move(r)); }))
        return std::unexpected(json("declined"));
    return reply.get();
}

TempDir::TempDir() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() / ("velmora-test-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
    // Copied before the variable changes, since the pointer from getenv may not survive setenv. An
    // unset variable leaves old_ empty, and the destructor then unsets it again.
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
    if (value) ::setenv(name_.c_str(), value->c_str(), 1);
    else ::unsetenv(name_.c_str());
}

ScopedEnv::~ScopedEnv() {
    if (old_) ::setenv(name_.c_str(), old_->c_str(), 1);
    else ::unsetenv(name_.c_str());
}

}  // namespace velmora::testing
