// The page interface: calls through a script-message handler with reply,
// events through evaluate_javascript, and the host the back end reaches the
// window through.
#include "native/platform/desktop_shell.gtk.hpp"

#include <memory>
#include <string>
#include <string_view>

namespace velmora::platform::gtk {

namespace {

// Run `work` on the main thread: at once when called there, otherwise from
// the main loop.
void run_on_main(std::function<void()> work) {
    auto* boxed = new std::function<void()>(std::move(work));
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

std::string dump_for_page(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

}  // namespace

WebKitUserContentManager* GtkShell::create_content_manager() {
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "velmora", nullptr);
    g_signal_connect(
        content, "script-message-with-reply-received::velmora",
        G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer self) -> gboolean {
            static_cast<GtkShell*>(self)->on_page_call(message, reply);
            return TRUE;
        }),
        this);
    // The interface object exists only in the application's own pages.
    const std::string own_pages = context_.page_scheme + "://*/*";
    const char* const allow_list[] = {own_pages.c_str(), nullptr};
    for (auto script : context_.page_interface_scripts) {
        std::string source(script);
        WebKitUserScript* user_script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
        webkit_user_content_manager_add_script(content, user_script);
        webkit_user_script_unref(user_script);
    }
    return content;
}

void GtkShell::on_page_call(JSCValue* message, WebKitScriptMessageReply* reply) {
    JSCContext* js = jsc_value_get_context(message);
    auto reply_ref =
        std::shared_ptr<WebKitScriptMessageReply>(webkit_script_message_reply_ref(reply), webkit_script_message_reply_unref);
    auto js_ref = std::shared_ptr<JSCContext>(JSC_CONTEXT(g_object_ref(js)), g_object_unref);
    // Exactly one reply per call, always given on the main thread.
    auto reply_with = [reply_ref, js_ref](std::string text) {
        run_on_main([reply_ref, js_ref, text = std::move(text)] {
            JSCValue* value = jsc_value_new_from_json(js_ref.get(), text.c_str());
            webkit_script_message_reply_return_value(reply_ref.get(), value);
            g_object_unref(value);
        });
    };
    gchar* raw = jsc_value_to_json(message, 0);
    const std::string text = raw ? raw : "";
    g_free(raw);
    PageCaller caller;
    const gchar* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
    if (!uri || !is_own_page(uri)) caller.origin = PageOrigin::Remote;
    hooks_.page_call(window_control_, caller, text, setup_done_, std::move(reply_with));
}

void GtkShell::deliver_event(const std::string& event, const json& payload) {
    if (!view_) return;
    std::string script =
        "window.__VELMORA_EVENT__&&window.__VELMORA_EVENT__(" + dump_for_page(json(event)) + "," + dump_for_page(payload) + ");";
    webkit_web_view_evaluate_javascript(view_, script.c_str(), gssize(script.size()), nullptr, nullptr, nullptr, nullptr,
                                        nullptr);
}

void GtkHost::emit(std::string_view event, const json& payload) {
    run_on_main([this, event = std::string(event), payload] { shell_.deliver_event(event, payload); });
}

void GtkHost::focus_main_window() {
    run_on_main([this] { shell_.focus(); });
}

// GIO starts the handler from the main loop and answers there; the caller's
// thread only hands it over.
void GtkHost::open_url_async(const std::string& target, std::function<void(Result<void>)> done) {
    run_on_main([target, done = std::move(done)]() mutable { open_with_default_handler_async(target, std::move(done)); });
}

}  // namespace velmora::platform::gtk
