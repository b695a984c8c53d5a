/*
 * Turns a growing log file into page events, one pass at a time. A pass reads from the stored
 * offset to the file's current end, cuts the bytes into lines and classifies each as output or as
 * the game's exit. The offset moves only past lines that were taken, so a held piece is read again
 * by the next pass. Once an exit line is seen, later passes return nothing.
 */
#include "native/workspace/game_log.hpp"

#include <cstdint>
#include <fstream>

#include "native/common/unicode_text.hpp"

namespace velmora {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kExitMarker = "EXIT_CODE:";

// Removes repeats too: "EXIT_CODE:EXIT_CODE:0" leaves "0".
std::string_view strip_all(std::string_view text, std::string_view prefix) {
    while (text.starts_with(prefix)) text.remove_prefix(prefix.size());
    return text;
}

}  // namespace

std::int32_t parse_exit_status(std::string_view rest) {
    rest = trim_unicode_space(rest);
    bool negative = false;
    if (rest.starts_with('+')) {
        rest.remove_prefix(1);
    } else if (rest.starts_with('-')) {
        negative = true;
        rest.remove_prefix(1);
    }
    if (rest.empty()) return -1;
    std::int64_t value = 0;
    for (char c : rest) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
        // Stops long digit runs before they overflow. 2147483648 itself must pass here, since with
        // a minus sign it is a valid status; without one the range check below turns it into -1.
        if (value > std::int64_t{1} << 31) return -1;
    }
    if (negative) value = -value;
    if (value > INT32_MAX || value < INT32_MIN) return -1;
    return static_cast<std::int32_t>(value);
}

GameLogItem classify_game_log_line(std::string_view line) {
    if (line.size() >= kExitMarker.size() && line.starts_with(kExitMarker))
        return GameExitedEvent{parse_exit_status(strip_all(line, kExitMarker))};
    std::string stream = "system";
    if (line.size() >= 8) {
        auto head = line.substr(0, 8);
        if (head == "[stderr]") stream = "stderr";
        else if (head == "[stdout]") stream = "stdout";
    }
    // The tag goes only with its trailing blank: "[stdout]x" is reported on stdout with its text
    // unchanged.
    std::string_view text = strip_all(strip_all(line, "[stdout] "), "[stderr] ");
    return GameLogEvent{std::move(stream), std::string(text)};
}

std::vector<GameLogItem> GameLogReader::pass() {
    std::vector<GameLogItem> items;
    if (finished_) return items;
    std::error_code ec;
    const std::uint64_t length = fs::file_size(path_, ec);
    if (ec) return items;  // not there (yet): same offset next time
    if (length < offset_) {
        // Emptied or replaced: the new content is read from its start.
        offset_ = 0;
        held_at_length_.reset();
    }
    if (length == offset_) return items;

    std::ifstream in(path_, std::ios::binary);
    if (!in) return items;
    in.seekg(static_cast<std::streamoff>(offset_));
    if (!in) return items;
    std::string bytes(length - offset_, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));  // shrunk while reading: take what is there

    std::size_t consumed = 0;
    auto take_line = [&](std::string_view raw) {
        items.push_back(classify_game_log_line(utf8_lossy(raw)));
        if (std::holds_alternative<GameExitedEvent>(items.back())) finished_ = true;
    };
    while (!finished_) {
        auto lf = bytes.find('\n', consumed);
        if (lf == std::string::npos) break;
        std::string_view raw(bytes.data() + consumed, lf - consumed);
        if (raw.ends_with('\r')) raw.remove_suffix(1);
        consumed = lf + 1;
        take_line(raw);
    }
    if (!finished_ && consumed < bytes.size()) {
        // Example: 10 bytes with the last line feed at index 6 leave the offset at 7 and hold 3
        // bytes. If the next pass still finds 10, they become a line; if it finds 12, all 5 are
        // looked at afresh.
        if (held_at_length_ == length) {
            // Nothing was added for a whole pass: the piece is all there is.
            take_line(std::string_view(bytes).substr(consumed));
            consumed = bytes.size();
            held_at_length_.reset();
        } else {
            held_at_length_ = length;
        }
    } else {
        held_at_length_.reset();
    }
    // Counted in raw file bytes, before invalid UTF-8 is replaced, so the offset still matches the
    // file.
    offset_ += consumed;
    return items;
}

}  // namespace velmora
