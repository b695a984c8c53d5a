#pragma once
// The compiled configuration and the application context built from it once
// at start-up: identity, the window "main", the content security policy, the
// URL scheme, the icon, the page capability and the page-interface script.
// Nothing here is read from a file at run time.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "native/common/result.hpp"
#include "native/config/asset_table.hpp"
#include "native/config/capability.hpp"

namespace velmora {

struct PackageIdentity {
    std::string display_name = "Velmora AI";
    std::string version = "0.1.0";
    std::string identifier = "com.velmoraai.app";
    std::string package_name = "velmora-ai";
    std::string author = "Velmora AI";
    std::string description = "Velmora AI";
};

struct RgbaColor {
    std::uint8_t red = 0, green = 0, blue = 0, alpha = 255;
};

struct WindowConfig {
    std::string label = "main";
    std::string page = "index.html";
    std::string title = "Velmora AI";
    int width = 720;  // logical pixels
    int height = 560;
    bool centered = true;
    bool decorations = false;  // the page draws its own header
    bool shadow = true;
    bool resizable = true, maximizable = true, minimizable = true, closable = true;
    bool fullscreen = false, maximized = false;
    bool visible = true, focused = true, focusable = true;
    bool transparent = false;
    RgbaColor background{22, 30, 33, 255};  // #161e21
    bool always_on_top = false, skip_taskbar = false;
    bool file_drop = true;
    bool zoom_hotkeys = false;
};

// The web-font service's two origins and the shell's command endpoint are
// settings of the policy.
struct PolicySources {
    std::string font_styles = "https://fonts.googleapis.com";
    std::string font_files = "https://fonts.gstatic.com";
    std::string command_endpoint = "http://ipc.localhost";
};

std::string content_security_policy(const PolicySources& sources = {});

struct WindowIcon {
    int width = 0;
    int height = 0;
    std::span<const std::uint8_t> rgba;  // rows top to bottom, 8 bits a channel
};

// Generated with the asset table (velmora_assets).
const WindowIcon& embedded_window_icon();
std::string_view embedded_page_interface_script();

struct AppContext {
    PackageIdentity package;
    std::vector<WindowConfig> windows;  // exactly "main"
    std::string content_security_policy;
    // The deep-link extension's setting: the schemes registered at set-up.
    std::vector<std::string> deep_link_schemes;
    // The web view's own scheme the pages are served from ("velmora-app://localhost/").
    std::string page_scheme = "velmora-app";
    std::vector<std::string> bundle_icons;
    const AssetTableView* assets = nullptr;
    WindowIcon icon;
    PageCapability capability;
    std::vector<std::string_view> page_interface_scripts;

    const WindowConfig* window(std::string_view label) const;
};

// What the build embeds, handed in by `run`.
struct EmbeddedBundle {
    const AssetTableView* assets = nullptr;
    WindowIcon icon;
    std::string_view page_interface_script;
};

EmbeddedBundle embedded_bundle();

Result<AppContext> app_context(const EmbeddedBundle& bundle);

}  // namespace velmora
