/*
 * Turns a message text into a PageCall, checking nesting, then syntax, then shape, and reports
 * each refusal as an error text.
 */
#include "native/shell/page_envelope.hpp"

#include "native/common/json_nesting.hpp"

namespace velmora {

Result<PageCall> read_page_call(std::string_view text) {
    if (!json_nesting_within(text)) return fail_text("the call nests deeper than " + std::to_string(kMaxJsonNesting) + " levels");
    // The last argument turns parse exceptions off: text that is not JSON yields a discarded
    // value, refused below.
    json call = json::parse(text.begin(), text.end(), nullptr, false);
    if (call.is_discarded() || !call.is_object() || !call.contains("cmd") || !call["cmd"].is_string())
        return fail_text("the call must be {\"cmd\": NAME, \"args\": {...}}");
    PageCall out{std::move(call["cmd"].get_ref<std::string&>()), json::object()};
    // Moved out, not copied: the arguments are most of the call.
    if (auto args = call.find("args"); args != call.end()) out.args = std::move(*args);
    return out;
}

}  // namespace velmora
