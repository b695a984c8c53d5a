#include "native/cloud/sign_in.hpp"

#include <openssl/crypto.h>

#include <memory>

#include "native/cloud/device_id.hpp"
#include "native/net/curl_library.hpp"
#include "native/common/encoding.hpp"
#include "native/net/web_url.hpp"

namespace velmora {
namespace {

// The form serializer of the URL standard: letters, digits and "*-._" stay,
// a space is "+", every other byte is "%XX".
std::string form_encode(std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' || c == '-' || c == '.' ||
            c == '_') {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The form parser's decoding: "+" is a space, "%XX" a byte; a "%" not
// followed by two hex digits stays as it is.
std::string form_decode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
            out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

std::string pkce_challenge(std::string_view verifier) { return base64url_encode_unpadded(sha256(verifier)); }

Result<std::string> account_link_url(const std::string& site_base, const std::string& state, const std::string& challenge) {
    if (!curl::library()) return fail_text("login url: " + curl::load_error());
    const curl::Library& lib = curl::loaded();
    curl::Url url = curl::new_url();
    if (!url) return fail_text("login url: out of memory");
    std::string address = site_base + "/account-link.html";
    if (auto rc = lib.url_set(url.get(), CURLUPART_URL, address.c_str(), 0); rc != CURLUE_OK)
        return fail_text(std::string("login url: ") + lib.url_strerror(rc));
    std::pair<const char*, std::string> pairs[] = {
        {"client_id", kClientId}, {"redirect_uri", kRedirectUri}, {"response_type", "code"},
        {"state", state},         {"code_challenge", challenge},  {"code_challenge_method", "S256"},
    };
    // The pairs are appended as text: curl would rewrite "%3A" as "%3a".
    auto text = curl::url_part(url.get(), CURLUPART_URL);
    if (!text) return fail_text("login url: the address could not be written");
    std::string out = *text;
    char separator = out.find('?') == std::string::npos ? '?' : '&';
    for (const auto& [name, value] : pairs) {
        out += separator;
        out += form_encode(name) + "=" + form_encode(value);
        separator = '&';
    }
    return out;
}

Result<AuthCallback> validate_auth_callback(std::string_view callback) {
    const std::string invalid = "invalid authentication callback";
    // What the URL layer refuses ("velmora:/auth/callback", read by the
    // standard as a URL without a host) is never routed to the page as a
    // callback, and is none here either.
    if (!parse_web_url(callback)) return fail_text(invalid);
    const curl::Library& lib = curl::loaded();  // loaded by the parse
    curl::Url url = curl::new_url();
    if (!url) return fail_text(invalid);
    std::string text(callback);
    if (lib.url_set(url.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) return fail_text(invalid);
    auto url_part = [&](CURLUPart part) { return curl::url_part(url.get(), part); };
    auto scheme = url_part(CURLUPART_SCHEME);
    auto host = url_part(CURLUPART_HOST);
    auto path = url_part(CURLUPART_PATH);
    std::string scheme_lower = scheme.value_or("");
    for (auto& c : scheme_lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (scheme_lower != "velmora" || host != "auth" || path != "/callback") return fail_text(invalid);
    // No user, password or port belongs in a callback.
    if (url_part(CURLUPART_USER) || url_part(CURLUPART_PORT)) return fail_text(invalid);

    std::optional<std::string> code, state;
    std::string query = url_part(CURLUPART_QUERY).value_or("");
    std::size_t start = 0;
    while (start <= query.size() && !query.empty()) {
        std::size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        std::string_view pair(query.data() + start, end - start);
        if (!pair.empty()) {
            auto eq = pair.find('=');
            std::string name = form_decode(pair.substr(0, eq));
            std::string value = eq == std::string_view::npos ? "" : form_decode(pair.substr(eq + 1));
            if (name == "code") code = value;
            else if (name == "state") state = value;
        }
        start = end + 1;
    }
    if (!code) return fail_text("missing authentication code");
    if (!state) return fail_text("missing authentication state");
    if (code->size() > 256 || state->size() > 256) return fail_text(invalid);
    return AuthCallback{std::move(*code), std::move(*state)};
}

namespace {

// In constant time: how long a wrong state takes to be refused says nothing
// of how much of it was right. Only the length, which is no secret, ends it
// early.
bool same_secret(std::string_view given, std::string_view expected) {
    return given.size() == expected.size() && CRYPTO_memcmp(given.data(), expected.data(), given.size()) == 0;
}

// The new pending sign-in, recorded in memory and in the credential store;
// the account-link page to open for it.
Result<std::string> record_pending_login(App& app) {
    CredentialStore& store = *app.config.cloud.credentials;
    auto auth = app.state->auth.lock();
    if (!auth) return fail_text("auth lock: " + auth.error());
    std::string verifier = VELMORA_TRY(try_random_url_token(32));
    std::string state = VELMORA_TRY(try_random_url_token(32));
    std::string challenge = pkce_challenge(verifier);
    if (auto written = store.write(kCredentialService, kLoginPendingEntry, state + "\n" + verifier); !written)
        return fail_text("keyring: " + written.error().message);
    (*auth)->pending_login = PendingLogin{state, verifier};
    return account_link_url(app.config.site_base, state, challenge);
}

}  // namespace

Task<Result<void>> auth_start_login(App& app) {
    // The credential store answers over the session bus: a blocking call.
    auto record = [&app] { return record_pending_login(app); };
    auto recording = co_blocking(std::move(record));
    auto url = co_await std::move(recording);
    if (!url) co_return fail_text("join error: " + url.error());
    if (!*url) co_return std::unexpected(url->error());
    // The lock is not held while the browser starts: a handler that takes
    // long to start would hold every sign-in call behind it.
    auto opened = OneShot<Result<void>>::make();
    app.host->open_url_async(**url, [opened](Result<void> outcome) { opened->complete(std::move(outcome)); });
    auto waiting = opened->wait();
    auto outcome = co_await std::move(waiting);
    if (!outcome) co_return fail_text("open browser: " + outcome.error());
    co_return Result<void>{};
}

Result<AuthStatus> auth_complete_callback(App& app, const std::string& callback) {
    std::shared_ptr<AppState> shared = app.state;
    CredentialStore& store = *app.config.cloud.credentials;
    AuthCallback received = VELMORA_TRY(validate_auth_callback(callback));

    std::optional<PendingLogin> pending;
    {
        auto auth = shared->auth.lock();
        if (!auth) return fail_text("auth lock: " + auth.error());
        pending = std::exchange((*auth)->pending_login, std::nullopt);
        if (!pending) pending = read_pending_login(store);
    }
    if (!pending) return fail_text("no login request is pending");
    if (!same_secret(received.state, pending->state)) return fail_text("authentication state did not match");

    json body = {{"client_id", kClientId},
                 {"code", received.code},
                 {"code_verifier", pending->code_verifier},
                 {"device_id", compute_device_id(app.config.cloud.device_id).value_or("")},
                 {"grant_type", "authorization_code"},
                 {"redirect_uri", kRedirectUri}};
    auto reply = request_oauth_token(app, body);
    if (!reply) {
        return fail_text(reply.error() == TokenRequestError::Rejected ? "authentication request was rejected"
                                                                      : "the sign-in service is temporarily unavailable");
    }
    VELMORA_TRY_VOID(store_refresh_token(store, reply->refresh_token));
    auto auth = shared->auth.lock();
    if (!auth) return fail_text("auth lock: " + auth.error());
    (*auth)->access_token = reply->access_token;
    (*auth)->refresh_token = reply->refresh_token;
    (*auth)->user = reply->user;
    VELMORA_TRY_VOID(delete_pending_login(store));
    return AuthStatus{true, reply->user};
}

}  // namespace velmora
