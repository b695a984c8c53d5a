#pragma once
// Kills a writer where a crash hurts most: `write` runs in a forked child,
// which the atomic write's seam kills after the temporary file is written and
// before it is renamed. Returns whether the child died there.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "native/platform/atomic_file.hpp"

namespace velmora::testing {

inline bool killed_at_rename(const std::function<void()>& write) {
    pid_t child = ::fork();
    if (child == 0) {
        platform::AtomicWriteSeam::before_rename = [] { ::raise(SIGKILL); };
        // Nothing may leave the child but its status: an exception caught by
        // the test framework would run the rest of the suite in it.
        try {
            write();
        } catch (...) {
        }
        ::_exit(0);  // the seam was never reached
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return false;
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

}  // namespace velmora::testing
