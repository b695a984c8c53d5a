#include "native/cloud/chat_stream.hpp"

#include <algorithm>

#include "native/cloud/api_client.hpp"
#include "native/cloud/chat_request.hpp"
#include "native/common/co_try.hpp"
#include "native/common/json_nesting.hpp"
#include "native/common/unicode_text.hpp"
#include "native/app/app_state.hpp"

namespace velmora {
namespace {

bool is_retryable(const std::string& text) {
    for (const char* phrase : {"too quickly", "temporarily unavailable", "could not be sent", "sign-in service"})
        if (text.find(phrase) != std::string::npos) return true;
    return false;
}

Result<bool> is_chat_cancelled(AppState& state, const std::string& id) {
    auto registry = state.ai_requests.lock();
    if (!registry) return fail_text("ai lock: " + registry.error());
    return (*registry)->cancelled.contains(id);
}

Result<bool> cancelled_now(App& app, const std::string& id) {
    if (!VELMORA_TRY(is_chat_cancelled(*app.state, id))) return false;
    emit_chat_event(app, id, json{{"type", "cancelled"}});
    return true;
}

// Relay the accepted reply; the turn's outcome. A cancel aborts the
// transfer, so the wait for the next chunk ends at once.
Task<Result<void>> relay(App& app, std::string id, http::Response reply) {
    ChatStreamDecoder decoder([&](json event) { emit_chat_event(app, id, std::move(event)); });
    while (true) {
        auto cancelled = cancelled_now(app, id);
        if (!cancelled) co_return std::unexpected(cancelled.error());
        if (*cancelled) break;
        auto reading = reply.next_chunk_async();
        auto chunk = co_await std::move(reading);
        if (!chunk) {
            cancelled = cancelled_now(app, id);
            if (!cancelled) co_return std::unexpected(cancelled.error());
            if (*cancelled) break;
            co_return fail_text("the AI response was interrupted");
        }
        if (chunk->kind == http::ChunkKind::End) break;
        if (chunk->kind == http::ChunkKind::Woken) continue;
        auto fed = decoder.feed(chunk->bytes);
        if (!fed) co_return fed;
    }
    decoder.finish();
    emit_chat_event(app, id, json{{"type", "closed"}});
    co_return Result<void>{};
}

Task<Result<void>> run_turn(App& app, std::string id, const json& body, Cancel cancel) {
    for (int attempt = 0; attempt < kChatAttempts; ++attempt) {
        // Before a send nothing is open yet: "cancelled" is the whole story.
        auto cancelled = cancelled_now(app, id);
        if (!cancelled) co_return std::unexpected(cancelled.error());
        if (*cancelled) co_return Result<void>{};
        auto sending = send_authorized_request(app, "/v1/ai/chat", body, app.config.cloud.chat_read_timeout, cancel);
        auto sent = co_await std::move(sending);
        if (!sent) {
            cancelled = cancelled_now(app, id);
            if (!cancelled) co_return std::unexpected(cancelled.error());
            if (*cancelled) {
                // Cut off while waiting for the reply head or for a refresh.
                emit_chat_event(app, id, json{{"type", "closed"}});
                co_return Result<void>{};
            }
        }
        Result<http::Response> accepted = sent ? chat_status_message(std::move(*sent)) : std::unexpected(sent.error());
        if (accepted) {
            auto relaying = relay(app, id, std::move(*accepted));
            co_return co_await std::move(relaying);
        }
        if (attempt == kChatAttempts - 1 || !is_retryable(accepted.error())) co_return std::unexpected(accepted.error());
        // A timer, not a sleeping thread; a cancel ends it early.
        auto wake = OneShot<bool>::make();
        auto hook = CancelSignal::on_fire(cancel, [wake] { wake->complete(false); });
        auto pausing = pause_for(app.config.cloud.chat_retry_pause, wake);
        co_await std::move(pausing);
    }
    co_return fail_text("the AI service is temporarily unavailable");  // not reached
}

}  // namespace

bool is_valid_request_id(std::string_view id) {
    if (id.size() < 8 || id.size() > 64) return false;
    for (char c : id)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-')) return false;
    return true;
}

std::optional<json> parse_sse_line(std::string_view line) {
    std::string_view trimmed = trim_unicode_space(line);
    if (trimmed.size() < 5 || !trimmed.starts_with("data:")) return std::nullopt;
    std::string_view rest = trim_unicode_space(trimmed.substr(5));
    if (rest.empty() || rest == "[DONE]") return std::nullopt;
    if (!json_nesting_within(rest)) return std::nullopt;
    json value = json::parse(rest.begin(), rest.end(), nullptr, false);
    if (value.is_discarded() || !value.is_object()) return std::nullopt;
    return value;
}

Result<http::Response> chat_status_message(http::Response reply) {
    long status = reply.status();
    if (status >= 200 && status <= 299) return reply;
    switch (status) {
        case 401: return fail_text("session expired");
        case 402: return fail_text("insufficient credits");
        case 408:
        case 500:
        case 501:
        case 502:
        case 503:
        case 504: return fail_text("the AI service is temporarily unavailable");
        case 429: return fail_text("you are sending messages too quickly");
        default: return fail_text("the AI request was rejected");
    }
}

Result<void> ChatStreamDecoder::feed(std::string_view chunk) {
    if (chunk.size() >= budget_) return fail_text("the AI response was too large");
    budget_ -= chunk.size();
    pending_.append(chunk);
    if (pending_.size() > kChatPendingLimit) return fail_text("the AI response was malformed");
    // Most small chunks end no line: they cost one look at their own bytes
    // and no pass over the loop below, which a stream fed in tiny pieces
    // would otherwise pay for every piece.
    if (chunk.find('\n') == std::string_view::npos) {
        scanned_ = pending_.size();
        return {};
    }
    // Only bytes that arrived since the last look can hold a new line feed,
    // so a long line fed a byte at a time costs linear time.
    std::size_t line_start = 0;
    std::size_t search = scanned_;
    while (true) {
        std::size_t line_feed = pending_.find('\n', search);
        if (line_feed == std::string::npos) break;
        std::string_view line(pending_.data() + line_start, line_feed + 1 - line_start);
        // Valid UTF-8 is read in place; only a damaged line pays for a copy.
        auto event = is_valid_utf8(line) ? parse_sse_line(line) : parse_sse_line(utf8_lossy(line));
        if (event) on_event_(std::move(*event));
        line_start = search = line_feed + 1;
    }
    if (line_start > 0) pending_.erase(0, line_start);
    scanned_ = pending_.size();
    return {};
}

void ChatStreamDecoder::finish() {
    if (auto event = parse_sse_line(utf8_lossy(pending_))) on_event_(std::move(*event));
    pending_.clear();
    scanned_ = 0;
}

void emit_chat_event(App& app, const std::string& request_id, json event) {
    app.host->emit("ai-chat-event", json{{"event", std::move(event)}, {"request_id", request_id}});
}

namespace {

using Clock = std::chrono::steady_clock;

void forget_expired_cancels(AiRequestRegistry& registry, Clock::time_point now, Clock::duration window) {
    std::erase_if(registry.cancelled_early, [&](const auto& entry) { return now - entry.second >= window; });
}

// Steps before the turn runs: the checks and the registration.
Result<json> register_turn(App& app, ChatStreamRequest& request, const Cancel& cancel) {
    const std::string& id = request.request_id;
    if (!is_valid_request_id(id)) return fail_text("invalid request id");
    json body =
        VELMORA_TRY(build_chat_request(request.messages, std::move(request.project), request.settings, request.request_mode));
    auto registry = app.state->ai_requests.lock();
    if (!registry) return fail_text("ai lock: " + registry.error());
    if ((*registry)->active.size() >= kMaxChatTurns) return fail_text("too many AI requests are already running");
    if ((*registry)->active.contains(id)) return fail_text("this AI request is already running");
    (*registry)->active.insert(id);
    (*registry)->wakers[id] = [cancel] { cancel->fire(); };
    // The page may press Stop before the turn got here: the turn then ends
    // before its first send.
    forget_expired_cancels(**registry, Clock::now(), app.config.cloud.chat_early_cancel_window);
    if ((*registry)->cancelled_early.erase(id) > 0) (*registry)->cancelled.insert(id);
    return body;
}

}  // namespace

Task<Result<void>> ai_chat_stream(App& app, ChatStreamRequest request) {
    std::shared_ptr<AppState> state = app.state;
    const std::string id = request.request_id;
    auto cancel = CancelSignal::make();
    VELMORA_CO_TRY_NOW(body, register_turn(app, request, cancel));

    auto turn = run_turn(app, id, body, cancel);
    auto outcome = co_await std::move(turn);

    if (auto registry = state->ai_requests.lock()) {
        (*registry)->active.erase(id);
        (*registry)->cancelled.erase(id);
        (*registry)->wakers.erase(id);
    }
    if (!outcome) {
        emit_chat_event(app, id, json{{"message", outcome.error()}, {"type", "error"}});
        emit_chat_event(app, id, json{{"type", "closed"}});
        co_return outcome;
    }
    co_return Result<void>{};
}

Result<void> ai_chat_cancel(App& app, const std::string& request_id) {
    if (!is_valid_request_id(request_id)) return fail_text("invalid request id");
    std::function<void()> wake;
    {
        auto registry = app.state->ai_requests.lock();
        if (!registry) return fail_text("ai lock: " + registry.error());
        if ((*registry)->active.contains(request_id)) {
            (*registry)->cancelled.insert(request_id);
            if (auto it = (*registry)->wakers.find(request_id); it != (*registry)->wakers.end()) wake = it->second;
        } else {
            // The turn may not have registered yet; remembered for a while.
            auto& early = (*registry)->cancelled_early;
            const auto now = Clock::now();
            forget_expired_cancels(**registry, now, app.config.cloud.chat_early_cancel_window);
            if (early.size() >= kMaxEarlyCancels && !early.contains(request_id))
                early.erase(std::ranges::min_element(early, {}, [](const auto& entry) { return entry.second; }));
            early[request_id] = now;
        }
    }
    // Outside the registry's lock: the turn, woken, takes it at once.
    if (wake) wake();
    return {};
}

}  // namespace velmora
