#pragma once
// The signed-in session: the token endpoint, the two credential entries, and
// the one way a session is refreshed, restored and ended.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "native/common/async.hpp"
#include "native/common/cancel.hpp"
#include "native/common/json.hpp"
#include "native/common/result.hpp"
#include "native/app/app.hpp"
#include "native/app/app_state.hpp"

namespace velmora {

inline constexpr const char* kCredentialService = "com.velmoraai.app";
inline constexpr const char* kRefreshTokenEntry = "refresh-token";
inline constexpr const char* kLoginPendingEntry = "login-pending";
inline constexpr const char* kClientId = "velmora-desktop";
inline constexpr const char* kRedirectUri = "velmora://auth/callback";

struct TokenResponse {
    std::string access_token;
    std::string refresh_token;
    UserProfile user;
};

struct AuthStatus {
    bool authenticated = false;
    std::optional<UserProfile> user;
};

ordered_json user_profile_json(const UserProfile& user);
// {"authenticated": ..., "user": ...} for the page.
ordered_json auth_status_json(const AuthStatus& status);

Result<UserProfile> read_user_profile(const json& value);
Result<TokenResponse> parse_token_response(std::string_view body);

enum class TokenRequestError { Rejected, Unavailable };

// POST "/oauth/token" without a bearer token. 400/401: Rejected; anything
// else that goes wrong: Unavailable.
std::expected<TokenResponse, TokenRequestError> request_oauth_token(const App& app, const json& body);

// Credential entries.
Result<void> store_refresh_token(CredentialStore& store, const std::string& token);
std::optional<PendingLogin> read_pending_login(CredentialStore& store);
Result<void> delete_pending_login(CredentialStore& store);
// Clears the session in memory first, then both entries. The caller holds
// the auth lock.
Result<void> sign_out(AuthState& auth, CredentialStore& store);

// The one place a session is renewed, one at a time (refresh_lock). With the
// token the service just refused: when another caller has already replaced
// it, nothing is sent and the current session is reported. A coroutine: it
// waits for the refresh lock in its queue and for the renewal without
// holding a thread. `cancel` takes it out of the queue, or ends its wait for
// the renewal, at once (kRefreshCancelledText). A renewal under way is never
// cut short (the service may have replaced the refresh token already): it
// runs on for the callers behind it.
inline constexpr const char* kRefreshCancelledText = "the session refresh was cancelled";
Task<Result<AuthStatus>> refresh_session(const App& app, std::optional<std::string> rejected_token, Cancel cancel = nullptr);
// For a request the service refused with 401: renews the session (or sees
// that another caller already has) and gives the token to send it with again.
Task<Result<std::string>> renewed_access_token(const App& app, std::string rejected_token, Cancel cancel = nullptr);

Task<Result<AuthStatus>> auth_restore(const App& app);
// A coroutine: it queues for the refresh lock and awaits the revocation
// without holding a thread.
Task<Result<void>> auth_logout(const App& app);

}  // namespace velmora
