#pragma once
#include <string>

namespace velmora::http {

// The public root certificates the program trusts (PEM), compiled in from the
// build machine's bundle so that a tampered or missing system store cannot
// change whom the program talks to.
const std::string& builtin_root_certificates();

}  // namespace velmora::http
