#pragma once
#include <string>

namespace velmora::http {

// A 2xx status: the service took the request.
inline bool is_success(long status) { return status >= 200 && status <= 299; }

// "404 Not Found"; "<unknown status code>" in place of a phrase the status
// does not have ("599 <unknown status code>").
std::string status_with_reason(long status);

}  // namespace velmora::http
