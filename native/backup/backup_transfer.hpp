#pragma once
// Every exchange of the backup commands with the service: the API base
// address plus the path, the session's bearer token, a content type of the
// caller's choice, an optional raw body, a new HTTP client per exchange (the
// resend too), and one session refresh with one resend after HTTP 401. The
// reply comes back whatever its status; judging it is the caller's work.
#include <optional>
#include <string>

#include "native/common/http_client.hpp"
#include "native/common/result.hpp"
#include "native/shell/app.hpp"

namespace velmora {

struct BackupRequest {
    const App& app;  // the shared state, the session and the built-in settings
    std::string method;  // "GET", "PUT" or "DELETE"
    std::string path;    // begins with "/", carries its own query
    std::string content_type;
    std::optional<std::string> body;
};

// Errors: the session's texts ("not authenticated", ...), "http client",
// "the request could not be sent", the refresh's texts, "session expired".
Result<http::Response> send_backup_request(const BackupRequest& request);

// One exchange with its own client.
Result<http::Response> send_backup_transfer(const App& app, const std::string& method, const std::string& path,
                                            const std::string& access_token, const std::string& content_type,
                                            const std::optional<std::string>& body);

}  // namespace velmora
