#include "native/backup/backup_transfer.hpp"

#include "native/cloud/api_client.hpp"
#include "native/cloud/session.hpp"
#include "native/common/session_token.hpp"
#include "native/shell/app_state.hpp"

namespace velmora {

Result<http::Response> send_backup_transfer(const App& app, const std::string& method, const std::string& path,
                                            const std::string& access_token, const std::string& content_type,
                                            const std::optional<std::string>& body) {
    auto client = http::Client::create(api_client_options(app, app.config.backup.read_timeout));
    if (!client) return fail_text("http client");
    http::Request request;
    request.method = method;
    request.url = api_url(app, path);
    request.headers = {{"Authorization", "Bearer " + access_token}, {"content-type", content_type}};
    request.body = body;
    auto reply = client->send(request);
    if (!reply) return fail_text("the request could not be sent");
    return std::move(*reply);
}

Result<http::Response> send_backup_request(const BackupRequest& request) {
    const App& app = request.app;
    std::string token = VELMORA_TRY(session_access_token(*app.state));
    auto reply = VELMORA_TRY(send_backup_transfer(app, request.method, request.path, token, request.content_type, request.body));
    if (reply.status() != 401) return reply;
    {
        http::Response refused = std::move(reply);  // dropped unread
    }
    auto refreshed = VELMORA_TRY(refresh_session(app, token));
    if (!refreshed.authenticated) return fail_text("session expired");
    std::string fresh = VELMORA_TRY(session_access_token(*app.state));
    return send_backup_transfer(app, request.method, request.path, fresh, request.content_type, request.body);
}

}  // namespace velmora
