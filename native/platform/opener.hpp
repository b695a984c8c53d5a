#pragma once
// Handing a web link or a folder to the user's default application: the
// browser for https links, the file manager for folders.
#include <functional>
#include <string>

#include "native/common/result.hpp"

namespace velmora::platform {

// `target` is a URL with a scheme, or a local path (absolute, or relative to
// the current folder). Returns once the handler has been started; the error is
// the system's text when no handler could be started.
Result<void> open_with_default_handler(const std::string& target);

// The same without waiting for the handler to start (starting one can wait
// on the session bus for a long time): returns at once, and `done` gets the
// outcome later, on the thread that runs GLib's default main context (the
// window's main thread). Called on that thread.
void open_with_default_handler_async(const std::string& target, std::function<void(Result<void>)> done);

}  // namespace velmora::platform
