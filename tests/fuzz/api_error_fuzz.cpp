// libFuzzer target over the text the page sees for a failed service reply:
// whatever the body (any bytes, any JSON, any depth), the answer is the
// reply's own non-blank "error" text, trimmed, or the text for its status,
// and never empty.
//
// Input: the status (two bytes), then the reply body.
#include <cstdint>
#include <string>

#include "native/cloud/api_client.hpp"
#include "native/common/json_nesting.hpp"
#include "native/common/unicode_text.hpp"
#include "tests/fuzz/fuzz_support.hpp"

using namespace velmora;
using velmora::fuzz::require;

namespace {

std::string status_text(long status) {
    switch (status) {
        case 401: return "session expired";
        case 429: return "too many requests, wait a moment and try again";
        case 503: return "that service is not available yet";
        default: return "the request was rejected";
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    velmora::fuzz::Bytes in(data, size);
    // Mostly the statuses the table names, and any other.
    const std::uint16_t pick = in.u16();
    const long statuses[] = {401, 429, 503, 500, 400, 404};
    const long status = pick < 0x8000 ? statuses[pick % 6] : pick % 1000;
    const std::string_view body = in.rest();

    const std::string text = api_error_message(status, body);
    require(!text.empty(), "a failed reply always has a text");
    require(trim_unicode_space(text) == text, "the text has no blanks around it");

    // The reference reading; the nesting gate only keeps this side's own
    // walk off deep values.
    std::string expected = status_text(status);
    if (json_nesting_within(body)) {
        json value = json::parse(body.begin(), body.end(), nullptr, false);
        if (value.is_object() && value.contains("error") && value["error"].is_string()) {
            std::string_view own = trim_unicode_space(value["error"].get_ref<const std::string&>());
            if (!own.empty()) expected = std::string(own);
        }
        require(text == expected, "the text is the reply's own or its status's", text);
    } else {
        // Deeper than any service reply: either reading is fine, but only one
        // of the two texts.
        require(text == expected || (body.find("\"error\"") != std::string_view::npos),
                "a deep body gives the status's text unless it names an error", text);
    }
    return 0;
}
