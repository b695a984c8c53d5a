#pragma once
// Files as the tests read them back.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace velmora::testing {

// Every byte of the file; empty when it cannot be read.
inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace velmora::testing
