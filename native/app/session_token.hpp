#pragma once
// The access token of the signed-in session, for every caller of the
// service's API.
#include <string>

#include "native/common/result.hpp"

namespace velmora {

struct AppState;

// A copy of the access token; "not authenticated" without a session,
// "auth lock: {}" when the session record's lock is poisoned.
Result<std::string> session_access_token(AppState& state);

}  // namespace velmora
