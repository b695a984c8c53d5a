#pragma once
// Reading the game log that the engine writes while a game runs: each pass
// reads what lies beyond the last complete line and turns it into page events.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "native/common/json.hpp"

namespace velmora {

// Payload of "game-log".
struct GameLogEvent {
    std::string stream;  // "stdout", "stderr" or "system"
    std::string line;
    json to_json() const { return {{"line", line}, {"stream", stream}}; }
};

// Payload of "game-exited" as the log reports it (the stop command adds
// `killed` to its own).
struct GameExitedEvent {
    std::int32_t status;
    json to_json() const { return {{"status", status}}; }
};

using GameLogItem = std::variant<GameLogEvent, GameExitedEvent>;

// The status of an exit line's rest: a signed 32-bit decimal with an optional
// sign, blanks around it ignored; -1 when it is anything else.
std::int32_t parse_exit_status(std::string_view rest);

// One whole line (without its line end) as the page sees it.
GameLogItem classify_game_log_line(std::string_view line);

// Follows one game's log file from offset 0. Only complete lines are taken;
// an unterminated last piece is held back until its line feed arrives, or
// taken as a line of its own once the file has stayed unchanged for a whole
// pass (a game that died mid-line). Bytes that are not UTF-8 are replaced,
// never dropped, and a read that cannot be done now is retried from the same
// offset, so every line is delivered once, in order.
class GameLogReader {
public:
    explicit GameLogReader(std::filesystem::path path) : path_(std::move(path)) {}

    // One pass over what is new; stops at (and includes) the exit marker.
    std::vector<GameLogItem> pass();
    bool finished() const { return finished_; }
    std::uint64_t offset() const { return offset_; }

private:
    std::filesystem::path path_;
    std::uint64_t offset_ = 0;
    // File length at the pass that held back an unterminated piece.
    std::optional<std::uint64_t> held_at_length_;
    bool finished_ = false;
};

}  // namespace velmora
