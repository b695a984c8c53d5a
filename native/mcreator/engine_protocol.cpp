/*
 * Exchanges JSON lines with the engine. A reader thread splits, checks and parses its output and
 * queues it in a ResponseChannel, while the calling thread writes a request and takes queued lines
 * until one answers it. After a launch wait_ready must come first; a call then clears leftovers,
 * writes and waits. The reader's own failures travel through the same queue, behind the lines read
 * before them. A second thread turns the error stream into log lines.
 */
#include "native/mcreator/engine_protocol.hpp"

#include <array>
#include <cstdio>
#include <mutex>
#include <thread>

#include "native/common/json_nesting.hpp"
#include "native/mcreator/engine_line.hpp"
#include "native/app/app.hpp"

namespace velmora {
namespace {

using clock = std::chrono::steady_clock;

std::mutex& log_sink_mutex() {
    static std::mutex mutex;
    return mutex;
}
// Touched only with log_sink_mutex held.
BridgeLogSink& log_sink() {
    static BridgeLogSink sink;
    return sink;
}

std::string json_error_text(const std::exception& e) { return e.what(); }

// Selects the poll interval, the error texts and whether a timeout kills the engine.
enum class Phase { Exchange, Handshake };

const char* reply_outcome(BridgeReply::Kind kind) {
    switch (kind) {
        case BridgeReply::Kind::Result: return "result";
        case BridgeReply::Kind::Error: return "error";
        case BridgeReply::Kind::Progress: return "progress";
        case BridgeReply::Kind::Ignored: return "skipped";
    }
    return "-";
}

// Once the engine's output has ended, how long its exit may take to be seen.
// This only chooses between the exit's text and "stdout closed"; no reply
// depends on it.
constexpr auto kExitGrace = std::chrono::milliseconds(500);

// The shared wait of read_response_line and wait_ready. Returns the next
// item, or the failure for a dead or silent engine.
//
// The reader puts the end of the engine's output into the channel itself,
// after every line it read, so everything the engine wrote before it ended is
// taken first; only at that mark is the exit judged. There is no time bound
// to race between a reply that is still being handed over and the exit.
BridgeResult<EngineLine> next_item(McreatorBridge& bridge, std::chrono::milliseconds timeout, Phase phase) {
    const auto poll = phase == Phase::Exchange ? bridge.timings.reply_poll : bridge.timings.ready_poll;
    const auto start = clock::now();
    ChannelItem item;
    for (;;) {
        // Checked between polls, so a wait can overrun by up to one poll interval, and an item
        // that arrives during the last poll is still returned.
        if (clock::now() - start > timeout) {
            if (phase == Phase::Handshake) {
                bridge_log("wait_ready", "TIMEOUT reached");
                (void)bridge.child.kill();
            }
            return bridge_fail(BridgeError::timeout());
        }
        auto waited = bridge.responses->receive_for(poll, item);
        if (waited == ResponseChannel::Wait::Item) {
            if (auto* line = std::get_if<EngineLine>(&item)) return std::move(*line);
            return bridge_fail(std::get<BridgeError>(std::move(item)));
        }
        if (waited == ResponseChannel::Wait::Empty) {
            // The engine may have ended with its last lines still on the way;
            // the end mark will follow them. Only a failing question counts.
            if (auto exited = bridge.child.try_wait(); !exited) return bridge_fail(BridgeError::io(exited.error()));
            continue;
        }
        // The end mark: everything before it has been taken.
        auto exited = bridge.child.try_wait();
        // The output can close a moment before the exit can be seen, so the state is asked for
        // again until it is known, the question fails or the grace ends.
        const auto grace_end = clock::now() + kExitGrace;
        while (exited && !*exited && clock::now() < grace_end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            exited = bridge.child.try_wait();
        }
        // Three levels are told apart: no value means the question failed, an empty inner optional
        // means the process still runs, and the innermost value is its exit status.
        if (!exited) return bridge_fail(BridgeError::io(exited.error()));
        if (!*exited)
            return bridge_fail(
                BridgeError::java_exited(phase == Phase::Handshake ? "stdout closed before ready" : "stdout closed"));
        std::string status = exit_status_text(**exited);
        if (phase == Phase::Handshake) {
            bridge_log("wait_ready", "Java process exited before ready: " + status);
            return bridge_fail(BridgeError::java_exited("exit: " + status));
        }
        return bridge_fail(BridgeError::java_exited("connection lost, exit: " + status));
    }
}

// What the log says of a message instead of its body.
std::string message_summary(const EngineLine& line) {
    // A missing or non-text type stays a dash. The line {"type":"result"} gives type=result
    // bytes=17.
    std::string type = "-";
    if (line.value.is_object())
        if (auto it = line.value.find("type"); it != line.value.end() && it->is_string())
            type = std::string(cut_utf8(it->get_ref<const std::string&>(), 40));
    return "type=" + type + " bytes=" + std::to_string(line.bytes);
}

bool is_reply(const json& value) {
    if (!value.is_object()) return false;
    auto type = value.find("type");
    return type != value.end() && type->is_string() &&
           (type->get_ref<const std::string&>() == "result" || type->get_ref<const std::string&>() == "error");
}

// How long a request waits for the reader to take in what the engine has
// already written; an engine that writes without pause is not waited out.
constexpr auto kCatchUpBound = std::chrono::milliseconds(1000);

}  // namespace

BridgeResult<void> discard_unrequested(McreatorBridge& bridge) {
    if (!bridge.responses) return bridge_fail(BridgeError::io("the engine's output is not connected"));
    // A restart is reported at once, before any time is spent waiting for the reader.
    if (bridge.responses->aborted()) return bridge_fail(BridgeError::restarted());
    const auto give_up = clock::now() + kCatchUpBound;
    while (!bridge.responses->caught_up() && clock::now() < give_up) std::this_thread::yield();
    std::optional<BridgeError> failure;
    // The queue is emptied in one go. The first failure found is kept, and what follows it is
    // dropped without a log line.
    for (auto& item : bridge.responses->take_queued()) {
        if (failure) continue;
        if (auto* error = std::get_if<BridgeError>(&item)) {
            failure = std::move(*error);
            continue;
        }
        auto& line = std::get<EngineLine>(item);
        bridge_log("discard", "Discarded a line that came with no request waiting: " + message_summary(line));
        // A late result of a request that had timed out would otherwise be taken as the answer to
        // the next one, and later replies would stay off by one.
        if (is_reply(line.value)) failure = BridgeError::protocol("the engine sent a reply with no request waiting");
    }
    if (failure) return bridge_fail(std::move(*failure));
    // The engine's output has ended: no reply can come.
    if (bridge.responses->sender_closed()) return bridge_fail(BridgeError::java_exited("stdout closed"));
    return {};
}

void set_bridge_log_sink(BridgeLogSink sink) {
    std::lock_guard lock(log_sink_mutex());
    log_sink() = std::move(sink);
}

void bridge_log(std::string_view tag, std::string_view text) {
    std::string line;
    line.reserve(tag.size() + text.size() + 4);
    line.append("[").append(tag).append("] ").append(text);
    {
        std::lock_guard lock(log_sink_mutex());
        // The sink runs with the mutex held, so it must not call bridge_log or set_bridge_log_sink
        // itself: the mutex is not recursive. It gets the line without the line end.
        if (log_sink()) log_sink()(line);
    }
    line.push_back('\n');
    // One write for the whole line keeps lines of different threads from mixing.
    std::fwrite(line.data(), 1, line.size(), stderr);
}

std::string_view cut_utf8(std::string_view text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) return text;
    // Bytes of the form 10xxxxxx continue a character, so the cut moves left until it stands
    // before a first byte. For 61 C3 A9 and a limit of 2, A9 moves the cut to 1 and only 61 is
    // kept.
    std::size_t cut = max_bytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return text.substr(0, cut);
}

