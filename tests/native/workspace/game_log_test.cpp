/*
 * Checks how lines of a game log are sorted into events and how a polling reader hands them out.
 * Two tests call the parser and the classifier directly with single strings. The reader tests
 * append to a real file in a temporary folder and call pass() between the writes, so the order of
 * appends and passes is part of what they check. Items are flattened to short texts, which lets
 * one list comparison cover kind, stream, content and order.
 */
#include <gmock/gmock.h>

#include <fstream>

#include "native/workspace/game_log.hpp"
#include "tests/native/support/test_app.hpp"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// The temporary stream is closed at the end of the statement, so the bytes are in the file before
// the next pass() reads it. Binary mode keeps "\r\n" and split characters exactly as given.
void append(const fs::path& path, std::string_view bytes) { std::ofstream(path, std::ios::binary | std::ios::app) << bytes; }

// The items as short texts: "stdout:text", "exit:3".
std::vector<std::string> texts(const std::vector<GameLogItem>& items) {
    std::vector<std::string> out;
    for (const auto& item : items) {
        if (auto* log = std::get_if<GameLogEvent>(&item)) out.push_back(log->stream + ":" + log->line);
        else out.push_back("exit:" + std::to_string(std::get<GameExitedEvent>(item).status));
    }
    return out;
}

// Text that is not one whole number in the 32-bit range gives -1: 2147483647 is kept, while
// 2147483648 becomes -1. Blanks are dropped at the ends, Unicode ones included, but not in the
// middle, so "1 2" is refused.
TEST(GameLogLine, ExitStatus) {
    struct Case {
        const char* rest;
        int status;
    } cases[] = {
        {"3", 3},
        {" 3 ", 3},
        {"+7", 7},
        {"-2", -2},
        {"", -1},
        {"+", -1},
        {"-", -1},
        {"3x", -1},
        {"0x1", -1},
        {"2147483647", 2147483647},
        {"2147483648", -1},
        {"-2147483648", -2147483648LL},
        {"-2147483649", -1},
        {"1 2", -1},
        {"+-1", -1},
        {"\u00a05\u3000", 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rest);
        EXPECT_EQ(parse_exit_status(c.rest), c.status);
    }
}

// A prefix is cut off only with its trailing space, so "[stderr]tight" goes to stderr with its
// text whole. Leading "[stdout] " marks go first, repeats included, then "[stderr] "; that is why
// "[stdout] [stderr] both" loses both marks but "[stderr] [stdout] kept" loses one.
TEST(GameLogLine, StreamsAndPrefixes) {
    struct Case {
        const char* line;
        const char* expected;
    } cases[] = {
        {"[stdout] hello", "stdout:hello"},
        {"[stderr] oops", "stderr:oops"},
        {"[stderr]tight", "stderr:[stderr]tight"},
        {"[stdout] [stderr] both", "stdout:both"},
        {"[stderr] [stdout] kept", "stderr:[stdout] kept"},
        {"[stdout] [stdout] twice", "stdout:twice"},
        {"plain", "system:plain"},
        {"short", "system:short"},
        {"", "system:"},
        {"EXIT_CODE:3", "exit:3"},
        {"EXIT_CODE:EXIT_CODE: 4", "exit:4"},
        {"EXIT_CODE:", "exit:-1"},
        {"EXIT_CODE", "system:EXIT_CODE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(texts({classify_game_log_line(c.line)}), std::vector<std::string>{c.expected});
    }
}

TEST(GameLogReader, DeliversEachLineOnceInOrderAndStopsAtTheExitLine) {
    testing::TempDir dir;
    const auto log = dir.path() / "game-output.log";
    GameLogReader reader(log);
    EXPECT_TRUE(reader.pass().empty());  // no file yet
    EXPECT_EQ(reader.offset(), 0u);

    // "after" arrives in the same write as the exit line, yet must not be delivered; the blank
    // line before it still counts as an item.
    append(log, "[stdout] one\r\n[stderr] two\nplain\n\nEXIT_CODE:3\nafter\n");
    EXPECT_THAT(texts(reader.pass()), ::testing::ElementsAre("stdout:one", "stderr:two", "system:plain", "system:", "exit:3"));
    EXPECT_TRUE(reader.finished());
    append(log, "more\n");
    EXPECT_TRUE(reader.pass().empty());
}

TEST(GameLogReader, HoldsAPartialLineUntilItEndsOrTheFileStaysStill) {
    testing::TempDir dir;
    const auto log = dir.path() / "game-output.log";
    GameLogReader reader(log);

    append(log, "[stdout] first\n[stdout] hal");
    EXPECT_THAT(texts(reader.pass()), ::testing::ElementsAre("stdout:first"));
    append(log, "f done\n");
    EXPECT_THAT(texts(reader.pass()), ::testing::ElementsAre("stdout:half done"));

    // A line split inside a multi-byte character is whole once completed.
    append(log, "caf\xc3");
    EXPECT_TRUE(reader.pass().empty());
    append(log, "\xa9\n");
    EXPECT_THAT(texts(reader.pass()), ::testing::ElementsAre("system:caf\xc3\xa9"));

    // A piece that stays unterminated for a whole pass is taken as it is.
    append(log, "EXIT_CODE:9");
    // Nothing may be appended between these two passes, since the second must find the piece
    // unchanged to release it.
    EXPECT_TRUE(reader.pass().empty());
    EXPECT_THAT(texts(reader.pass()), ::testing::ElementsAre("exit:9"));
}

TEST(GameLogReader, ReplacesBadBytesAndRereadsAShrunkFile) {
    testing::TempDir dir;
    const auto log = dir.path() / "game-output.log";
    GameLogReader reader(log);
    append(log, "bad \xff byte\nsecond line\n");
    EXPECT_THAT(texts(reader.pass()), ::testing::ElementsAre("system:bad \xef\xbf\xbd byte", "system:second line"));

    // The file drops from 23 bytes to 4, below what was already read, so the reader has to start
    // again from the beginning.
    std::ofstream(log, std::ios::trunc) << "new\n";
    EXPECT_THAT(texts(reader.pass()), ::testing::ElementsAre("system:new"));
}

}  // namespace
}  // namespace velmora
