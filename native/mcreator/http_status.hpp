#pragma once
#include <string>

namespace velmora {

// "404 Not Found"; "<unknown status code>" in place of a phrase the status
// does not have ("599 <unknown status code>").
std::string status_with_reason(long status);

}  // namespace velmora