// After feeding ab\r\ncd the first call returns ab, the second nothing, and finish then returns
// cd.
std::optional<std::string> LineSplitter::next_line() {
    auto nl = pending_.find('\n', scanned_);
    if (nl == std::string::npos) {
        // What has been searched is remembered, so a long line fed in pieces is not searched from
        // its start each time.
        scanned_ = pending_.size();
        return std::nullopt;
    }
    std::size_t end = nl;
    if (end > 0 && pending_[end - 1] == '\r') --end;
    std::string line = pending_.substr(0, end);
    pending_.erase(0, nl + 1);
    scanned_ = 0;
    return line;
}

std::optional<std::string> LineSplitter::finish() {
    if (pending_.empty()) return std::nullopt;
    std::string line = std::move(pending_);
    // A moved-from string has an unspecified value, so it is emptied explicitly; a second finish
    // then returns nothing.
    pending_.clear();
    scanned_ = 0;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

BridgeResult<void> send_command_raw(McreatorBridge& bridge, std::string_view cmd, const std::optional<json>& args) {
    json request = json::object();
    request["cmd"] = std::string(cmd);
    if (args) request["args"] = *args;
    std::string text;
    try {
        // Strict handling throws on text that is not valid UTF-8, before anything is written, so a
        // bad argument does not disturb the exchange. Line ends inside strings are escaped, which
        // keeps a request on one line.
        text = request.dump(-1, ' ', false, json::error_handler_t::strict);
    } catch (const std::exception& e) {
        return bridge_fail(BridgeError::json(json_error_text(e)));
    }
    bridge_log("send_command_raw", std::string("Writing: ").append(cut_utf8(text, 120)));
    text.push_back('\n');
    if (auto w = bridge.stdin_writer.write(text); !w) return bridge_fail(BridgeError::io(w.error()));
    // Without the flush the request could stay in the buffer, and the caller would wait for a
    // reply until the timeout.
    if (auto f = bridge.stdin_writer.flush(); !f) return bridge_fail(BridgeError::io(f.error()));
    return {};
}

BridgeResult<EngineLine> read_response_line(McreatorBridge& bridge, std::chrono::milliseconds timeout) {
    return next_item(bridge, timeout, Phase::Exchange);
}

BridgeResult<BridgeReply> parse_response(json message, bool progress_accepted) {
    if (!message.is_object()) return bridge_fail(BridgeError::protocol("response must be an object"));
    auto type = message.find("type");
    if (type == message.end() || !type->is_string()) return bridge_fail(BridgeError::protocol("response type must be a string"));
    // This refers into message and stays valid while data, a different member, is moved out.
    const std::string& kind = type->get_ref<const std::string&>();
    if (kind == "result") {
        auto data = message.find("data");
        // Only a missing key is a failure; data that is null is a valid result.
        if (data == message.end()) return bridge_fail(BridgeError::protocol("result response is missing data"));
        return BridgeReply{BridgeReply::Kind::Result, std::move(*data), {}};
    }
    if (kind == "error") {
        auto text = message.find("message");
        if (text == message.end() || !text->is_string())
            return bridge_fail(BridgeError::protocol("error response is missing a message"));
        return BridgeReply{BridgeReply::Kind::Error, nullptr, text->get<std::string>()};
    }
    if (kind == "progress") {
        // Decided before data is looked at, so a progress message without data fails only when
        // progress is accepted.
        if (!progress_accepted) return BridgeReply{BridgeReply::Kind::Ignored, nullptr, {}};
        auto data = message.find("data");
        if (data == message.end()) return bridge_fail(BridgeError::protocol("progress response is missing data"));
        return BridgeReply{BridgeReply::Kind::Progress, std::move(*data), {}};
    }
    return bridge_fail(BridgeError::protocol("unexpected response type: " + kind));
}

BridgeResult<json> wait_ready(McreatorBridge& bridge) {
    auto secs = std::chrono::duration_cast<std::chrono::seconds>(bridge.timings.ready_timeout).count();
    bridge_log("wait_ready", "Waiting for 'ready' signal from MCreator (timeout=" + std::to_string(secs) + "s)...");
    auto message = next_item(bridge, bridge.timings.ready_timeout, Phase::Handshake);
    if (!message) return bridge_fail(std::move(message).error());
    bridge_log("wait_ready", "Got message: " + message_summary(*message));
    if (message->value.is_object()) {
        auto type = message->value.find("type");
        if (type != message->value.end() && type->is_string() && type->get_ref<const std::string&>() == "ready") {
            bridge_log("wait_ready", "MCreator is READY");
            return std::move(message->value);
        }
    }
    // Unlike a timeout, a wrong first message does not kill the child here; that is left to the
    // caller.
    return bridge_fail(BridgeError::protocol("expected ready signal"));
}

BridgeResult<json> call(McreatorBridge& bridge, std::string_view cmd, const std::optional<json>& args) {
    bridge_log("call", "Sending cmd=" + std::string(cmd));
    // This must come before the write: afterwards a leftover line could not be told from the
    // answer.
    if (auto clear = discard_unrequested(bridge); !clear) return bridge_fail(clear.error());
    if (auto sent = send_command_raw(bridge, cmd, args); !sent) return bridge_fail(sent.error());
    const auto timeout = command_timeout(cmd, bridge.timings);
    for (;;) {
        auto start = clock::now();
        // Each message gets the full timeout, so ignored progress reports keep a long command
        // alive. The logged elapsed_ms likewise counts from the previous message, not from the
        // request.
        auto message = read_response_line(bridge, timeout);
        if (!message) return bridge_fail(std::move(message).error());
        auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - start).count();
        const std::string summary = message_summary(*message);
        auto reply = parse_response(std::move(message->value), false);
        bridge_log("call", "Got response cmd=" + std::string(cmd) + " elapsed_ms=" + std::to_string(elapsed) + " " + summary +
                               " outcome=" + (!reply ? "malformed" : reply_outcome(reply->kind)));
        if (!reply) return bridge_fail(reply.error());
        switch (reply->kind) {
            case BridgeReply::Kind::Result: return std::move(reply->data);
            // An error reply ends the exchange just as a result does; the engine stays in step and
            // can take the next request.
            case BridgeReply::Kind::Error: return bridge_fail(BridgeError::backend(std::move(reply->message)));
            case BridgeReply::Kind::Progress:
            case BridgeReply::Kind::Ignored: break;
        }
    }
}

