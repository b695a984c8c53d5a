#pragma once
// The engine's line protocol: one compact JSON request per line on its input,
// one JSON message per line on its output. Requests and replies pair up by
// order alone, so every exchange runs with the engine held exclusively, and a
// reply that arrives with no request waiting puts that engine out of service.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "native/common/json.hpp"
#include "native/app/mcreator_bridge.hpp"
#include "native/common/unicode_text.hpp"  // is_valid_utf8, trim_unicode_space
#include "native/platform/child_process.hpp"

namespace velmora {

struct App;

// The classification of one message after the handshake.
struct BridgeReply {
    enum class Kind { Result, Error, Progress, Ignored };
    Kind kind;
    json data;            // Result, Progress
    std::string message;  // Error
};

// Write one request ({"args":...,"cmd":...}, sorted keys, compact, "\n").
BridgeResult<void> send_command_raw(McreatorBridge& bridge, std::string_view cmd, const std::optional<json>& args);
// The next channel item, waiting at most `timeout`.
BridgeResult<EngineLine> read_response_line(McreatorBridge& bridge, std::chrono::milliseconds timeout);
// Before a request: lets the reader take in what the engine has written so
// far, then drops and logs every queued line, so that no request takes a
// line that came before it. A "result" or "error" among them had no request
// to answer: the engine is out of step, a Protocol failure; so is an error
// the reader ended with, and a restart.
BridgeResult<void> discard_unrequested(McreatorBridge& bridge);
BridgeResult<BridgeReply> parse_response(json message, bool progress_accepted);
// The ready handshake; only the engine's first message is looked at.
BridgeResult<json> wait_ready(McreatorBridge& bridge);
BridgeResult<json> call(McreatorBridge& bridge, std::string_view cmd, const std::optional<json>& args);
// As call, relaying each progress report's data as "mcreator-progress".
BridgeResult<json> call_with_progress(McreatorBridge& bridge, std::string_view cmd, const std::optional<json>& args,
                                      const App& app);

// The reply timeout of an engine command in whole seconds (exact match).
int command_timeout_secs(std::string_view cmd);
// The same class of command, with the engine's configured timings.
std::chrono::milliseconds command_timeout(std::string_view cmd, const BridgeTimings& timings);

// Reader thread bodies, started by spawn.
void stdout_reader(platform::PipeEnd out, std::shared_ptr<ResponseChannel> channel);
void stderr_reader(platform::PipeEnd err);

// Splits a byte stream into lines: a line ends at "\n", one "\r" before it is
// dropped, and a last line without "\n" still counts.
class LineSplitter {
public:
    void feed(std::string_view bytes) { pending_.append(bytes); }
    // The next complete line, if one is buffered.
    std::optional<std::string> next_line();
    // At end of stream: what is left, if anything.
    std::optional<std::string> finish();

private:
    std::string pending_;
    std::size_t scanned_ = 0;
};

// At most `max_bytes`, cut back to a character boundary.
std::string_view cut_utf8(std::string_view text, std::size_t max_bytes);

// Diagnostic lines: "[tag] text" to the standard error stream, one whole line
// each. Tests may watch them.
void bridge_log(std::string_view tag, std::string_view text);
using BridgeLogSink = std::function<void(const std::string& line)>;
void set_bridge_log_sink(BridgeLogSink sink);

}  // namespace velmora
