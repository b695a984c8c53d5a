#pragma once
// One turn of the AI assistant: post the conversation, retry the failures
// worth retrying, relay every "data:" line of the reply to the page as
// "ai-chat-event", and stop early when the page cancels.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "native/common/async.hpp"
#include "native/net/http_client.hpp"
#include "native/common/json.hpp"
#include "native/common/result.hpp"
#include "native/app/app.hpp"

namespace velmora {

inline constexpr std::size_t kMaxChatTurns = 4;
inline constexpr int kChatAttempts = 6;
inline constexpr std::size_t kChatBodyBudget = 1048576;   // the body stays below 1 MiB
inline constexpr std::size_t kChatPendingLimit = 262144;  // an unfinished line, 256 KiB
// Cancels kept for turns that have not registered yet; a page that cancels
// ids it never starts cannot grow the registry past this.
inline constexpr std::size_t kMaxEarlyCancels = 256;

struct ChatStreamRequest {
    std::string request_id;
    json messages;
    std::optional<json> project;
    std::optional<json> settings;
    std::optional<std::string> request_mode;
};

bool is_valid_request_id(std::string_view id);

// One line of the stream: the JSON object after "data:", or none.
std::optional<json> parse_sse_line(std::string_view line);

// A 2xx reply, or the text for its status.
Result<http::Response> chat_status_message(http::Response reply);

// Splits the body into lines by bytes and decodes each whole line, so that a
// character split across two network chunks arrives intact. Enforces the
// body budget and the limit on an unfinished line.
class ChatStreamDecoder {
public:
    explicit ChatStreamDecoder(std::function<void(json)> on_event) : on_event_(std::move(on_event)) {}
    Result<void> feed(std::string_view chunk);
    // The unfinished last line, if it forms an item.
    void finish();

private:
    std::function<void(json)> on_event_;
    std::string pending_;
    std::size_t scanned_ = 0;  // bytes of pending_ known to hold no line feed
    std::size_t budget_ = kChatBodyBudget;
};

void emit_chat_event(App& app, const std::string& request_id, json event);

// Commands.
// A coroutine: the turn holds no thread while it waits for the service, a
// refresh, a retry pause or the next chunk.
Task<Result<void>> ai_chat_stream(App& app, ChatStreamRequest request);
Result<void> ai_chat_cancel(App& app, const std::string& request_id);

}  // namespace velmora