BridgeResult<json> call_with_progress(McreatorBridge& bridge, std::string_view cmd, const std::optional<json>& args,
                                      const App& app) {
    bridge_log("call_with_progress", "Sending cmd=" + std::string(cmd));
    if (auto clear = discard_unrequested(bridge); !clear) return bridge_fail(clear.error());
    if (auto sent = send_command_raw(bridge, cmd, args); !sent) return bridge_fail(sent.error());
    const auto timeout = command_timeout(cmd, bridge.timings);
    for (;;) {
        auto message = read_response_line(bridge, timeout);
        if (!message) return bridge_fail(std::move(message).error());
        auto reply = parse_response(std::move(message->value), true);
        if (!reply) return bridge_fail(reply.error());
        switch (reply->kind) {
            case BridgeReply::Kind::Result: return std::move(reply->data);
            case BridgeReply::Kind::Error: return bridge_fail(BridgeError::backend(std::move(reply->message)));
            case BridgeReply::Kind::Progress:
                // Without a host the report is dropped. The emit runs on this thread, so no
                // further line is taken until it returns, while the reader goes on queuing.
                if (app.host) {
                    try {
                        app.host->emit("mcreator-progress", reply->data);
                    } catch (...) {
                        // A page that cannot be told does not stop the command.
                    }
                }
                break;
            case BridgeReply::Kind::Ignored: break;
        }
    }
}

