// Command rows of the cloud account and the AI chat.
#include "native/cloud/chat_stream.hpp"
#include "native/cloud/credits.hpp"
#include "native/cloud/session.hpp"
#include "native/cloud/sign_in.hpp"
#include "native/app/app_state.hpp"
#include "native/app/command_table.hpp"
#include "native/common/co_try.hpp"

namespace velmora {
namespace {

// Signed out is an answer, not an error. When the credential store holds no refresh token, renew
// gives {false, nullopt} and the page receives authenticated false with a null user; only a failed
// Result becomes an error reply.
CommandReply status_reply(Result<AuthStatus> status) {
    if (!status) return reply_error(std::move(status).error());
    return auth_status_json(*status);
}

// The launch callback URL, which the shell's set-up kept: answered once,
// null afterwards.
CommandReply initial_callback(App& app, Args<>) {
    if (!app.state) return reply_error("state not found");
    auto auth = app.state->auth.lock();
    if (!auth) return reply_error("auth lock: " + auth.error());
    // The exchange happens under the auth lock, so of two calls made at once, one gets the URL and
    // the other finds the field already empty.
    auto url = std::exchange((*auth)->initial_callback, std::nullopt);
    return url ? json(*url) : json(nullptr);
}

// The commands that wait for the service, as coroutines that hold no thread.
Task<CommandReply> restore_session(App& app, Args<>) {
    auto restoring = auth_restore(app);
    auto status = co_await std::move(restoring);
    co_return status_reply(std::move(status));
}

// The code exchange is one blocking token request: it runs on the blocking
// pool, so the worker is free while the service answers.
Task<CommandReply> complete_callback(App& app, Args<Text<"callback">> a) {
    auto exchange = [&app, callback = a["callback"_key]] { return auth_complete_callback(app, callback); };
    auto running = co_blocking(std::move(exchange));
    auto status = co_await std::move(running);
    // Two results are nested here. The outer one fails when the pool job itself did not deliver;
    // the inner one, passed on to status_reply, is the outcome of the sign-in.
    if (!status) co_return reply_error("join error: " + status.error());
    co_return status_reply(std::move(*status));
}

// The reply tells whether the browser was opened, not whether the user signed in: the session
// starts later, in complete_callback.
Task<CommandReply> start_login(App& app, Args<>) {
    auto starting = auth_start_login(app);
    auto outcome = co_await std::move(starting);
    co_return to_reply(std::move(outcome));
}

Task<CommandReply> fetch_credits(App& app, Args<>) {
    VELMORA_CO_TRY(credits, auth_get_credits(app));
    co_return credits_json(credits);
}

// An error reply can follow a sign-out that has already taken effect in memory, because sign_out
// clears the session there before it touches the credential store.
Task<CommandReply> sign_out_command(App& app, Args<>) {
    auto signing_out = auth_logout(app);
    auto outcome = co_await std::move(signing_out);
    co_return to_reply(std::move(outcome));
}

using ChatStreamArgs =
    Args<Text<"requestId">, Json<"messages">, OptionalJson<"project">, OptionalJson<"settings">, OptionalText<"requestMode">>;

Task<CommandReply> stream_chat(App& app, ChatStreamArgs a) {
    // The values go in by position, so their order must follow ChatStreamRequest; the key names
    // play no part in the matching.
    ChatStreamRequest request{a["requestId"_key], a["messages"_key], a["project"_key], a["settings"_key], a["requestMode"_key]};
    auto streaming = ai_chat_stream(app, std::move(request));
    auto outcome = co_await std::move(streaming);
    co_return to_reply(std::move(outcome));
}

}  // namespace

// The kind of a row does not follow from the form of its handler: initial_callback is a plain
// function in an Async row.
std::vector<CommandRow> cloud_commands() {
    using enum CommandKind;
    return {
        command("auth_start_login", Async, start_login),
        command("open_credits_page", Sync, [](App& app, Args<>) { return to_reply(open_credits_page(app)); }),
        command("ai_chat_cancel", Sync,
                [](App& app, Args<Text<"requestId">> a) { return to_reply(ai_chat_cancel(app, a["requestId"_key])); }),
        command("auth_restore", Async, restore_session),
        command("auth_complete_callback", Async, complete_callback),
        command("auth_initial_callback", Async, initial_callback),
        command("auth_logout", Async, sign_out_command),
        command("auth_get_credits", Async, fetch_credits),
        command("ai_chat_stream", Async, stream_chat),
    };
}

}  // namespace velmora
