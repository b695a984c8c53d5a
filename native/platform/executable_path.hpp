#pragma once
#include <filesystem>

#include "native/common/result.hpp"

namespace velmora::platform {

// The full path of the running program's executable; the error is the
// system's text.
Result<std::filesystem::path> current_executable();

}  // namespace velmora::platform
