// Validity, trimming and lossy decoding over the byte patterns that reach
// them from the network, the engine and the game's log: long ASCII runs,
// characters across the eight-byte steps, sequences cut short, and malformed
// bytes next to white space at either end.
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
        {"1234567\xC3\xA9 then more ASCII 12345678", true},  // a character across the step
        {"data: {\"text\":\"\xF0\x9F\x99\x82\"} and on and on", true},
        {"12345678\xFF", false},
        {"1234567\xC3", false},  // cut short at the end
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
        {"\xC2\xA0x\xE3\x80\x80", "x"},  // no-break space, ideographic space
        {"x\xC2\x85", "x"},              // next line
        {"\xE2\x80\x80\xE2\x80\x80", ""},
        {"x\xE2\x80", "x\xE2\x80"},  // a cut-off space is no space
        {"\xFF ", "\xFF"},
        {"x\x80 \xE2\x80\x80", "x\x80"},
        {"a\xC2\xA0\xA0", "a\xC2\xA0\xA0"},  // a stray continuation byte after a space
        {"x \xC2", "x \xC2"},
    };
    for (const auto& c : cases) EXPECT_EQ(trim_unicode_space(c.text), c.trimmed) << c.text;
}

// One U+FFFD for each maximal subpart of a well-formed sequence, as a
// browser's decoder reads the same bytes: a sequence cut short is one
// character lost, a byte that can start nothing is one each.
TEST(UnicodeText, LossyDecodingReplacesEachMaximalSubpartOnce) {
    const std::string r = "\xEF\xBF\xBD";
    struct Case {
        std::string bytes, text;
    } cases[] = {
        {"", ""},
        {"plain ASCII, \xC3\xA9, \xE2\x82\xAC and \xF0\x9F\x98\x80", "plain ASCII, \xC3\xA9, \xE2\x82\xAC and \xF0\x9F\x98\x80"},
        {"\xF0\x9F\x98", r},                 // a 4-byte sequence cut at the end
        {"\xF0\x9F\x98 tail", r + " tail"},  // ... and in the middle
        {"\xE2\x82", r},                     // a 3-byte sequence cut
        {"\xC3", r},
        {"\x80\xBF", r + r},                  // continuation bytes with no start
        {"\xC0\xAF", r + r},                  // overlong: C0 starts nothing
        {"\xE0\x80\x80", r + r + r},          // overlong 3-byte form
        {"\xED\xA0\x80", r + r + r},          // a surrogate
        {"\xF4\x90\x80\x80", r + r + r + r},  // past U+10FFFF
        {"\xF5\x80", r + r},
        {"\xFF"
         "a\xF0\x9F"
         "b",
         r + "a" + r + "b"},
        {"12345678\xF0\x9F\x98\x80\xF0\x9F", "12345678\xF0\x9F\x98\x80" + r},
    };
    for (const auto& c : cases) EXPECT_EQ(utf8_lossy(c.bytes), c.text) << c.bytes;
}

}  // namespace
}  // namespace velmora
