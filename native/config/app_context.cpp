/*
 * Checks an embedded bundle and builds the application context from it, with one default window; a
 * failed check returns an error before any context exists.
 */
#include "native/config/app_context.hpp"

namespace velmora {

std::string content_security_policy(const PolicySources& sources) {
    // Sources are spliced in verbatim, so a semicolon inside one would end its directive early.
    return "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline' " + sources.font_styles +
           "; font-src 'self' " + sources.font_files +
           "; img-src 'self' data: asset: https:; connect-src 'self' ipc: " + sources.command_endpoint +
           "; object-src 'none'; base-uri 'none'; frame-ancestors 'none'";
}

// The result points into this context's own windows and must not outlive them; null when no label
// matches.
const WindowConfig* AppContext::window(std::string_view label) const {
    for (const auto& w : windows)
        if (w.label == label) return &w;
    return nullptr;
}

Result<AppContext> app_context(const EmbeddedBundle& bundle) {
    if (!bundle.assets) return fail_text("no asset table");
    // Signs are checked before the casts, since a negative size would wrap to a huge one; 32 by 32
    // needs 4096 bytes.
    if (bundle.icon.width <= 0 || bundle.icon.height <= 0 ||
        bundle.icon.rgba.size() != std::size_t(bundle.icon.width) * std::size_t(bundle.icon.height) * 4)
        return fail_text("the window icon is not an RGBA image");
    AppContext context;
    context.windows = {WindowConfig{}};
    context.content_security_policy = content_security_policy();
    context.deep_link_schemes = {"velmora"};
    context.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico"};
    context.assets = bundle.assets;
    context.icon = bundle.icon;
    context.capability = main_window_capability();
    if (!bundle.page_interface_script.empty()) context.page_interface_scripts.push_back(bundle.page_interface_script);
    return context;
}

}  // namespace velmora
