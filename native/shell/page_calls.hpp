#pragma once
// What both hosts do with one call from the page: the application's own
// commands go to the dispatcher unchecked; the shell's operations (names with
// a ".", such as "window.minimize") pass the page capability first and are
// then carried out by the host's window. Hosts stay thin: they only move
// bytes and implement WindowControl.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "native/app/app.hpp"
#include "native/config/capability.hpp"
#include "native/platform/desktop_shell.hpp"
#include "native/platform/page_host.hpp"
#include "native/shell/dispatch.hpp"
#include "native/shell/page_envelope.hpp"

namespace velmora {

// The page's options record: {directory, multiple, filters: [{name, extensions}]}.
Result<DialogOptions> read_dialog_options(const json& options);

// Handle one page call; `respond` is called exactly once, possibly later and
// from another thread (async commands, dialogs).
void handle_page_call(App& app, const PageCapability& capability, WindowControl& window, const PageCaller& caller,
                      std::string_view cmd, const json& args, Responder respond);

// The reply envelope both page-interface scripts read: {"ok": true, "value": V}
// or {"error": E, "ok": false}. The value keeps its own member order.
ordered_json reply_envelope(const CommandReply& reply);

// One call as a host receives it, the page interface's text, answered once
// with the reply envelope's text. Until the set-up has finished every call is
// answered "the application is still starting".
void handle_page_message(App& app, const PageCapability& capability, WindowControl& window, const PageCaller& caller,
                         std::string_view message, bool set_up, std::function<void(std::string)> reply);

// The desktop window's side of the wiring: the host it makes becomes
// `app.host`, the page's calls go to handle_page_message, and a link the user
// follows out of the window to open_external_link.
void connect_desktop_page(App& app, const PageCapability& capability, platform::DesktopHooks& hooks);

}  // namespace velmora
