/*
 * Keeps the user's session in step between the memory behind the auth lock, the credential store
 * and the service's token endpoint. A renewal waits for the refresh permit, exchanges the stored
 * refresh token on the blocking pool, and writes the new one to the store before memory. Sign-out
 * takes the same permit, so it does not overlap a renewal, and restoring a session is a renewal
 * without a refused token. The auth lock is taken after the permit and is not held across a
 * network request.
 */
#include "native/cloud/session.hpp"

#include "native/cloud/api_client.hpp"
#include "native/cloud/strict_json.hpp"
#include "native/net/http_client.hpp"
#include "native/common/co_try.hpp"
#include "native/common/pools.hpp"

namespace velmora {
namespace {

std::string keyring_text(const CredentialError& e) { return "keyring: " + e.message; }

http::ClientOptions account_client_options(const App& app) {
    // The token, refresh and revocation requests are bounded: a hung refresh
    // would otherwise hold the refresh lock, and every API caller behind it.
    auto options = api_client_options(app, app.config.cloud.account_read_timeout);
    return options;
}

}  // namespace

ordered_json user_profile_json(const UserProfile& user) {
    ordered_json out;
    out["id"] = user.id;
    out["display_name"] = user.display_name;
    out["email"] = user.email ? ordered_json(*user.email) : ordered_json(nullptr);
    out["image_url"] = user.image_url ? ordered_json(*user.image_url) : ordered_json(nullptr);
    return out;
}

ordered_json auth_status_json(const AuthStatus& status) {
    ordered_json out;
    out["authenticated"] = status.authenticated;
    out["user"] = status.user ? user_profile_json(*status.user) : ordered_json(nullptr);
    return out;
}

Result<UserProfile> read_user_profile(const json& value) {
    if (!value.is_object()) return fail_text("invalid type: " + describe_json_value(value) + ", expected struct UserProfile");
    UserProfile user;
    user.id = VELMORA_TRY(required_string(value, "id"));
    user.display_name = VELMORA_TRY(required_string(value, "display_name"));
    user.email = VELMORA_TRY(optional_string(value, "email"));
    user.image_url = VELMORA_TRY(optional_string(value, "image_url"));
    return user;
}

Result<TokenResponse> parse_token_response(std::string_view body) {
    json value = VELMORA_TRY(parse_json_strict(body));
    if (!value.is_object()) return fail_text("invalid type: " + describe_json_value(value) + ", expected struct TokenResponse");
    TokenResponse reply;
    reply.access_token = VELMORA_TRY(required_string(value, "access_token"));
    reply.refresh_token = VELMORA_TRY(required_string(value, "refresh_token"));
    // A missing user and a null one fail differently: without the key the error names the missing
    // field, while a null value reaches read_user_profile and is refused there as an invalid type.
    auto user = value.find("user");
    if (user == value.end()) return fail_text("missing field `user`");
    reply.user = VELMORA_TRY(read_user_profile(*user));
    return reply;
}

// Blocks the calling thread for the whole exchange, so callers run it on the blocking pool.
std::expected<TokenResponse, TokenRequestError> request_oauth_token(const App& app, const json& body) {
    auto unavailable = std::unexpected(TokenRequestError::Unavailable);
    auto client = http::Client::create(account_client_options(app));
    if (!client) return unavailable;
    auto reply = client->send(http::json_request("POST", api_url(app, "/oauth/token"), body.dump()));
    if (!reply) return unavailable;
    long status = reply->status();
    // Only these two statuses count as Rejected, because renew signs the user out on it. A 503, a
    // lost connection or a 200 with an unreadable body gives Unavailable, which leaves the session
    // as it was.
    if (status == 400 || status == 401) return std::unexpected(TokenRequestError::Rejected);
    if (status < 200 || status > 299) return unavailable;
    auto text = reply->read_all();
    if (!text) return unavailable;
    auto parsed = parse_token_response(*text);
    if (!parsed) return unavailable;
    return std::move(*parsed);
}

Result<void> store_refresh_token(CredentialStore& store, const std::string& token) {
    auto written = store.write(kCredentialService, kRefreshTokenEntry, token);
    if (!written) return fail_text(keyring_text(written.error()));
    return {};
}

std::optional<PendingLogin> read_pending_login(CredentialStore& store) {
    auto secret = store.read(kCredentialService, kLoginPendingEntry);
    if (!secret) return std::nullopt;
    PendingLogin pending;
    // The entry is the state, a line feed and the verifier. With 43 characters each, the line feed
    // is at index 43 and the verifier starts at 44. An entry without a line feed leaves the
    // verifier empty, so the length check below refuses it.
    auto line_feed = secret->find('\n');
    if (line_feed == std::string::npos) {
        pending.state = *secret;
    } else {
        pending.state = secret->substr(0, line_feed);
        pending.code_verifier = secret->substr(line_feed + 1);
    }
    if (pending.state.size() < 43 || pending.code_verifier.size() < 43) return std::nullopt;
    return pending;
}

Result<void> delete_pending_login(CredentialStore& store) {
    auto removed = store.remove(kCredentialService, kLoginPendingEntry);
    if (!removed && !removed.error().no_entry()) return fail_text(keyring_text(removed.error()));
    return {};
}

Result<void> sign_out(AuthState& auth, CredentialStore& store) {
    auth.access_token.reset();
    auth.refresh_token.reset();
    auth.user.reset();
    auth.pending_login.reset();
    auto removed = store.remove(kCredentialService, kRefreshTokenEntry);
    if (!removed && !removed.error().no_entry()) return fail_text(keyring_text(removed.error()));
    return delete_pending_login(store);
}

namespace {

// Steps that run with the refresh permit held: the stored token, the
// exchange, and what its outcome changes.
Result<AuthStatus> renew(const App& app) {
    AppState& state = *app.state;
    CredentialStore& store = *app.config.cloud.credentials;
    // The stored token is used, not the copy in memory, so a restore that starts with nothing in
    // memory takes the same path as a renewal during use.
    auto stored = store.read(kCredentialService, kRefreshTokenEntry);
    if (!stored) {
        // A store that fails does not mean a signed-out user: the error returns and memory is left
        // alone. Only a missing entry ends the session here.
        if (!stored.error().no_entry()) return fail_text(keyring_text(stored.error()));
        auto auth = state.auth.lock();
        if (!auth) return fail_text("auth lock: " + auth.error());
        (*auth)->access_token.reset();
        (*auth)->refresh_token.reset();
        (*auth)->user.reset();
        return AuthStatus{false, std::nullopt};
    }

    // The auth lock is free during the request, so others can read the session while the service
    // answers; the refresh permit alone keeps a second renewal or a sign-out away.
    json body = {
        {"client_id", kClientId}, {"grant_type", "refresh_token"}, {"redirect_uri", kRedirectUri}, {"refresh_token", *stored}};
    auto reply = request_oauth_token(app, body);
    if (!reply) {
        if (reply.error() == TokenRequestError::Unavailable) return fail_text("the sign-in service is temporarily unavailable");
        auto auth = state.auth.lock();
        if (!auth) return fail_text("auth lock: " + auth.error());
        VELMORA_TRY_VOID(sign_out(**auth, store));
        return AuthStatus{false, std::nullopt};
    }

    // The store comes before memory because the service may no longer accept the old refresh
    // token. If the write fails, memory is not changed and the caller gets the error.
    VELMORA_TRY_VOID(store_refresh_token(store, reply->refresh_token));
    auto auth = state.auth.lock();
    if (!auth) return fail_text("auth lock: " + auth.error());
    (*auth)->access_token = reply->access_token;
    (*auth)->refresh_token = reply->refresh_token;
    (*auth)->user = reply->user;
    return AuthStatus{true, reply->user};
}

}  // namespace

namespace {

// The refresh lock's permit, waited for in its queue without a thread; none
// when `cancel` fires first.
Task<std::optional<Semaphore::Permit>> refresh_permit(std::shared_ptr<AppState> state, Cancel cancel) {
    using Granted = std::optional<Semaphore::Permit>;
    auto granted = OneShot<Granted>::make();
    auto grant = [granted](Semaphore::Permit permit) { granted->complete(Granted(std::move(permit))); };
    auto ticket = state->refresh_lock.enqueue(std::move(grant));
    // Leaving the queue: a grant that races the cancel loses to it, and its
    // permit goes straight on to the next caller.
    auto leave = CancelSignal::on_fire(cancel, [state, ticket, granted] {
        state->refresh_lock.withdraw(ticket);
        granted->complete(std::nullopt);
    });
    auto waiting = granted->wait();
    co_return co_await std::move(waiting);
}

}  // namespace

Task<Result<AuthStatus>> refresh_session(const App& app, std::optional<std::string> rejected_token, Cancel cancel) {
    // This share of the state keeps the lock's queue alive while the coroutine is suspended. The
    // reference to app is still read further down, so the caller must keep app alive until then.
    std::shared_ptr<AppState> state = app.state;
    auto queued = refresh_permit(state, cancel);
    auto permit = co_await std::move(queued);
    if (!permit) co_return fail_text(kRefreshCancelledText);

    // Example: two requests are refused with token A. The first caller renews it to B; the second
    // then gets the permit, finds B in memory and returns without another exchange. If memory
    // still holds A, or no token, the renewal goes ahead.
    if (rejected_token) {
        auto auth = state->auth.lock();
        if (!auth) co_return fail_text("auth lock: " + auth.error());
        if ((*auth)->access_token && *(*auth)->access_token != *rejected_token) co_return AuthStatus{true, (*auth)->user};
    }

    // The credential store blocks, so the renewal runs on the blocking pool.
    // A caller that gives up must not cut the exchange short: the service
    // may already have replaced the refresh token, and only the reply holds
    // the new one. So the renewal holds the permit and runs to its end, and
    // the callers queued behind it see its outcome.
    auto outcome = OneShot<Result<AuthStatus>>::make();
    // App is copied because a cancelled caller may be gone while the job still runs.
    auto renewal = [app_copy = app, held = std::make_shared<Semaphore::Permit>(std::move(*permit)), outcome] {
        // An exception must also complete the outcome, or the coroutine would go on waiting for
        // it.
        try {
            outcome->complete(renew(app_copy));
        } catch (...) {
            outcome->complete(fail_text("session refresh: " + describe_exception(std::current_exception())));
        }
    };
    boost::asio::post(blocking_pool(), std::move(renewal));
    auto stop_waiting = CancelSignal::on_fire(cancel, [outcome] { outcome->complete(fail_text(kRefreshCancelledText)); });
    auto renewed = outcome->wait();
    co_return co_await std::move(renewed);
}

Task<Result<std::string>> renewed_access_token(const App& app, std::string rejected_token, Cancel cancel) {
    VELMORA_CO_TRY(refreshed, refresh_session(app, std::move(rejected_token), std::move(cancel)));
    // Being signed out is a valid status for a restore, but here it is an error, since there is no
    // token to resend with.
    if (!refreshed.authenticated) co_return fail_text("session expired");
    co_return session_access_token(*app.state);
}

Task<Result<AuthStatus>> auth_restore(const App& app) {
    auto refreshing = refresh_session(app, std::nullopt, nullptr);
    co_return co_await std::move(refreshing);
}

Task<Result<void>> auth_logout(const App& app) {
    std::shared_ptr<AppState> state = app.state;
    // Wait for a refresh that is under way, so that it cannot sign the user
    // back in after this sign-out; the token revoked is then the newest one.
    auto queued = refresh_permit(state, nullptr);
    // The permit is kept until the coroutine returns. A refresh queued behind it therefore starts
    // after the entries are deleted, finds no refresh token and reports signed out.
    auto permit = co_await std::move(queued);
    std::optional<std::string> token;
    {
        auto auth = state->auth.lock();
        if (!auth) co_return fail_text("auth lock: " + auth.error());
        token = (*auth)->access_token;
    }
    // Without a token there is nothing to revoke. Neither that nor a client that cannot be created
    // stops the local sign-out below.
    if (token) {
        if (auto client = http::Client::create(account_client_options(app))) {
            http::Request revoke{"POST", api_url(app, "/oauth/revoke"), {{"Authorization", "Bearer " + *token}}, std::nullopt};
            auto revoking = client->send_async(std::move(revoke));
            (void)co_await std::move(revoking);  // the outcome does not matter
        }
    }
    auto auth = state->auth.lock();
    if (!auth) co_return fail_text("auth lock: " + auth.error());
    co_return sign_out(**auth, *app.config.cloud.credentials);
}

}  // namespace velmora
