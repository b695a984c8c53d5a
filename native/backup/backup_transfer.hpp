#pragma once
// Every exchange of the backup commands with the service: the API base
// address plus the path, the session's bearer token, a content type of the
// caller's choice, an optional raw body, a new HTTP client per exchange (the
// resend too), and one session refresh with one resend after HTTP 401. The
// reply comes back whatever its status; judging it is the caller's work.
#include <optional>
#include <string>

#include "native/common/async.hpp"
#include "native/net/http_client.hpp"
#include "native/common/result.hpp"
#include "native/app/app.hpp"

namespace velmora {

struct BackupRequest {
    const App& app;      // the shared state, the session and the built-in settings
    std::string method;  // "GET", "PUT" or "DELETE"
    std::string path;    // begins with "/", carries its own query
    std::string content_type;
    std::optional<std::string> body;
};

// Errors: the session's texts ("not authenticated", ...), "http client",
// "the request could not be sent", the refresh's texts, "session expired".
// Coroutines: the exchanges and a refresh hold no thread while they wait.
Task<Result<http::Response>> send_backup_request(BackupRequest request);

// One exchange with its own client.
Task<Result<http::Response>> send_backup_transfer(const App& app, std::string method, std::string path, std::string access_token,
                                                  std::string content_type, std::optional<std::string> body);

}  // namespace velmora
