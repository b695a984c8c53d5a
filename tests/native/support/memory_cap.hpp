#pragma once
// Runs `work` in a forked child that may map at most `extra` bytes more than
// this process already has, so that a step which builds far more than it
// needs fails (std::bad_alloc ends the child) instead of passing slowly. True
// when the child ended normally and `work` returned true. Under the
// sanitizers, whose shadow memory no such cap leaves room for, `work` runs
// here without a cap.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <fstream>
#include <functional>

namespace velmora::testing {

#if defined(__SANITIZE_ADDRESS__)
#define VELMORA_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || __has_feature(thread_sanitizer)
#define VELMORA_TEST_SANITIZED 1
#endif
#endif

inline bool finishes_with_memory(std::size_t extra, const std::function<bool()>& work) {
#ifdef VELMORA_TEST_SANITIZED
    (void)extra;
    return work();
#else
    std::size_t pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    pid_t child = ::fork();
    if (child == 0) {
        rlimit cap{};
        cap.rlim_cur = cap.rlim_max = pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)) + extra;
        ::setrlimit(RLIMIT_AS, &cap);
        // Nothing may leave the child but its status: an exception caught by
        // the test framework would run the rest of the suite in it.
        bool passed = false;
        try {
            passed = work();
        } catch (...) {
        }
        ::_exit(passed ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
#endif
}

}  // namespace velmora::testing
