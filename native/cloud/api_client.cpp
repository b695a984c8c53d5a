/*
 * Posts JSON to the service's API with a bearer token and turns failed replies into short texts.
 * send_authorized_request reads the session's token, posts through post_json_authorized, and on a
 * 401 renews the token and posts the same body once more through the same client. The error
 * helpers end in the api_error_message overload that takes a status and a body, so the coroutine
 * and the plain form choose the same words.
 */
#include "native/cloud/api_client.hpp"

#include "native/cloud/session.hpp"
#include "native/common/unicode_text.hpp"
#include "native/common/co_try.hpp"

namespace velmora {

http::ClientOptions api_client_options(const App& app, std::optional<std::chrono::milliseconds> read_timeout) {
    http::ClientOptions options;
    options.connect_timeout = app.config.cloud.connect_timeout;
    options.read_timeout = read_timeout;
    options.root_certificates = app.config.cloud.root_certificates;
    return options;
}

std::string api_url(const App& app, std::string_view path) { return app.config.api_base + std::string(path); }

Task<Result<http::Response>> post_json_authorized(const App& app, const http::Client& client, std::string access_token,
                                                  std::string path, const json& body, Cancel cancel) {
    auto request = http::json_request("POST", api_url(app, path), body.dump());
    request.headers.push_back({"Authorization", "Bearer " + access_token});
    auto sending = client.send_async(std::move(request), std::move(cancel));
    auto reply = co_await std::move(sending);
    // The transport's own cause is dropped for this fixed text. The chat turn's retry test looks
    // for "could not be sent", so rewording it changes what is retried.
    if (!reply) co_return fail_text("the request could not be sent");
    co_return std::move(*reply);
}

Task<Result<http::Response>> send_authorized_request(const App& app, std::string path, const json& body,
                                                     std::chrono::milliseconds read_timeout, Cancel cancel) {
    auto client = http::Client::create(api_client_options(app, read_timeout));
    if (!client) co_return fail_text("http client: " + client.error());
    VELMORA_CO_TRY_NOW(token, session_access_token(*app.state));
    // The token is copied in, not moved, since the renewal below still needs it.
    auto first = post_json_authorized(app, *client, token, path, body, cancel);
    auto reply = co_await std::move(first);
    if (!reply || reply->status() != 401) co_return reply;
    {
        // The scope destroys the rejected reply here rather than holding it through the refresh
        // and the resend.
        http::Response dropped = std::move(*reply);  // not read
    }
    VELMORA_CO_TRY(fresh, renewed_access_token(app, token, cancel));
    auto again = post_json_authorized(app, *client, fresh, path, body, cancel);
    co_return co_await std::move(again);
}

Task<std::string> api_error_message_async(http::Response reply) {
    long status = reply.status();
    auto reading = reply.read_all_async();
    auto body = co_await std::move(reading);
    co_return api_error_message(status, body ? std::string_view(*body) : std::string_view());
}

std::string api_error_message(long status, std::string_view body) {
    // An empty or non-JSON body makes the parse throw, and the status then picks the text: a 503
    // with an HTML page gives "that service is not available yet", while {"error": " busy "} gives
    // "busy".
    try {
        json value = json::parse(body.begin(), body.end());
        if (value.is_object()) {
            auto it = value.find("error");
            if (it != value.end() && it->is_string()) {
                const std::string& raw = it->get_ref<const std::string&>();
                std::string_view text = trim_unicode_space(raw);
                if (!text.empty()) return std::string(text);
            }
        }
    } catch (const json::exception&) {
    }
    switch (status) {
        case 401: return "session expired";
        case 429: return "too many requests, wait a moment and try again";
        case 503: return "that service is not available yet";
        default: return "the request was rejected";
    }
}

std::string api_error_message(http::Response reply) {
    long status = reply.status();
    auto body = reply.read_all();
    return api_error_message(status, body ? std::string_view(*body) : std::string_view());
}

}  // namespace velmora
