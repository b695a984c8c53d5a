/*
 * Holds a running engine's process, pipes and error-output thread, and ends them in a fixed order.
 * The destructor and move assignment both go through release, which stops the child first;
 * shutdown_backend stops the engine in the shared slot under the slot's lock.
 */
#include "native/app/mcreator_bridge.hpp"

#include <cstdio>

#include "native/app/app_state.hpp"

namespace velmora {

Result<void> BufferedWriter::write(std::string_view bytes) {
    // With 8000 bytes held, a write of 300 first sends the 8000, then keeps the 300. A piece of
    // 8192 or more skips the buffer, but only after this flush, so bytes stay in order.
    if (buffer_.size() + bytes.size() > kCapacity) VELMORA_TRY_VOID(flush());
    if (bytes.size() >= kCapacity) return end_.write_all(bytes);
    buffer_.append(bytes);
    return {};
}

Result<void> BufferedWriter::flush() {
    if (buffer_.empty()) return {};
    auto written = end_.write_all(buffer_);
    // Cleared after a failed write too, so a later flush does not send the same bytes again.
    buffer_.clear();
    return written;
}

McreatorBridge::McreatorBridge(platform::ChildProcess child_, std::shared_ptr<ResponseChannel> responses_,
                               BufferedWriter stdin_writer_, std::thread stderr_thread_, BridgeTimings timings_)
    : child(std::move(child_)),
      responses(std::move(responses_)),
      stdin_writer(std::move(stdin_writer_)),
      stderr_thread(std::move(stderr_thread_)),
      timings(timings_) {}

McreatorBridge::McreatorBridge(McreatorBridge&&) noexcept = default;

McreatorBridge& McreatorBridge::operator=(McreatorBridge&& other) noexcept {
    if (this != &other) {
        // Must come first: assigning over a std::thread that is still joinable terminates the
        // program.
        release();
        child = std::move(other.child);
        responses = std::move(other.responses);
        stdin_writer = std::move(other.stdin_writer);
        stderr_thread = std::move(other.stderr_thread);
        timings = other.timings;
    }
    return *this;
}

McreatorBridge::~McreatorBridge() { release(); }

void McreatorBridge::release() {
    if (child.valid()) stop_child(*this);
    child = platform::ChildProcess();
    (void)stdin_writer.flush();
    stdin_writer.close();
    if (responses) responses->close_receiver();
    responses.reset();
    // Destroying a joinable std::thread would also terminate the program, so it is let go here.
    if (stderr_thread.joinable()) stderr_thread.detach();
}

void stop_child(McreatorBridge& bridge) {
    auto exited = bridge.child.try_wait();
    if (!exited || *exited) return;
    (void)bridge.child.kill();
    (void)bridge.child.wait();
}

void shutdown_backend(std::shared_ptr<AppState> state) {
    if (!state) return;
    {
        auto slot = state->bridge.lock();
        if (!slot) return;
        if (**slot) stop_child(***slot);
        (*slot)->reset();
    }
    state.reset();
}

// The low 32 bits choose the form: -1073741819 becomes 0xc0000005 and is written in hex, while 1
// stays decimal.
std::string exit_code_text(long long code) {
    auto bits = static_cast<unsigned long long>(code) & 0xffffffffull;
    if (bits & 0x80000000ull) {
        char hex[32];
        std::snprintf(hex, sizeof hex, "0x%llx", bits);
        return std::string("exit code: ") + hex;
    }
    return "exit code: " + std::to_string(code);
}

std::string exit_status_text(const platform::ExitStatus& status) {
    if (status.signaled) return "signal: " + std::to_string(status.code);
    return exit_code_text(status.code);
}

}  // namespace velmora
