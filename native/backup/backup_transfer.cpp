/*
 * Sends a backup request with the session's token and, when the answer is 401, trades that token
 * for a fresh one and sends the same request again. send_backup_request handles the token and the
 * second attempt, while send_backup_transfer turns plain values into one HTTP exchange. The app is
 * held by reference across the waits, so it must outlive the task.
 */
#include "native/backup/backup_transfer.hpp"

#include "native/cloud/api_client.hpp"
#include "native/cloud/session.hpp"
#include "native/app/session_token.hpp"
#include "native/common/co_try.hpp"
#include "native/app/app_state.hpp"

namespace velmora {

Task<Result<http::Response>> send_backup_transfer(const App& app, std::string method, std::string path, std::string access_token,
                                                  std::string content_type, std::optional<std::string> body) {
    auto client = http::Client::create(api_client_options(app, app.config.backup.read_timeout));
    if (!client) co_return fail_text("http client");
    http::Request request;
    request.method = std::move(method);
    request.url = api_url(app, path);
    request.headers = {{"Authorization", "Bearer " + access_token}, {"content-type", std::move(content_type)}};
    request.body = std::move(body);
    auto sending = client->send_async(std::move(request));
    auto reply = co_await std::move(sending);
    if (!reply) co_return fail_text("the request could not be sent");
    co_return std::move(*reply);
}

Task<Result<http::Response>> send_backup_request(BackupRequest request) {
    const App& app = request.app;
    VELMORA_CO_TRY_NOW(token, session_access_token(*app.state));
    // The body is copied here because a 401 needs it again; the resend moves it.
    auto sending = send_backup_transfer(app, request.method, request.path, token, request.content_type, request.body);
    auto reply = co_await std::move(sending);
    // A failed send or a status other than 401 goes back unchanged, without a refresh.
    if (!reply || reply->status() != 401) co_return reply;
    {
        http::Response refused = std::move(*reply);  // dropped unread
    }
    VELMORA_CO_TRY(fresh, renewed_access_token(app, token));
    auto resending =
        send_backup_transfer(app, request.method, request.path, fresh, request.content_type, std::move(request.body));
    co_return co_await std::move(resending);
}

}  // namespace velmora
