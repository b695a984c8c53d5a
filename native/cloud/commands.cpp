// Command rows of the cloud account and the AI chat.
#include "native/cloud/chat_stream.hpp"
#include "native/cloud/credits.hpp"
#include "native/cloud/session.hpp"
#include "native/cloud/sign_in.hpp"
#include "native/shell/command_table.hpp"

namespace velmora {

std::vector<CommandRow> cloud_commands() {
    auto status_reply = [](Result<AuthStatus> status) -> CommandReply {
        if (!status) return reply_error(std::move(status).error());
        return auth_status_json(*status);
    };
    return {
        {"auth_start_login", CommandKind::Sync, {},
         [](App& app, const CommandArgs&) { return to_reply(auth_start_login(app)); }},
        {"open_credits_page", CommandKind::Sync, {},
         [](App& app, const CommandArgs&) { return to_reply(open_credits_page(app)); }},
        {"ai_chat_cancel", CommandKind::Sync, {{"requestId", ArgKind::Text}},
         [](App& app, const CommandArgs& a) { return to_reply(ai_chat_cancel(app, a.text("requestId"))); }},
        {"auth_restore", CommandKind::Async, {},
         [status_reply](App& app, const CommandArgs&) { return status_reply(auth_restore(app)); }},
        {"auth_complete_callback", CommandKind::Async, {{"callback", ArgKind::Text}},
         [status_reply](App& app, const CommandArgs& a) { return status_reply(auth_complete_callback(app, a.text("callback"))); }},
        {"auth_initial_callback", CommandKind::Async, {},
         [](App& app, const CommandArgs&) { return auth_initial_callback(app); }},
        {"auth_logout", CommandKind::Async, {},
         [](App& app, const CommandArgs&) { return to_reply(auth_logout(app)); }},
        {"auth_get_credits", CommandKind::Async, {},
         [](App& app, const CommandArgs&) -> CommandReply {
             auto credits = auth_get_credits(app);
             if (!credits) return reply_error(std::move(credits).error());
             return credits_json(*credits);
         }},
        {"ai_chat_stream", CommandKind::Async,
         {{"requestId", ArgKind::Text},
          {"messages", ArgKind::Json},
          {"project", ArgKind::OptionalJson},
          {"settings", ArgKind::OptionalJson},
          {"requestMode", ArgKind::OptionalText}},
         [](App& app, const CommandArgs& a) {
             ChatStreamRequest request{a.text("requestId"), a.json_value("messages"), a.optional_json("project"),
                                       a.optional_json("settings"), a.optional_text("requestMode")};
             return to_reply(ai_chat_stream(app, std::move(request)));
         }},
    };
}

}  // namespace velmora
