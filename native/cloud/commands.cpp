// Command rows of the cloud account and the AI chat.
#include "native/cloud/chat_stream.hpp"
#include "native/cloud/credits.hpp"
#include "native/cloud/session.hpp"
#include "native/cloud/sign_in.hpp"
#include "native/app/command_table.hpp"

namespace velmora {
namespace {

CommandReply status_reply(Result<AuthStatus> status) {
    if (!status) return reply_error(std::move(status).error());
    return auth_status_json(*status);
}

// The commands that wait for the service, as coroutines that hold no thread.
Task<CommandReply> restore_session(App& app, CommandArgs) {
    auto restoring = auth_restore(app);
    auto status = co_await std::move(restoring);
    co_return status_reply(std::move(status));
}

// The code exchange is one blocking token request: it runs on the blocking
// pool, so the worker is free while the service answers.
Task<CommandReply> complete_callback(App& app, CommandArgs a) {
    auto exchange = [&app, callback = a.text("callback")] { return auth_complete_callback(app, callback); };
    auto running = co_blocking(std::move(exchange));
    auto status = co_await std::move(running);
    if (!status) co_return reply_error("join error: " + status.error());
    co_return status_reply(std::move(*status));
}

Task<CommandReply> start_login(App& app, CommandArgs) {
    auto starting = auth_start_login(app);
    auto outcome = co_await std::move(starting);
    co_return to_reply(std::move(outcome));
}

Task<CommandReply> fetch_credits(App& app, CommandArgs) {
    auto fetching = auth_get_credits(app);
    auto credits = co_await std::move(fetching);
    if (!credits) co_return reply_error(std::move(credits).error());
    co_return credits_json(*credits);
}

Task<CommandReply> sign_out_command(App& app, CommandArgs) {
    auto signing_out = auth_logout(app);
    auto outcome = co_await std::move(signing_out);
    co_return to_reply(std::move(outcome));
}

Task<CommandReply> stream_chat(App& app, CommandArgs a) {
    ChatStreamRequest request{a.text("requestId"), a.json_value("messages"), a.optional_json("project"),
                              a.optional_json("settings"), a.optional_text("requestMode")};
    auto streaming = ai_chat_stream(app, std::move(request));
    auto outcome = co_await std::move(streaming);
    co_return to_reply(std::move(outcome));
}

}  // namespace

std::vector<CommandRow> cloud_commands() {
    return {
        {"auth_start_login", CommandKind::Async, {}, nullptr, start_login},
        {"open_credits_page", CommandKind::Sync, {},
         [](App& app, const CommandArgs&) { return to_reply(open_credits_page(app)); }},
        {"ai_chat_cancel", CommandKind::Sync, {{"requestId", ArgKind::Text}},
         [](App& app, const CommandArgs& a) { return to_reply(ai_chat_cancel(app, a.text("requestId"))); }},
        {"auth_restore", CommandKind::Async, {}, nullptr, restore_session},
        {"auth_complete_callback", CommandKind::Async, {{"callback", ArgKind::Text}}, nullptr, complete_callback},
        {"auth_initial_callback", CommandKind::Async, {},
         [](App& app, const CommandArgs&) { return auth_initial_callback(app); }},
        {"auth_logout", CommandKind::Async, {}, nullptr, sign_out_command},
        {"auth_get_credits", CommandKind::Async, {}, nullptr, fetch_credits},
        {"ai_chat_stream", CommandKind::Async,
         {{"requestId", ArgKind::Text},
          {"messages", ArgKind::Json},
          {"project", ArgKind::OptionalJson},
          {"settings", ArgKind::OptionalJson},
          {"requestMode", ArgKind::OptionalText}},
         nullptr, stream_chat},
    };
}

}  // namespace velmora
