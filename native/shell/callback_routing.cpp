#include "native/shell/callback_routing.hpp"

#include "native/app/app_state.hpp"
#include "native/shell/deep_link.hpp"
#include "native/net/web_url.hpp"

namespace velmora {

Result<void> app_setup(App& app) {
    if (!app.deep_link) return {};
    VELMORA_TRY_VOID(app.deep_link->register_schemes());

    for (const auto& url : app.deep_link->current_urls()) {
        if (!url.starts_with(kAuthCallbackPrefix)) continue;
        // Without the state (or with its lock poisoned) the URL is not kept;
        // the start-up goes on regardless.
        if (app.state) {
            if (auto auth = app.state->auth.lock()) (*auth)->initial_callback = url;
        }
        break;
    }

    // The listener keeps its own handle of the application, minus the
    // deep-link service itself, which owns the listener.
    App handle = app;
    handle.deep_link.reset();
    app.deep_link->listen_new_url([handle](const json& payload) { on_deep_link_url(handle, payload); });
    return {};
}

void on_deep_link_url(const App& app, const json& payload) {
    if (!payload.is_array()) return;
    std::vector<std::string> texts;
    for (const auto& item : payload) {
        if (!item.is_string()) return;
        auto url = parse_web_url(item.get_ref<const std::string&>());
        if (!url) return;
        texts.push_back(std::move(url->href));
    }
    if (!app.host) return;
    for (const auto& text : texts)
        if (text.starts_with(kAuthCallbackPrefix)) app.host->emit(kAuthCallbackEvent, json(text));
}

void on_second_instance(App& app, const std::vector<std::string>& args, const std::string& /*cwd*/) {
    if (app.deep_link && !app.deep_link->schemes().empty() && args.size() == 2) {
        auto url = parse_web_url(args[1]);
        if (url && app.deep_link->is_configured_scheme(url->scheme)) {
            app.deep_link->set_current_urls({url->href});
            app.deep_link->raise_new_url(json::array({url->href}));
        }
    }
    // Only the keyboard focus: the window is not shown, restored or raised.
    if (app.host) app.host->focus_main_window();
}

}  // namespace velmora
