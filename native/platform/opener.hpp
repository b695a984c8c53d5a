#pragma once
// Handing a web link or a folder to the user's default application: the
// browser for https links, the file manager for folders.
#include <string>

#include "native/common/result.hpp"

namespace velmora::platform {

// `target` is a URL with a scheme, or a local path (absolute, or relative to
// the current folder). Returns once the handler has been started; the error is
// the system's text when no handler could be started.
Result<void> open_with_default_handler(const std::string& target);

}  // namespace velmora::platform
