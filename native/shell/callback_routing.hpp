#pragma once
// Brings the sign-in callback URL to the page on every path it can arrive by:
// the launch URL is kept for auth_initial_callback; a URL announced later (by
// a second launch) goes to the page as "auth-callback".
#include <string>
#include <string_view>
#include <vector>

#include "native/common/json.hpp"
#include "native/common/result.hpp"
#include "native/app/app.hpp"

namespace velmora {

inline constexpr std::string_view kAuthCallbackPrefix = "velmora://auth/callback";
inline constexpr std::string_view kAuthCallbackEvent = "auth-callback";

// The set-up hook, once on the main thread when the event loop starts:
// registers the schemes, keeps the first launch URL with the callback prefix
// in AuthState::initial_callback, and starts listening for new URLs. Its
// failure (scheme registration) ends the start-up.
Result<void> app_setup(App& app);

// Listener of "deep-link://new-url": sends each callback URL of the payload
// (a JSON array of URL texts) to the page as "auth-callback".
void on_deep_link_url(const App& app, const json& payload);

// Callback of the single-instance service: a later launch's argument list (the
// program's path first) and working folder, delivered to the running instance.
void on_second_instance(App& app, const std::vector<std::string>& args, const std::string& cwd);

}  // namespace velmora
