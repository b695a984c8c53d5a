/*
 * Asks the kernel for the program's path by reading the link /proc/self/exe, without throwing on
 * failure.
 */
#include "native/platform/executable_path.hpp"

#include <system_error>

namespace velmora::platform {

Result<std::filesystem::path> current_executable() {
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return fail_text(ec.message());
    return path;
}

}  // namespace velmora::platform
