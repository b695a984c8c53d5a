#pragma once
// Writing, copying or comparing a JSON value recurses once per level of
// nesting, so a few hundred kilobytes of brackets from outside would overflow
// a thread's stack: values deeper than this are refused where they come in.
#include <cstddef>
#include <string_view>

namespace velmora {

inline constexpr std::size_t kMaxJsonNesting = 512;

// Whether the arrays and objects of the JSON text `text` nest at most `limit`
// deep (brackets inside strings do not count). Linear, and reads no further
// than it must.
bool json_nesting_within(std::string_view text, std::size_t limit = kMaxJsonNesting);

}  // namespace velmora
