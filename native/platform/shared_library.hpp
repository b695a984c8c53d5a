#pragma once
// Libraries loaded while the program runs, looked up as a link against them
// would be.
#include <string>

#include "native/common/result.hpp"

namespace velmora::platform {

// Loads the library of that file name for the rest of the run, its names
// global as a link would have made them. The error is the loader's own text.
Result<void> load_library(const std::string& file_name);

// The address `name` has as a linked program finds it: a definition in the
// program itself first, then the libraries loaded. Null when none has it.
void* find_symbol(const char* name);

}  // namespace velmora::platform
