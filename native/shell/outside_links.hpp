#pragma once
// Outside links the page may open in the browser, and the desktop shortcut.
#include <array>
#include <string>
#include <string_view>

#include "native/common/result.hpp"
#include "native/app/app.hpp"

namespace velmora {

// The only hosts an outside link may point at (https only, whole lower-case
// names): the one list for open_external_link, the shell's opener operation
// and links followed in the window.
inline constexpr std::array<std::string_view, 16> kOutsideLinkHosts{
    "velmoraai.com",  // the maker's web site
    "mcreator.net",   // the mod engine's project
    "adoptium.net",   // the Java runtime's vendor
    "modrinth.com",   // mod hosting
    "www.modrinth.com",
    "www.curseforge.com",  // mod hosting
    "www.minecraft.net",   // the game
    "www.open-std.org",    // the programming language (C++)
    "gtk.org",             // the desktop shell's toolkit
    "www.gtk.org",
    "fonts.google.com",         // the web-font catalogue
    "scripts.sil.org",          // the font licence and writing-system resources
    "developer.microsoft.com",  // Microsoft's developer site
    "ai.google.dev",            // the AI model's developer documentation
    "replicate.com",            // AI model hosting
    "github.com",               // source of the bundled game data
};

bool is_allowed_link_host(std::string_view host);

// Opens an https link to a listed host; the link handed to the opener is the
// parsed, serialised one.
Result<void> open_external_link(const App& app, const std::string& url);

// The display name and file name of the desktop shortcut.
inline constexpr std::string_view kShortcutName = "Velmora AI";

// Puts a shortcut to the running executable on the desktop; answers its path.
Result<std::string> create_desktop_shortcut();

}  // namespace velmora
