#include <gmock/gmock.h>

#include "native/common/json_nesting.hpp"

namespace velmora {
namespace {

TEST(JsonNesting, CountsArraysAndObjectsButNotBracketsInStrings) {
    struct Case {
        std::string text;
        std::size_t limit;
        bool within;
    };
    const Case cases[] = {
        {"5", 0, true},
        {"[]", 0, false},
        {"[]", 1, true},
        {"{\"a\":[{\"b\":[]}]}", 4, true},
        {"{\"a\":[{\"b\":[]}]}", 3, false},
        {"[1],[2],[3]", 1, true},  // siblings do not add up
        {"[\"[[[[\", \"\\\"[[[\"]", 1, true},
        {"\"\\\\\"[[", 1, false},  // an escaped backslash ends the string before the brackets
        {"]]]][[", 1, false},      // stray closers give no credit
        {std::string(kMaxJsonNesting, '[') + std::string(kMaxJsonNesting, ']'), kMaxJsonNesting, true},
        {"{\"x\":" + std::string(kMaxJsonNesting, '[') + std::string(kMaxJsonNesting, ']') + "}", kMaxJsonNesting, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        EXPECT_EQ(json_nesting_within(c.text, c.limit), c.within);
    }
}

}  // namespace
}  // namespace velmora