int command_timeout_secs(std::string_view cmd) {
    static constexpr std::array<std::string_view, 5> kLong = {"run_game", "ensure_target", "create_project", "create_element",
                                                              "update_element"};
    static constexpr std::array<std::string_view, 6> kListing = {"list_projects", "list_elements", "list_textures",
                                                                 "list_sounds",   "list_models",   "list_generators"};
    for (auto name : kLong)
        if (cmd == name) return 5400;
    if (cmd == "compile_project") return 900;
    for (auto name : kListing)
        if (cmd == name) return 120;
    // Names that match no list get the shortest time, so a new slow command must be added above.
    return 30;
}

std::chrono::milliseconds command_timeout(std::string_view cmd, const BridgeTimings& timings) {
    // The numbers serve as class keys: run_game gives 5400 and so long_reply. A number changed in
    // only one of the two functions would fall through to other_reply.
    switch (command_timeout_secs(cmd)) {
        case 5400: return timings.long_reply;
        case 900: return timings.compile_reply;
        case 120: return timings.listing_reply;
        default: return timings.other_reply;
    }
}

void stdout_reader(platform::PipeEnd out, std::shared_ptr<ResponseChannel> channel) {
    const std::size_t max_line = channel->max_line_bytes();
    const std::string too_long = "the engine sent a line longer than " + std::to_string(max_line) + " bytes";
    // Each line is parsed where it lies in the read buffer; nothing copies it.
    auto deliver = [&](std::string_view line) -> bool {
        // Length, encoding and depth are checked on the raw text before any value is built. A
        // failure is queued as the last item, and the false return ends the reader.
        if (line.size() > max_line) {
            channel->send(BridgeError::protocol(too_long));
            return false;
        }
        if (!is_valid_utf8(line)) {
            channel->send(BridgeError::io("stream did not contain valid UTF-8"));
            return false;
        }
        if (!json_nesting_within(line)) {
            channel->send(BridgeError::json("the message nests deeper than " + std::to_string(kMaxJsonNesting) + " levels"));
            return false;
        }
        auto value = parse_engine_line(trim_unicode_space(line));
        if (!value) {
            channel->send(BridgeError::json(std::move(value).error()));
            return false;
        }
        return channel->send(EngineLine{std::move(*value), line.size()});
    };
    auto without_cr = [](std::string_view line) {
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        return line;
    };
    // A line this long has been read into a buffer of its size; the buffer is
    // given back once that line is done rather than kept for good.
    constexpr std::size_t kKeptBuffer = 1u << 20;
    // Lent until detach_source, which runs before the pipe is closed so that the channel is not
    // left with a closed handle.
    channel->attach_source(out.native());
    std::string pending;
    std::size_t scanned = 0;  // bytes of `pending` known to hold no line end
    std::array<char, 8192> buffer;
    for (bool going = true; going;) {
        if (auto ready = out.wait_readable(); !ready) {
            channel->send(BridgeError::io(ready.error()));
            break;
        }
        // Raised before bytes leave the pipe and lowered once their lines are queued. In between
        // they are in neither place, and a request could wrongly take the reader for caught up.
        channel->set_reading(true);
        auto got = out.read_some(buffer);
        if (!got) {
            channel->send(BridgeError::io(got.error()));
            break;
        }
        if (*got == 0) {
            if (!pending.empty()) deliver(without_cr(pending));
            break;
        }
        pending.append(buffer.data(), *got);
        std::size_t start = 0;
        // The first search skips what earlier reads already searched. The views passed to deliver
        // point into pending, so it is changed only after the loop.
        for (auto nl = pending.find('\n', scanned); nl != std::string::npos; nl = pending.find('\n', start)) {
            if (!deliver(without_cr(std::string_view(pending).substr(start, nl - start)))) {
                going = false;
                break;
            }
            start = nl + 1;
        }
        if (!going) break;
        pending.erase(0, start);
        scanned = pending.size();
        // One byte more than the cap may still be the "\r" before a line end.
        if (pending.size() > max_line + 1) {
            // Stops an endless line without waiting for its end. With a cap of 10, 11 pending
            // bytes may be 10 and a "\r", but 12 cannot fit.
            channel->send(BridgeError::protocol(too_long));
            break;
        }
        // Shrinks only when less than half of 1 MiB is left, so a buffer still filling with a long
        // line is not given back and regrown.
        if (pending.capacity() > kKeptBuffer && pending.size() < kKeptBuffer / 2) {
            pending.shrink_to_fit();
        }
        channel->set_reading(false);
    }
    // Ended before it is let go as read: an exchange that finds the reader
    // caught up then also finds it ended.
    channel->close_sender();
    channel->detach_source();
    out.close();
    // A break after a read leaves the flag raised, so it is lowered on this common way out.
    channel->set_reading(false);
}

// Keeps the error pipe drained, since an engine writing to a full pipe would block. A read error
// is only logged and does not reach the channel, so exchanges go on without this thread.
void stderr_reader(platform::PipeEnd err) {
    std::string pending;
    std::array<char, 8192> buffer;
    auto log_chunk = [](std::string_view chunk) {
        // Checked line by line, so one line with invalid bytes is dropped without losing its
        // neighbours.
        if (!is_valid_utf8(chunk)) return;
        auto text = trim_unicode_space(chunk);
        if (!text.empty()) bridge_log("java:stderr", text);
    };
    for (;;) {
        auto got = err.read_some(buffer);
        if (!got) {
            bridge_log("java:stderr", "read error: " + got.error());
            break;
        }
        if (*got == 0) {
            if (!pending.empty()) log_chunk(pending);
            break;
        }
        pending.append(buffer.data(), *got);
        std::size_t start = 0;
        for (auto nl = pending.find('\n'); nl != std::string::npos; nl = pending.find('\n', start)) {
            log_chunk(std::string_view(pending).substr(start, nl + 1 - start));
            start = nl + 1;
        }
        pending.erase(0, start);
    }
    bridge_log("java:stderr", "reader thread exiting");
    err.close();
}

}  // namespace velmora
