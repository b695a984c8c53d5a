#pragma once
// The running engine: child process, parsed output channel, buffered writer on
// its input and the error-output reader. Dropping it stops the process.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "native/app/bridge_config.hpp"
#include "native/app/bridge_error.hpp"
#include "native/app/response_channel.hpp"
#include "native/platform/child_process.hpp"

namespace velmora {

struct AppState;

// A writer with an 8192-byte buffer; a line that fits goes out as one write.
class BufferedWriter {
public:
    static constexpr std::size_t kCapacity = 8192;
    BufferedWriter() = default;
    explicit BufferedWriter(platform::PipeEnd end) : end_(std::move(end)) { buffer_.reserve(kCapacity); }
    Result<void> write(std::string_view bytes);
    Result<void> flush();
    void close() { end_.close(); }

private:
    platform::PipeEnd end_;
    std::string buffer_;
};

class McreatorBridge {
public:
    McreatorBridge(platform::ChildProcess child, std::shared_ptr<ResponseChannel> responses, BufferedWriter stdin_writer,
                   std::thread stderr_thread, BridgeTimings timings);
    McreatorBridge(McreatorBridge&&) noexcept;
    McreatorBridge& operator=(McreatorBridge&&) noexcept;
    ~McreatorBridge();

    platform::ChildProcess child;
    std::shared_ptr<ResponseChannel> responses;
    BufferedWriter stdin_writer;
    std::thread stderr_thread;  // never joined; released with the record
    // The waits this engine's exchanges use (from the configuration it was
    // started with).
    BridgeTimings timings;

private:
    void release();
};

// The engine slot's content.
using BridgeSlot = std::optional<McreatorBridge>;

// The output channels of the engines that run, reachable without the slot's
// lock: the slot is held for a whole exchange, so a restart could not
// otherwise reach an engine that does not answer. An engine being started
// (by a command, or by init_bridge beside the slot) is among them.
class EngineWatch {
public:
    void watch(const std::shared_ptr<ResponseChannel>& channel) {
        std::lock_guard lock(mutex_);
        std::erase_if(channels_, [](const auto& known) { return known.expired(); });
        channels_.push_back(channel);
    }
    // Fails the exchange waiting on each of them, or its next one, with
    // "the mod engine was restarted"; whoever holds the engine then ends it.
    void restart() {
        std::vector<std::shared_ptr<ResponseChannel>> live;
        {
            std::lock_guard lock(mutex_);
            for (auto& known : channels_)
                if (auto channel = known.lock()) live.push_back(std::move(channel));
            channels_.clear();
        }
        for (auto& channel : live) channel->abort(BridgeError::restarted());
    }

private:
    std::mutex mutex_;
    std::vector<std::weak_ptr<ResponseChannel>> channels_;
};

// Stops the engine's process if it still runs (kill, then wait); never fails.
void stop_child(McreatorBridge& bridge);

// Body of the detached thread the window-close hook starts: stop the engine
// held in the slot, if any, and empty the slot. A poisoned slot is left alone.
void shutdown_backend(std::shared_ptr<AppState> state);

// "exit code: 1", or "exit code: 0xc0000005" for crash codes (bit 31 set).
std::string exit_code_text(long long code);
// The text an exit status is reported with ("exit: {}", "connection lost,
// exit: {}"). A child ended by a signal reads "signal: {}".
std::string exit_status_text(const platform::ExitStatus& status);

}  // namespace velmora
