#pragma once
// Making the system start this program for URLs of the application's schemes
// ("velmora://auth/callback?..." from the browser). On Linux: a desktop entry
// that handles x-scheme-handler/<scheme>, made the default handler in the
// user's mimeapps.list.
#include <filesystem>
#include <string>
#include <vector>

#include "native/common/result.hpp"

namespace velmora::platform {

struct SchemeRegistration {
    std::string app_id;        // "com.velmoraai.app": the desktop entry's name
    std::string display_name;  // "Velmora AI"
    std::filesystem::path executable;
    std::vector<std::string> schemes;
};

// Written into the user's data and configuration folders (XDG_DATA_HOME and
// XDG_CONFIG_HOME, or their defaults under HOME). Idempotent; other entries of
// mimeapps.list are kept as they are.
Result<void> register_url_schemes(const SchemeRegistration& registration);

// The text of the desktop entry (exposed for its tests).
std::string scheme_desktop_entry(const SchemeRegistration& registration);

// mimeapps.list with this entry made the default for each scheme.
std::string with_default_scheme_handlers(const std::string& mimeapps, const SchemeRegistration& registration);

}  // namespace velmora::platform
