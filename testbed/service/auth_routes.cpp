// Sign-in, tokens, revocation and credits of the stand-in service.
//
// Browser side: GET /account-link.html with the PKCE query answers 302 to
// "velmora://auth/callback?code=...&state=..." (and shows the same address as
// the link #approve in its page), so a test reads the Location header, or
// follows the link, to get the callback URL. The desktop client has one
// registered redirect address; the page refuses any other.
//
// As the real service does, the token endpoint takes a JSON object of texts
// and no bearer; revocation takes the bearer it revokes and no body.
//
// Test controls (JSON in, JSON out):
//   GET  /__auth/stats           counts of token requests by grant, revocations
//                                that took effect, credits requests; the last
//                                device_id
//   POST /__auth/expire          every access token issued so far is refused (401)
//   POST /__auth/refuse          {"count": N}: the next N token checks fail (401)
//   POST /__auth/token-mode      {"mode": "ok" | "reject" (401) | "fail" (500) |
//                                "hang" (answer as "ok" after hang_ms, or as soon
//                                as the mode changes again), "hang_ms": N}
//   POST /__auth/credits         {"status": N, "body": "..."}: the next credits replies, in order
//   POST /__auth/echo            401 without a valid bearer token, else 200
//                                {"body": the request body}
//   POST /__auth/issue           a token reply as a sign-in would give it, no browser
//   POST /__auth/reset           back to the start
#include <httplib.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <cctype>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "testbed/service/account_state.hpp"
#include "testbed/service/request_checks.hpp"
#include "testbed/service/routes.hpp"

namespace standin {
namespace {

using nlohmann::json;

std::string base64url(const unsigned char* data, size_t n) {
    static const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    for (size_t i = 0; i < n; i += 3) {
        unsigned v = data[i] << 16 | (i + 1 < n ? data[i + 1] << 8 : 0) | (i + 2 < n ? data[i + 2] : 0);
        out += a[(v >> 18) & 63];
        out += a[(v >> 12) & 63];
        if (i + 1 < n) out += a[(v >> 6) & 63];
        if (i + 2 < n) out += a[v & 63];
    }
    return out;
}

std::string token(const char* prefix) {
    unsigned char b[18];
    RAND_bytes(b, sizeof b);
    return prefix + base64url(b, sizeof b);
}

std::string s256(const std::string& verifier) {
    unsigned char d[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), d);
    return base64url(d, sizeof d);
}

constexpr const char* kClientId = "velmora-desktop";
constexpr const char* kRedirectUri = "velmora://auth/callback";

// An S256 challenge: base64url of a SHA-256 digest, without padding.
bool is_s256_challenge(const std::string& text) {
    if (text.size() != 43) return false;
    for (char c : text)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
    return true;
}

// The token request body: an object whose members are all texts.
bool is_token_body(const json& body) {
    if (!body.is_object()) return false;
    for (const auto& [key, value] : body.items())
        if (!value.is_string()) return false;
    return true;
}

struct PendingCode {
    std::string challenge;
};

struct CreditsReply {
    int status;
    std::string body;
};

struct State {
    std::mutex m;
    std::condition_variable mode_changed;
    std::map<std::string, PendingCode> codes;
    std::set<std::string> refresh_tokens;
    std::string mode = "ok";
    int hang_ms = 0;
    std::map<std::string, int> token_requests;
    int revokes = 0;
    int credits_requests = 0;
    int echo_requests = 0;
    std::string last_device_id;
    std::deque<CreditsReply> credits;
};

State& state() {
    static State s;
    return s;
}

json user() { return {{"id", "user-1"}, {"display_name", "Test User"}, {"email", "test@example.com"}, {"image_url", nullptr}}; }

void reply_json(httplib::Response& res, int status, const json& body) {
    res.status = status;
    res.set_content(body.dump(), "application/json");
}

// Issue a fresh pair; the caller holds the lock.
json issue_tokens(State& s) {
    std::string rt = token("rt-");
    s.refresh_tokens.insert(rt);
    std::string at = token("at-");
    account_tokens().issue(at);
    return {{"access_token", at}, {"refresh_token", rt}, {"user", user()}, {"expires_in", 3600}};
}

void routes(httplib::Server& server, const ServiceOptions&) {
    server.Get("/account-link.html", [](const httplib::Request& req, httplib::Response& res) {
        for (const char* key : {"client_id", "redirect_uri", "response_type", "state", "code_challenge", "code_challenge_method"})
            if (!req.has_param(key)) {
                res.status = 400;
                res.set_content(std::string("missing ") + key, "text/plain");
                return;
            }
        if (req.get_param_value("client_id") != kClientId || req.get_param_value("response_type") != "code" ||
            req.get_param_value("code_challenge_method") != "S256") {
            res.status = 400;
            res.set_content("unsupported sign-in request", "text/plain");
            return;
        }
        // Only the client's registered address: any other would hand the code
        // to whoever wrote the link.
        if (req.get_param_value("redirect_uri") != kRedirectUri) {
            res.status = 400;
            res.set_content("redirect_uri is not registered for this client", "text/plain");
            return;
        }
        if (!is_s256_challenge(req.get_param_value("code_challenge")) || req.get_param_value("state").empty()) {
            res.status = 400;
            res.set_content("a sign-in request needs a state and an S256 code challenge", "text/plain");
            return;
        }
        std::string code = token("code-");
        {
            auto& s = state();
            std::lock_guard l(s.m);
            s.codes[code] = {req.get_param_value("code_challenge")};
        }
        std::string callback = std::string(kRedirectUri) + "?code=" + httplib::detail::encode_query_param(code) +
                               "&state=" + httplib::detail::encode_query_param(req.get_param_value("state"));
        res.status = 302;
        res.set_header("Location", callback);
        res.set_content("<!doctype html><title>Link this device</title><p><a id=\"approve\" href=\"" + html_escape(callback) +
                            "\">Link this device</a></p>",
                        "text/html");
    });

    server.Get("/credits", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<!doctype html><title>Credits</title><p>Buy credits</p>", "text/html");
    });

