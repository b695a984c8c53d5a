#pragma once
// Browser sign-in: OAuth 2.0 authorization code with PKCE (S256), returning
// through the "velmora" URL scheme.
#include <string>
#include <string_view>
#include <utility>

#include "native/cloud/session.hpp"

namespace velmora {

// base64url (unpadded) of SHA-256 of the verifier's bytes.
std::string pkce_challenge(std::string_view verifier);

// The site's "/account-link.html" with the query pairs of the sign-in.
Result<std::string> account_link_url(const std::string& site_base, const std::string& state, const std::string& challenge);

struct AuthCallback {
    std::string code;
    std::string state;
};
Result<AuthCallback> validate_auth_callback(std::string_view callback);

// Commands.
// Waits for the browser to start without holding a thread, so that a
// handler slow to start (GIO waits on the session bus) never holds the window.
Task<Result<void>> auth_start_login(App& app);
Result<AuthStatus> auth_complete_callback(App& app, const std::string& callback);

}  // namespace velmora
