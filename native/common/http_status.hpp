#pragma once

namespace velmora::http {

// A 2xx status: the service took the request.
inline bool is_success(long status) { return status >= 200 && status <= 299; }

}  // namespace velmora::http
