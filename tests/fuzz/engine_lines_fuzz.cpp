// libFuzzer target over the reading of an engine's standard output: the
// bytes go through a real pipe in pieces of any size, and the stream ends
// wherever the input ends (an engine that exits mid-line). The reader must
// hand over exactly what a plain reading of the bytes gives: one parsed value
// per line, and on the first line that is too long, not UTF-8, not JSON or
// nested past the limit one error and nothing after it. Each value then goes
// where an exchange takes it: the reply classification. The line parse that
// keeps long strings out of the JSON library must agree with the library on
// every line, with a length from which a string counts as long that the
// input chooses.
//
// Input: a chunking seed byte, a repeat count (two bytes; used when its top
// bit is set), then the bytes the engine writes (repeated, for long lines).
// The seed also chooses the line cap (odd seeds: a short one) and the length
// of a long string.
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "native/common/json_nesting.hpp"
#include "native/mcreator/engine_line.hpp"
#include "native/mcreator/engine_protocol.hpp"
#include "native/app/response_channel.hpp"
#include "tests/fuzz/fuzz_support.hpp"

using namespace velmora;
using velmora::fuzz::require;

namespace {

constexpr std::size_t kMaxStream = 4u << 20;

// The line parse against the library's, on one line.
void same_as_library(std::string_view text, std::size_t long_string) {
    json plain = json::parse(text, nullptr, false);
    auto parsed = parse_engine_line(text, long_string);
    require(parsed.has_value() == !plain.is_discarded(), "the line parse fails exactly where the library does",
            parsed ? "accepted" : parsed.error());
    if (parsed) require(*parsed == plain, "the line parse gives the library's value");
}

// What the reader should send for these bytes.
std::vector<ChannelItem> reference(std::string_view bytes, std::size_t max_line, std::size_t long_string) {
    std::vector<ChannelItem> items;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t nl = bytes.find('\n', start);
        std::size_t end = nl == std::string_view::npos ? bytes.size() : nl;
        std::string_view line = bytes.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.size() > max_line) {
            items.emplace_back(BridgeError::protocol(""));
            return items;
        }
        if (!is_valid_utf8(line)) {
            items.emplace_back(BridgeError::io("stream did not contain valid UTF-8"));
            return items;
        }
        if (!json_nesting_within(line)) {
            items.emplace_back(BridgeError::json(""));
            return items;
        }
        same_as_library(trim_unicode_space(line), long_string);
        json value = json::parse(trim_unicode_space(line), nullptr, false);
        if (value.is_discarded()) {
            items.emplace_back(BridgeError::json(""));  // the library's text is not compared
            return items;
        }
        items.emplace_back(EngineLine{std::move(value), line.size()});
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    return items;
}

// What an exchange does with a value it receives.
void take_as_reply(const json& value) {
    for (bool progress : {false, true}) {
        auto reply = parse_response(value, progress);
        if (!reply) continue;
        if (reply->kind == BridgeReply::Kind::Error)
            require(value.is_object() && value.at("type") == "error", "only an error reply is taken as an error");
        if (reply->kind == BridgeReply::Kind::Result)
            require(value.at("type") == "result" && reply->data == value.at("data"), "a result carries its data");
        if (reply->kind == BridgeReply::Kind::Progress)
            require(progress && value.at("type") == "progress", "progress is taken only where it is accepted");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    velmora::fuzz::Bytes in(data, size);
    const std::uint8_t seed = in.byte();
    const std::uint16_t count = in.u16();
    const std::size_t repeat = (count & 0x8000) ? 1 + count % 1024 : 1;
    std::string_view unit = in.rest();
    std::string stream;
    const std::size_t total = std::min(unit.size() * repeat, kMaxStream);
    stream.reserve(total);
    while (stream.size() < total) stream.append(unit.substr(0, total - stream.size()));

    auto pipe = platform::make_pipe();
    require(pipe.has_value(), "harness: a pipe can be made");
    const std::size_t max_line = (seed & 1) ? 16 + seed * 97 : kMaxEngineLineBytes;
    auto channel = std::make_shared<ResponseChannel>(max_line);
    std::thread reader(stdout_reader, std::move(pipe->first), channel);
    std::thread writer([&, out = std::move(pipe->second)]() mutable {
        velmora::fuzz::Chunker chunker(seed);
        // Once the reader has given up, its end is closed and writes fail.
        for (auto piece : chunker.cut(stream, 64 * 1024))
            if (!out.write_all(piece)) break;
        out.close();
    });

    std::vector<ChannelItem> got;
    ChannelItem item;
    while (channel->receive_for(std::chrono::seconds(30), item) == ResponseChannel::Wait::Item) got.push_back(std::move(item));
    writer.join();
    reader.join();

    const auto want = reference(stream, max_line, 1 + seed % 32);
    require(got.size() == want.size(), "one item per line, up to the first bad one",
            std::to_string(got.size()) + " items, expected " + std::to_string(want.size()));
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (auto* line = std::get_if<EngineLine>(&want[i])) {
            auto* received = std::get_if<EngineLine>(&got[i]);
            require(received && received->value == line->value, "each line's value arrives unchanged and in order");
            require(received->bytes == line->bytes, "each line arrives with its length");
            take_as_reply(received->value);
        } else {
            auto* error = std::get_if<BridgeError>(&got[i]);
            const auto& expected = std::get<BridgeError>(want[i]);
            require(error && error->kind == expected.kind, "a bad line ends the stream with its kind of error");
            require(i + 1 == got.size(), "nothing follows the reader's last word");
        }
    }
    return 0;
}
