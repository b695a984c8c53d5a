// libFuzzer target over the reading of an engine's standard output: the
// bytes go through a real pipe in pieces of any size, and the stream ends
// wherever the input ends (an engine that exits mid-line). The reader must
// hand over exactly what a plain reading of the bytes gives: one parsed value
// per line, and on the first line that is not UTF-8, not JSON or nested past
// the limit one error and nothing after it. Each value then goes where an exchange takes it: the
// diagnostic line that shows it and the reply classification.
//
// Input: a chunking seed byte, a repeat count (two bytes; used when its top
// bit is set), then the bytes the engine writes (repeated, for long lines).
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "native/common/json_nesting.hpp"
#include "native/mcreator/engine_protocol.hpp"
#include "native/mcreator/response_channel.hpp"
#include "tests/fuzz/fuzz_support.hpp"

using namespace velmora;
using velmora::fuzz::require;

namespace {

constexpr std::size_t kMaxStream = 4u << 20;

// What the reader should send for these bytes.
std::vector<ChannelItem> reference(std::string_view bytes) {
    std::vector<ChannelItem> items;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t nl = bytes.find('\n', start);
        std::size_t end = nl == std::string_view::npos ? bytes.size() : nl;
        std::string_view line = bytes.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!is_valid_utf8(line)) {
            items.emplace_back(BridgeError::io("stream did not contain valid UTF-8"));
            return items;
        }
        if (!json_nesting_within(line)) {
            items.emplace_back(BridgeError::json(""));
            return items;
        }
        json value = json::parse(trim_unicode_space(line), nullptr, false);
        if (value.is_discarded()) {
            items.emplace_back(BridgeError::json(""));  // the library's text is not compared
            return items;
        }
        items.emplace_back(std::move(value));
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    return items;
}

// What an exchange does with a value it receives.
void take_as_reply(const json& value) {
    std::string shown = value.dump(-1, ' ', false, json::error_handler_t::replace);
    require(!shown.empty(), "a received value can be shown in a diagnostic line");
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
    auto channel = std::make_shared<ResponseChannel>();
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

    const auto want = reference(stream);
    require(got.size() == want.size(), "one item per line, up to the first bad one",
            std::to_string(got.size()) + " items, expected " + std::to_string(want.size()));
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (auto* value = std::get_if<json>(&want[i])) {
            auto* received = std::get_if<json>(&got[i]);
            require(received && *received == *value, "each line's value arrives unchanged and in order");
            take_as_reply(*received);
        } else {
            auto* error = std::get_if<BridgeError>(&got[i]);
            const auto& expected = std::get<BridgeError>(want[i]);
            require(error && error->kind == expected.kind, "a bad line ends the stream with its kind of error");
            require(i + 1 == got.size(), "nothing follows the reader's last word");
        }
    }
    return 0;
}
