/*
 * Checks a conversation and its optional extras, then assembles them into the JSON body of a chat
 * turn. The messages are checked in full before anything is copied, and the size of the whole body
 * is measured last, once every field is in place. The first failed check ends the work with its
 * text. The chat turn calls this before it registers itself, so a refused request leaves nothing
 * to undo.
 */
#include "native/cloud/chat_request.hpp"

namespace velmora {

std::string chat_request_body_error(const std::string& writer_error) { return "request body: " + writer_error; }

Result<json> build_chat_request(const json& messages, std::optional<json> project, const std::optional<json>& settings,
                                const std::optional<std::string>& request_mode) {
    if (!messages.is_array()) return fail_text("the conversation must be a list of messages");
    if (messages.empty()) return fail_text("the conversation is empty");
    if (messages.size() > kMaxChatMessages) return fail_text("the conversation is too long");

    std::size_t total_text = 0;
    for (const auto& message : messages) {
        if (!message.is_object()) return fail_text("invalid message");
        auto role = message.find("role");
        if (role == message.end() || !role->is_string()) return fail_text("every message needs a role");
        if (*role != "user" && *role != "model") return fail_text("invalid message role");
        auto parts = message.find("parts");
        if (parts == message.end() || !parts->is_array()) return fail_text("every message needs parts");
        if (parts->empty() || parts->size() > kMaxChatParts) return fail_text("invalid message parts");
        for (const auto& part : *parts) {
            if (!part.is_object()) return fail_text("invalid message part");
            // Only the names are checked here: the values of the other three fields pass unread,
            // and the limit on the whole body is what bounds them.
            for (const auto& [name, value] : part.items())
                if (name != "text" && name != "functionCall" && name != "functionResponse" && name != "thoughtSignature")
                    return fail_text("unsupported message part");
            auto text = part.find("text");
            if (text == part.end()) continue;
            if (!text->is_string()) return fail_text("invalid message text");
            // Counts UTF-8 bytes, not characters, so "é" counts as 2. Empty text is refused,
            // though a part with no text field is accepted.
            std::size_t bytes = text->get_ref<const std::string&>().size();
            if (bytes == 0 || bytes > kMaxChatPartText) return fail_text("message text is out of range");
            total_text += bytes;
        }
    }
    // The limit is inclusive: six parts of 8000 bytes make 48000 and pass, one byte more fails.
    if (total_text > kMaxChatTotalText) return fail_text("the conversation is too long");

    json body = json::object();
    body["messages"] = messages;
    if (project) {
        if (!project->is_object()) return fail_text("invalid project context");
        body["project"] = std::move(*project);
    }
    if (settings) {
        if (!settings->is_object()) return fail_text("invalid settings");
        for (const auto& [name, value] : settings->items())
            if (name != "reply_style") return fail_text("invalid settings");
        // Settings given as {} still send an empty settings object; absent settings leave the
        // field out.
        json out = json::object();
        if (auto style = settings->find("reply_style"); style != settings->end()) {
            if (!style->is_string() || (*style != "brief" && *style != "normal" && *style != "detailed"))
                return fail_text("invalid reply style");
            out["reply_style"] = *style;
        }
        body["settings"] = std::move(out);
    }
    if (request_mode) {
        if (*request_mode != "homepage_full_mod") return fail_text("invalid request mode");
        body["request_mode"] = *request_mode;
    }
    try {
        // Measures the same compact form that is sent, so escapes count: a line feed in a text
        // takes two bytes. Invalid UTF-8 makes dump throw, which becomes an ordinary error here,
        // before any send.
        if (body.dump().size() > kMaxChatBody) return fail_text("the conversation is too large");
    } catch (const json::exception& e) {
        return fail_text(chat_request_body_error(e.what()));
    }
    return body;
}

}  // namespace velmora
