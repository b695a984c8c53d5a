// Validity and trimming over the byte patterns that reach them from the
// network and the engine: long ASCII runs, characters across the eight-byte
// steps, and malformed bytes next to white space at either end.
#include <gmock/gmock.h>

#include "native/common/unicode_text.hpp"

namespace velmora {
namespace {

TEST(UnicodeText, ValidityOverAsciiRunsAndMalformedBytes) {
    struct Case {
        std::string text;
        bool valid;
    } cases[] = {
        {"", true},
        {"a plain ASCII line longer than eight bytes", true},
        {"1234567\xC3\xA9 then more ASCII 12345678", true},   // a character across the step
        {"data: {\"text\":\"\xF0\x9F\x99\x82\"} and on and on", true},
        {"12345678\xFF", false},
        {"1234567\xC3", false},                               // cut short at the end
        {"abc\xED\xA0\x80 surrogate in a long line", false},
        {"overlong \xC0\xAF slash", false},
        {std::string(64, 'x') + "\x80", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.text), c.valid) << c.text;
}

TEST(UnicodeText, TrimTakesWhiteSpaceCharactersOnlyAndKeepsMalformedBytes) {
    struct Case {
        std::string text, trimmed;
    } cases[] = {
        {"", ""},
        {" \t\r\n", ""},
        {"  a b  ", "a b"},
        {"\xC2\xA0x\xE3\x80\x80", "x"},                 // no-break space, ideographic space
        {"x\xC2\x85", "x"},                             // next line
        {"\xE2\x80\x80\xE2\x80\x80", ""},
        {"x\xE2\x80", "x\xE2\x80"},                     // a cut-off space is no space
        {"\xFF ", "\xFF"},
        {"x\x80 \xE2\x80\x80", "x\x80"},
        {"a\xC2\xA0\xA0", "a\xC2\xA0\xA0"},             // a stray continuation byte after a space
        {"x \xC2", "x \xC2"},
    };
    for (const auto& c : cases) EXPECT_EQ(trim_unicode_space(c.text), c.trimmed) << c.text;
}

}  // namespace
}  // namespace velmora
