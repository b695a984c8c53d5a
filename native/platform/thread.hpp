#pragma once
// Threads the standard library cannot make: one of a given stack size.
#include <cstddef>
#include <functional>
#include <string>

#include "native/common/result.hpp"

namespace velmora::platform {

// Runs `body` on a new thread with a stack of `stack_bytes`, named `name`
// (at most 15 bytes), and waits for it to end. The error is the system's
// reason the thread could not start.
Result<void> run_on_thread_with_stack(std::size_t stack_bytes, const char* name, const std::function<void()>& body);

}  // namespace velmora::platform
