// libFuzzer target over the reading of the game's log while the game writes
// it: the bytes land in the file in pieces of any size, with one pass of the
// reader after each piece, and two more once the game has gone quiet. Every
// line reaches the page once, in order, as UTF-8 (damaged bytes replaced),
// a piece left without its line end once nothing more comes, and nothing
// after the exit line.
//
// Input: a chunking seed byte, then the bytes the game writes.
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "native/common/unicode_text.hpp"
#include "native/workspace/game_log.hpp"
#include "tests/fuzz/fuzz_support.hpp"

using namespace velmora;
using velmora::fuzz::require;
namespace fs = std::filesystem;

namespace {

// The items a plain reading of the whole log gives.
std::vector<GameLogItem> reference(std::string_view bytes) {
    std::vector<GameLogItem> items;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t nl = bytes.find('\n', start);
        std::string_view line = bytes.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        if (nl != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        items.push_back(classify_game_log_line(utf8_lossy(line)));
        if (std::holds_alternative<GameExitedEvent>(items.back()) || nl == std::string_view::npos) break;
        start = nl + 1;
    }
    return items;
}

std::string describe(const GameLogItem& item) {
    if (auto* exited = std::get_if<GameExitedEvent>(&item)) return exited->to_json().dump();
    return std::get<GameLogEvent>(item).to_json().dump(-1, ' ', false, json::error_handler_t::strict);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    velmora::fuzz::Bytes in(data, size);
    velmora::fuzz::Chunker chunker(in.byte());
    const std::string_view bytes = in.rest();
    const fs::path log = velmora::fuzz::scratch() / "game-output.log";
    velmora::fuzz::write_file(log, "");

    GameLogReader reader(log);
    std::vector<GameLogItem> got;
    auto take = [&] {
        for (auto& item : reader.pass()) got.push_back(std::move(item));
    };
    for (std::string_view piece : chunker.cut(bytes, 512)) {
        std::ofstream(log, std::ios::binary | std::ios::app).write(piece.data(), static_cast<std::streamsize>(piece.size()));
        take();
    }
    take();
    take();

    const auto want = reference(bytes);
    require(got.size() == want.size(), "every line arrives once",
            std::to_string(got.size()) + " of " + std::to_string(want.size()));
    for (std::size_t i = 0; i < got.size(); ++i) {
        // Written as the page gets it: strict, so a line that is not UTF-8 fails here.
        require(describe(got[i]) == describe(want[i]), "the lines arrive in order, as written", describe(got[i]));
    }
    require(reader.finished() == (!want.empty() && std::holds_alternative<GameExitedEvent>(want.back())),
            "the reader ends at the exit line");
    return 0;
}