    server.Post("/oauth/token", [](const httplib::Request& req, httplib::Response& res) {
        auto& s = state();
        json body = json::parse(req.body, nullptr, false);
        std::string grant = body.is_object() && body.contains("grant_type") && body["grant_type"].is_string()
                                ? body["grant_type"].get<std::string>()
                                : "";
        std::string mode;
        {
            std::unique_lock l(s.m);
            s.token_requests[grant]++;
            mode = s.mode;
            if (mode == "hang")
                s.mode_changed.wait_for(l, std::chrono::milliseconds(s.hang_ms), [&] { return s.mode != "hang"; });
        }
        // The client authenticates by its grant; a bearer here is a token
        // leaked to the wrong endpoint.
        if (req.has_header("Authorization"))
            return reply_json(res, 400,
                              {{"error", "invalid_request"}, {"error_description", "the token endpoint takes no bearer"}});
        if (refuse_request(req, res, "application/json")) return;
        if (!is_token_body(body))
            return reply_json(res, 400, {{"error", "invalid_request"}, {"error_description", "a JSON object of texts"}});
        if (mode == "fail") return reply_json(res, 500, {{"error", "token service down"}});
        if (mode == "reject") return reply_json(res, 401, {{"error", "invalid_grant"}});
        if (body.value("client_id", "") != kClientId) return reply_json(res, 400, {{"error", "invalid_client"}});
        if (body.value("redirect_uri", "") != kRedirectUri) return reply_json(res, 400, {{"error", "invalid_grant"}});
        std::lock_guard l(s.m);
        if (grant == "authorization_code") {
            if (!body.contains("device_id"))
                return reply_json(res, 400, {{"error", "invalid_request"}, {"error_description", "device_id is missing"}});
            auto it = s.codes.find(body.value("code", ""));
            if (it == s.codes.end()) return reply_json(res, 400, {{"error", "invalid_grant"}});
            PendingCode pending = it->second;
            s.codes.erase(it);  // a code is good once
            if (s256(body.value("code_verifier", "")) != pending.challenge)
                return reply_json(res, 400, {{"error", "invalid_grant", "error_description", "PKCE verification failed"}});
            s.last_device_id = body.value("device_id", "");
            return reply_json(res, 200, issue_tokens(s));
        }
        if (grant == "refresh_token") {
            std::string rt = body.value("refresh_token", "");
            if (!s.refresh_tokens.erase(rt)) return reply_json(res, 401, {{"error", "invalid_grant"}});
            return reply_json(res, 200, issue_tokens(s));
        }
        return reply_json(res, 400, {{"error", "unsupported_grant_type"}});
    });

