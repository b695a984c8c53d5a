#pragma once
// The envelope of one page call as both hosts receive it, as text:
// {"cmd": NAME, "args": {...}}.
#include <string>
#include <string_view>

#include "native/common/json.hpp"
#include "native/common/result.hpp"

namespace velmora {

struct PageCall {
    std::string cmd;
    json args;  // an empty object when the page sent none
};

// Its nesting is measured on the text before the JSON library parses or
// copies any of it: copying, comparing and writing a value recurse once per
// level, and a call a few hundred kilobytes deep would end the host on a
// stack overflow.
Result<PageCall> read_page_call(std::string_view text);

}  // namespace velmora
