#pragma once
// ApiClient: how the back end calls the service's API with the session.
// Each call builds its own HTTP client (15 s connect timeout, the caller's
// read timeout, no limit on the whole exchange), sends the access token as a
// bearer token, and after an HTTP 401 refreshes the session once and resends
// once.
//
// Callers with their own request shapes (credits, backups) use the pieces:
// api_client_options, api_url, session_access_token, refresh_session.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "native/net/http_client.hpp"
#include "native/common/json.hpp"
#include "native/common/result.hpp"
#include "native/app/session_token.hpp"
#include "native/app/app.hpp"

namespace velmora {

// The client settings of one API call: the connect timeout, `read_timeout`
// (none: no idle limit), the built-in roots.
http::ClientOptions api_client_options(const App& app, std::optional<std::chrono::milliseconds> read_timeout);

// API base address + path, as plain concatenation (a query stays as it is).
std::string api_url(const App& app, std::string_view path);

// One POST of `body` as compact JSON with "Authorization: Bearer {token}";
// waits (holding no thread) for the reply's head. Any failure to get one is
// "the request could not be sent". `client` and `body` must outlive the call.
Task<Result<http::Response>> post_json_authorized(const App& app, const http::Client& client, std::string access_token,
                                                  std::string path, const json& body, Cancel cancel = nullptr);

// The POST with the session's token, one refresh and one resend after 401.
// Errors: "http client: {}", the texts of session_access_token and
// refresh_session, "session expired", "the request could not be sent". The
// reply can have any status; a 401 comes back only from the resend. A
// coroutine: every wait (the reply head, the refresh) holds no thread, and
// `cancel` ends each of them at once. `body` is read again for the resend:
// it must outlive the call.
Task<Result<http::Response>> send_authorized_request(const App& app, std::string path, const json& body,
                                                     std::chrono::milliseconds read_timeout, Cancel cancel = nullptr);

// The error text of a reply the caller judged a failure: the reply's
// trimmed "error" text when it has one, else a text by the status.
std::string api_error_message(http::Response reply);
// The same rule on a body already read (empty: none).
std::string api_error_message(long status, std::string_view body);
Task<std::string> api_error_message_async(http::Response reply);

}  // namespace velmora
