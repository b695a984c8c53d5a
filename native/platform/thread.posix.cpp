#include "native/platform/thread.hpp"

#include <pthread.h>

#include <cstring>

namespace velmora::platform {
namespace {

struct Job {
    const char* name;
    const std::function<void()>* body;
};

void* run_job(void* raw) {
    auto* job = static_cast<Job*>(raw);
    // Named from inside: named by its creator, it could run its whole job
    // under the program's name first.
    pthread_setname_np(pthread_self(), job->name);
    (*job->body)();
    return nullptr;
}

}  // namespace

Result<void> run_on_thread_with_stack(std::size_t stack_bytes, const char* name, const std::function<void()>& body) {
    Job job{name, &body};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    int rc = pthread_attr_setstacksize(&attr, stack_bytes);
    pthread_t thread{};
    if (rc == 0) rc = pthread_create(&thread, &attr, run_job, &job);
    pthread_attr_destroy(&attr);
    if (rc != 0) return fail_text(std::strerror(rc));
    pthread_join(thread, nullptr);
    return {};
}

}  // namespace velmora::platform
