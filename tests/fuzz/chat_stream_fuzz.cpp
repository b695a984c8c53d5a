// libFuzzer target over the chat stream's decoding of service bytes. The
// same body is fed once whole and once in pieces of any size (so characters
// and line ends fall across pieces), and each must give what the stream's
// rules give for those pieces: the events of its "data:" lines in order, each
// one fit to be sent to the page, and the refusals of the size limits, which
// count a piece whole before it is split into lines.
//
// Input: a chunking seed byte, a repeat count (two bytes; used when its top
// bit is set), then the body, repeated so that the limits of 256 KiB and
// 1 MiB are reached.
#include <cstdint>
#include <string>
#include <vector>

#include "native/cloud/chat_stream.hpp"
#include "native/common/unicode_text.hpp"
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

// The body as the stream's rules read it, for one way of cutting it: lines
// end at "\n"; a piece that brings the body to the budget is refused, and so
// is a piece after which the unfinished text (what follows the last line
// feed before the piece, plus the piece itself, before it is split into
// lines) passes the pending limit; the events of the lines before the
// refused piece have been sent.
Outcome reference(std::string_view body, const std::vector<std::string_view>& pieces) {
    Outcome out;
    std::size_t at = 0;
    std::size_t line_start = 0;  // of the unfinished line before the piece
    for (auto piece : pieces) {
        const std::size_t end = at + piece.size();
        if (end >= kChatBodyBudget || end - line_start > kChatPendingLimit) {
            out.failed = true;
            break;
        }
        for (std::size_t nl = body.find('\n', at); nl != std::string_view::npos && nl < end; nl = body.find('\n', nl + 1)) {
            if (auto event = parse_sse_line(utf8_lossy(body.substr(line_start, nl + 1 - line_start))))
                out.events.push_back(for_page(*event));
            line_start = nl + 1;
        }
        at = end;
    }
    if (!out.failed && line_start < body.size())
        if (auto event = parse_sse_line(utf8_lossy(body.substr(line_start)))) out.events.push_back(for_page(*event));
    return out;
}

void check(const Outcome& got, const Outcome& want, const char* how) {
    require(got.failed == want.failed, "the size limits are applied as the stream's rules say", how);
    require(got.events == want.events, "every event of the body arrives once, in order", how);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    velmora::fuzz::Bytes in(data, size);
    const std::uint8_t seed = in.byte();
    // Most inputs are read once; a set top bit repeats the body, up to past
    // the budget.
    const std::uint16_t count = in.u16();
    const std::size_t repeat = (count & 0x8000) ? 1 + count % 2048 : 1;
    std::string_view unit = in.rest();
    if (unit.empty()) return 0;
    std::string body;
    const std::size_t total = std::min<std::size_t>(unit.size() * repeat, kChatBodyBudget + 4096);
    body.reserve(total);
    while (body.size() < total) body.append(unit.substr(0, total - body.size()));

    const std::vector<std::string_view> whole{body};
    check(decode(whole), reference(body, whole), "fed whole");
    velmora::fuzz::Chunker chunker(seed);
    // The HTTP client hands over at most about 80 KiB at a time.
    const auto pieces = chunker.cut(body, 80 * 1024);
    const Outcome cut = decode(pieces);
    check(cut, reference(body, pieces), "fed in pieces");
    // However the body is cut, what is read from it is the same: pieces that
    // end at each line end count only the lines themselves.
    std::vector<std::string_view> lines;
    for (std::size_t start = 0; start < body.size();) {
        std::size_t nl = std::min(body.find('\n', start), body.size() - 1);
        lines.push_back(std::string_view(body).substr(start, nl + 1 - start));
        start = nl + 1;
    }
    const Outcome plain = reference(body, lines);
    if (!cut.failed) require(!plain.failed && cut.events == plain.events, "a body read in pieces gives its own events");
    return 0;
}
