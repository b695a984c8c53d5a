/*
 * Reads a file name's extension as a view into the caller's own characters.
 */
#include "native/backup/text_rules.hpp"

#include <optional>

namespace velmora::backup_text {

std::optional<std::string_view> name_extension(std::string_view name) {
    if (name == "..") return std::nullopt;
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    // "a." gives an empty extension, not none.
    return name.substr(dot + 1);
}

}  // namespace velmora::backup_text
