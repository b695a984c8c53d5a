#include "native/platform/shared_library.hpp"

#include <dlfcn.h>

namespace velmora::platform {

Result<void> load_library(const std::string& file_name) {
    // Never closed: what it defines may be called until the process ends.
    if (!::dlopen(file_name.c_str(), RTLD_LAZY | RTLD_GLOBAL)) {
        const char* why = ::dlerror();
        return fail_text(why ? why : "unknown error");
    }
    return {};
}

void* find_symbol(const char* name) { return ::dlsym(RTLD_DEFAULT, name); }

}  // namespace velmora::platform
