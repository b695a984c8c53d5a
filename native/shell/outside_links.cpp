#include "native/shell/outside_links.hpp"

#include <algorithm>

#include "native/platform/desktop_shortcut.hpp"
#include "native/platform/child_process.hpp"
#include "native/net/web_url.hpp"

namespace velmora {

bool is_allowed_link_host(std::string_view host) { return std::ranges::find(kOutsideLinkHosts, host) != kOutsideLinkHosts.end(); }

Result<void> open_external_link(const App& app, const std::string& url) {
    auto parsed = parse_web_url(url);
    if (!parsed || parsed->scheme != "https") return fail_text("not a valid link");
    // Hosts of https URLs are already lower case in their serialised form.
    if (!is_allowed_link_host(parsed->host)) return fail_text("not a valid link");
    if (!app.host) return fail_text("open browser: no opener in this host");
    // What was checked is what is opened: the serialised URL, never the raw
    // text, whose reading by the browser could differ from ours.
    auto opened = app.host->open_url(parsed->href);
    if (!opened) return fail_text("open browser: " + opened.error());
    return {};
}

Result<std::string> create_desktop_shortcut() {
    auto executable = platform::current_executable();
    if (!executable) return fail_text("the running executable's path is unavailable");
    auto path = VELMORA_TRY(platform::write_desktop_shortcut(kShortcutName, *executable, kShortcutName));
    return path.string();
}

}  // namespace velmora
