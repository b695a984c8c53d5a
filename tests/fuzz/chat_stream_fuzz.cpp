// libFuzzer target over the chat stream's decoding of service bytes. The
// same body is fed once whole and once in pieces of any size (so characters
// and line ends fall across pieces), and both must give what a plain reading
// of the body gives: the events of its "data:" lines in order, each one fit
// to be sent to the page, and one verdict on the size limits that does not
// depend on how the bytes were cut.
//
// Input: a chunking seed byte, a repeat count (two bytes), then the body;
// the body is repeated so that the limits of 256 KiB and 1 MiB are reached.
#include <cstdint>
#include <string>
#include <vector>

#include "native/cloud/chat_stream.hpp"
#include "native/cloud/text_utf8.hpp"
#include "tests/fuzz/fuzz_support.hpp"

using namespace velmora;
using velmora::fuzz::require;

namespace {

struct Outcome {
    std::vector<std::string> events;  // as the page would receive them
    bool failed = false;
};

std::string for_page(const json& event) {
    // What a host does with every event before the page sees it.
    return json{{"event", event}, {"request_id", "fuzz-request"}}.dump(-1, ' ', false, json::error_handler_t::replace);
}

Outcome decode(const std::vector<std::string_view>& pieces) {
    Outcome out;
    ChatStreamDecoder decoder([&](json event) {
        require(event.is_object(), "an event is a JSON object");
        out.events.push_back(for_page(event));
    });
    for (auto piece : pieces) {
        if (!decoder.feed(piece)) {
            out.failed = true;
            return out;
        }
    }
    decoder.finish();
    return out;
}

// The body read as a whole: lines end at "\n"; a line longer than the limit
// on an unfinished line, or a body that reaches the budget, is refused.
Outcome reference(std::string_view body) {
    Outcome out;
    if (body.size() >= kChatBodyBudget) out.failed = true;
    std::size_t start = 0;
    while (start < body.size()) {
        std::size_t nl = body.find('\n', start);
        std::size_t end = nl == std::string_view::npos ? body.size() : nl;
        if (end - start > kChatPendingLimit) {
            out.failed = true;
            return out;
        }
        std::string text = decode_utf8_lossy(body.substr(start, end - start + (nl == std::string_view::npos ? 0 : 1)));
        if (auto event = parse_sse_line(text)) out.events.push_back(for_page(*event));
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    return out;
}

bool is_prefix(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
    if (part.size() > whole.size()) return false;
    for (std::size_t i = 0; i < part.size(); ++i)
        if (part[i] != whole[i]) return false;
    return true;
}

void check(const Outcome& got, const Outcome& want, const char* how) {
    require(got.failed == want.failed, "the size verdict does not depend on the chunking", how);
    if (want.failed) {
        require(is_prefix(got.events, want.events), "events before a refusal are the body's first events", how);
    } else {
        require(got.events == want.events, "every event of the body arrives once, in order", how);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    velmora::fuzz::Bytes in(data, size);
    const std::uint8_t seed = in.byte();
    const std::size_t repeat = 1 + in.u16() % 2048;
    std::string_view unit = in.rest();
    if (unit.empty()) return 0;
    std::string body;
    const std::size_t total = std::min<std::size_t>(unit.size() * repeat, kChatBodyBudget + 4096);
    body.reserve(total);
    while (body.size() < total) body.append(unit.substr(0, total - body.size()));

    const Outcome want = reference(body);
    check(decode({body}), want, "fed whole");
    velmora::fuzz::Chunker chunker(seed);
    // The HTTP client hands over at most about 80 KiB at a time.
    check(decode(chunker.cut(body, 80 * 1024)), want, "fed in pieces");
    return 0;
}
