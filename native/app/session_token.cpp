/*
 * Reads the token under the auth lock, failing with text when either is unavailable.
 */
#include "native/app/session_token.hpp"

#include "native/app/app_state.hpp"

namespace velmora {

Result<std::string> session_access_token(AppState& state) {
    auto auth = state.auth.lock();
    if (!auth) return fail_text("auth lock: " + auth.error());
    if (!(*auth)->access_token) return fail_text("not authenticated");
    // The copy is made while `auth` is still in scope.
    return *(*auth)->access_token;
}

}  // namespace velmora
