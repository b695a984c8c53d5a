/*
 * Expands a fixed list of permission entries into a map from shell command to the entry that
 * granted it, then answers single calls from that map. The table of permission sets serves both
 * sides: it supplies the commands when the capability is built, and it supplies the name of the
 * needed permission when a call is refused. A call passes only if its window, the origin of its
 * page and its command are all accepted; otherwise the result is an error text that says which of
 * them failed.
 */
#include "native/config/capability.hpp"

#include <algorithm>
#include <memory>

namespace velmora {

// Built on the first call and shared afterwards, so the returned reference and the views in it
// stay valid while the program runs. Listing a command here does not grant it; its set must also
// be reached from a capability's permissions.
const std::vector<PermissionSet>& shell_permission_sets() {
    static const std::vector<PermissionSet> sets = {
        // core:default is the union of the shell's read-mostly default sets.
        {"core:path:default",
         {"path.resolve_directory", "path.join", "path.normalize", "path.resolve", "path.basename", "path.dirname",
          "path.extname", "path.is_absolute"}},
        {"core:event:default", {"event.emit", "event.emit_to", "event.listen", "event.unlisten"}},
        {"core:window:default",
         {"window.get_all_windows",
          "window.title",
          "window.theme",
          "window.inner_position",
          "window.outer_position",
          "window.inner_size",
          "window.outer_size",
          "window.scale_factor",
          "window.current_monitor",
          "window.primary_monitor",
          "window.available_monitors",
          "window.monitor_from_point",
          "window.cursor_position",
          "window.is_fullscreen",
          "window.is_minimized",
          "window.is_maximized",
          "window.is_focused",
          "window.is_decorated",
          "window.is_resizable",
          "window.is_maximizable",
          "window.is_minimizable",
          "window.is_closable",
          "window.is_visible",
          "window.is_enabled",
          "window.is_always_on_top",
          "window.activity_name",
          "window.scene_identifier",
          "window.internal_toggle_maximize"}},
        {"core:webview:default",
         {"webview.get_all_webviews", "webview.webview_position", "webview.webview_size", "webview.internal_toggle_devtools"}},
        {"core:app:default",
         {"app.name", "app.version", "app.identifier", "app.bundle_type", "app.shell_version", "app.supports_multiple_windows",
          "app.register_listener", "app.remove_listener"}},
        {"core:image:default", {"image.new", "image.from_bytes", "image.from_path", "image.rgba", "image.size"}},
        {"core:resources:default", {"resources.close"}},
        {"core:menu:default",
         {"menu.new", "menu.append", "menu.prepend", "menu.insert", "menu.remove", "menu.remove_at", "menu.items", "menu.get",
          "menu.popup", "menu.set_text", "menu.text", "menu.set_enabled", "menu.is_enabled"}},
        {"core:tray:default",
         {"tray.new", "tray.get_by_id", "tray.remove_by_id", "tray.set_icon", "tray.set_menu", "tray.set_tooltip",
          "tray.set_title", "tray.set_visible"}},
        {"core:window:allow-close", {"window.close"}},
        {"core:window:allow-minimize", {"window.minimize"}},
        {"core:window:allow-set-fullscreen", {"window.set_fullscreen"}},
        {"core:window:allow-unmaximize", {"window.unmaximize"}},
        {"core:window:allow-set-position", {"window.set_position"}},
        {"core:window:allow-start-dragging", {"window.start_dragging"}},
        {"dialog:default", {"dialog.message", "dialog.ask", "dialog.confirm", "dialog.open", "dialog.save"}},
        {"deep-link:default", {"deep_link.get_current"}},
        {"fs:default",
         {"fs.exists", "fs.mkdir", "fs.read_dir", "fs.read_file", "fs.read_text_file", "fs.read_text_file_lines",
          "fs.read_text_file_lines_next"}},
        {"opener:allow-open-url", {"opener.open_url"}},
        // Known to the shell, granted by no entry of ours.
        {"core:window:allow-set-size", {"window.set_size"}},
        {"core:window:allow-set-min-size", {"window.set_min_size"}},
        {"core:window:allow-set-max-size", {"window.set_max_size"}},
        {"core:window:allow-maximize", {"window.maximize"}},
        {"core:window:allow-hide", {"window.hide"}},
        {"core:window:allow-show", {"window.show"}},
        {"core:window:allow-set-title", {"window.set_title"}},
        {"core:window:allow-set-always-on-top", {"window.set_always_on_top"}},
        {"core:window:allow-set-decorations", {"window.set_decorations"}},
        {"core:window:allow-set-icon", {"window.set_icon"}},
        {"core:window:allow-set-focus", {"window.set_focus"}},
        {"core:window:allow-create", {"window.create"}},
        {"core:window:allow-destroy", {"window.destroy"}},
        {"opener:allow-open-path", {"opener.open_path"}},
        {"opener:allow-reveal-item-in-dir", {"opener.reveal_item_in_dir"}},
    };
    return sets;
}

// Builds a new capability on each call: first the plain fields, then the granted map worked out
// from the permissions. A change to the permissions after that does not reach the map, which is
// what check_shell_call reads.
PageCapability main_window_capability() {
    PageCapability capability;
    capability.identifier = "default";
    capability.windows = {"main"};
    // With this set, a remote page is refused even in the window "main" and even for a granted
    // command.
    capability.local_pages_only = true;
    capability.permissions = {"core:default",
                              "core:window:allow-close",
                              "core:window:allow-minimize",
                              "core:window:allow-set-fullscreen",
                              "core:window:allow-unmaximize",
                              "core:window:allow-set-position",
                              "core:window:allow-start-dragging",
                              "dialog:default",
                              "deep-link:default",
                              "fs:default",
                              "opener:allow-open-url"};
    // Adds the commands of one set under the name of the entry that asked for it. An id that
    // matches no set adds nothing and raises no error, so a misspelt entry shows up only later, as
    // refused calls. Emplace keeps an existing key, so a command reached twice stays under the
    // first entry.
    auto grant = [&](std::string_view set_id, const std::string& entry) {
        for (const auto& set : shell_permission_sets())
            if (set.id == set_id)
                for (auto command : set.commands) capability.granted.emplace(std::string(command), entry);
    };
    for (const auto& entry : capability.permissions) {
        // "core:default" is not the id of a set in the table, so passing it to grant directly
        // would match nothing. It has to be spelled out as the sets it stands for.
        if (entry == "core:default") {
            // A new core default set must be added to this list as well as to the table, or its
            // commands stay refused. The commands are recorded under "core:default", not under the
            // smaller set: "window.title" maps to "core:default".
            for (auto set :
                 {"core:path:default", "core:event:default", "core:window:default", "core:webview:default", "core:app:default",
                  "core:image:default", "core:resources:default", "core:menu:default", "core:tray:default"})
                grant(set, entry);
        } else {
            // The other entries are themselves set ids, so the same string serves as the set to
            // look up and as the name recorded.
            grant(entry, entry);
        }
    }
    return capability;
}

// Decides from the capability alone; the table of sets is consulted only to word a refusal.
// Success is an empty result, and a refusal carries a text meant to be read.
Result<void> check_shell_call(const PageCapability& capability, std::string_view window, PageOrigin origin,
                              std::string_view command) {
    // Labels are compared whole, so a window named "main2" is not covered by "main".
    const bool window_listed = std::ranges::find(capability.windows, window) != capability.windows.end();
    // Local pages pass in either case; the flag matters only for remote ones.
    const bool origin_ok = origin == PageOrigin::Local || !capability.local_pages_only;
    // The map's transparent comparison lets the string view be looked up without building a string
    // first.
    if (window_listed && origin_ok && capability.granted.contains(command)) return {};
    std::string text = std::string(command) + " not allowed";
    // When several conditions fail, the first one tested here is reported: origin, then window,
    // then permission. A remote page in an unlisted window is therefore told about its origin
    // only.
    if (!origin_ok) return fail_text(text + " for a remote page");
    if (!window_listed) return fail_text(text + " on window " + std::string(window));
    // Reached only when window and origin were accepted and the command is not granted. For
    // "window.set_size" on "main" the text ends with "core:window:allow-set-size", the entry that
    // would have to be added to the permissions.
    for (const auto& set : shell_permission_sets())
        if (std::ranges::find(set.commands, command) != set.commands.end())
            return fail_text(text + " on window " + std::string(window) +
                             ". Permission associated with this command: " + std::string(set.id));
    // No set lists the command, so there is no permission to name; a misspelt command ends here.
    return fail_text(text + ": no such shell command");
}

}  // namespace velmora
