#pragma once
#include <string>
#include <string_view>

namespace velmora {

// Lower-cases A-Z only; every other byte stays as it is.
inline std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& ch : out)
        if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
    return out;
}

}  // namespace velmora