    // Counts only the revocations that took effect: one sent without its
    // bearer revokes nothing.
    server.Post("/oauth/revoke", [](const httplib::Request& req, httplib::Response& res) {
        if (refuse_request(req, res, nullptr, false)) return;
        if (!account_tokens().revoke(bearer_of(req))) return reply_json(res, 401, {{"error", "invalid token"}});
        auto& s = state();
        {
            std::lock_guard l(s.m);
            s.revokes++;
        }
        res.status = 200;
        res.set_content("{}", "application/json");
    });

    server.Get("/v1/credits", [](const httplib::Request& req, httplib::Response& res) {
        auto& s = state();
        std::optional<CreditsReply> scripted;
        {
            std::lock_guard l(s.m);
            s.credits_requests++;
        }
        if (!account_tokens().valid(bearer_of(req))) return reply_json(res, 401, {{"error", "invalid token"}});
        if (refuse_request(req, res, nullptr, false)) return;
        {
            std::lock_guard l(s.m);
            if (!s.credits.empty()) {
                scripted = s.credits.front();
                s.credits.pop_front();
            }
        }
        if (scripted) {
            res.status = scripted->status;
            res.set_content(scripted->body, "application/json");
            return;
        }
        reply_json(res, 200, {{"balance", 120}, {"lifetime_purchased", 500}});
    });

    server.Get("/__auth/stats", [](const httplib::Request&, httplib::Response& res) {
        auto& s = state();
        std::lock_guard l(s.m);
        reply_json(res, 200,
                   {{"token_requests", s.token_requests},
                    {"revokes", s.revokes},
                    {"credits_requests", s.credits_requests},
                    {"echo_requests", s.echo_requests},
                    {"last_device_id", s.last_device_id},
                    {"refresh_tokens", s.refresh_tokens.size()}});
    });
    server.Post("/__auth/expire", [](const httplib::Request&, httplib::Response& res) {
        account_tokens().expire_all();
        reply_json(res, 200, json::object());
    });
    server.Post("/__auth/refuse", [](const httplib::Request& req, httplib::Response& res) {
        json body = json::parse(req.body, nullptr, false);
        account_tokens().refuse_next(body.is_object() ? body.value("count", 1) : 1);
        reply_json(res, 200, json::object());
    });
    server.Post("/__auth/token-mode", [](const httplib::Request& req, httplib::Response& res) {
        json body = json::parse(req.body, nullptr, false);
        auto& s = state();
        std::lock_guard l(s.m);
        s.mode = body.value("mode", "ok");
        s.hang_ms = body.value("hang_ms", 0);
        s.mode_changed.notify_all();
        reply_json(res, 200, json::object());
    });
    server.Post("/__auth/credits", [](const httplib::Request& req, httplib::Response& res) {
        json body = json::parse(req.body, nullptr, false);
        auto& s = state();
        std::lock_guard l(s.m);
        s.credits.push_back({body.value("status", 200), body.value("body", "")});
        reply_json(res, 200, json::object());
    });
    server.Post("/__auth/echo", [](const httplib::Request& req, httplib::Response& res) {
        auto& s = state();
        {
            std::lock_guard l(s.m);
            s.echo_requests++;
        }
        if (!account_tokens().valid(bearer_of(req))) return reply_json(res, 401, {{"error", "invalid token"}});
        reply_json(res, 200, {{"body", req.body}, {"content_type", req.get_header_value("Content-Type")}});
    });
    server.Post("/__auth/issue", [](const httplib::Request&, httplib::Response& res) {
        auto& s = state();
        std::lock_guard l(s.m);
        reply_json(res, 200, issue_tokens(s));
    });
    server.Post("/__auth/reset", [](const httplib::Request&, httplib::Response& res) {
        auto& s = state();
        std::lock_guard l(s.m);
        s.codes.clear();
        s.refresh_tokens.clear();
        s.mode = "ok";
        s.mode_changed.notify_all();
        s.token_requests.clear();
        s.revokes = s.credits_requests = s.echo_requests = 0;
        s.credits.clear();
        account_tokens().expire_all();
        account_tokens().refuse_next(0);
        reply_json(res, 200, json::object());
    });
}

}  // namespace
}  // namespace standin

VELMORA_SERVICE_ROUTES("auth", standin::routes);
