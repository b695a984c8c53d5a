#include "native/cloud/api_client.hpp"

#include "native/cloud/session.hpp"
#include "native/cloud/text_utf8.hpp"

namespace velmora {

http::ClientOptions api_client_options(const App& app, std::optional<std::chrono::milliseconds> read_timeout) {
    http::ClientOptions options;
    options.connect_timeout = app.config.cloud.connect_timeout;
    options.read_timeout = read_timeout;
    options.root_certificates = app.config.cloud.root_certificates;
    return options;
}

std::string api_url(const App& app, std::string_view path) { return app.config.api_base + std::string(path); }

Result<http::Response> post_json_authorized(const App& app, const http::Client& client, const std::string& access_token,
                                            std::string_view path, const json& body, const Cancel& cancel) {
    auto request = http::json_request("POST", api_url(app, path), body.dump());
    request.headers.push_back({"Authorization", "Bearer " + access_token});
    auto reply = client.send(request, cancel);
    if (!reply) return fail_text("the request could not be sent");
    return std::move(*reply);
}

Result<http::Response> send_authorized_request(const App& app, std::string_view path, const json& body,
                                               std::chrono::milliseconds read_timeout, const Cancel& cancel) {
    auto client = http::Client::create(api_client_options(app, read_timeout));
    if (!client) return fail_text("http client: " + client.error());
    std::string token = VELMORA_TRY(session_access_token(*app.state));
    auto reply = VELMORA_TRY(post_json_authorized(app, *client, token, path, body, cancel));
    if (reply.status() != 401) return reply;
    {
        http::Response dropped = std::move(reply);  // not read
    }
    auto refreshed = VELMORA_TRY(refresh_session(app, token, cancel));
    if (!refreshed.authenticated) return fail_text("session expired");
    std::string fresh = VELMORA_TRY(session_access_token(*app.state));
    return post_json_authorized(app, *client, fresh, path, body, cancel);
}

std::string api_error_message(long status, std::string_view body) {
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
