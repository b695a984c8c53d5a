// The protocol's pure parts: reply classification, timeouts, texts, line
// splitting and the log cut; and the output reader over a real pipe.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "native/mcreator/engine_line.hpp"
#include "native/mcreator/engine_protocol.hpp"
#include "native/app/response_channel.hpp"
#include "tests/native/support/memory_cap.hpp"

namespace velmora {
namespace {

// The second argument says whether the caller wants progress. With false, a progress message comes
// back as Ignored even when it has no "data"; with true, the same message is an error, because
// "data" must be present.
TEST(ParseResponse, ClassifiesByType) {
    auto result = parse_response(json::parse(R"({"type":"result","data":{"a":1},"extra":true})"), false);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->kind, BridgeReply::Kind::Result);
    EXPECT_EQ(result->data, json::parse(R"({"a":1})"));
    auto error = parse_response(json::parse(R"({"type":"error","message":"no such element"})"), true);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, BridgeReply::Kind::Error);
    EXPECT_EQ(error->message, "no such element");
    auto ignored = parse_response(json::parse(R"({"type":"progress"})"), false);
    ASSERT_TRUE(ignored);
    EXPECT_EQ(ignored->kind, BridgeReply::Kind::Ignored);
    // A null "data" counts as present, so this reply is accepted and carries null. Only an absent
    // member is refused, as the last progress case below shows.
    auto progress = parse_response(json::parse(R"({"type":"progress","data":null})"), true);
    ASSERT_TRUE(progress);
    EXPECT_EQ(progress->kind, BridgeReply::Kind::Progress);
    EXPECT_TRUE(progress->data.is_null());
    // Member names match exactly.
    EXPECT_EQ(parse_response(json::parse(R"({"Type":"result","data":1})"), false).error().detail,
              "response type must be a string");
    // Type names match by case as well, and the refused name is quoted in the error text.
    EXPECT_EQ(parse_response(json::parse(R"({"type":"Result","data":1})"), false).error().detail,
              "unexpected response type: Result");
    EXPECT_EQ(parse_response(json::parse(R"({"type":"progress"})"), true).error().detail, "progress response is missing data");
    // A value that is not an object has no "type" to read; it must come back as a Protocol error
    // rather than an exception out of the JSON library.
    EXPECT_EQ(parse_response(json::parse("null"), true).error().kind, BridgeError::Kind::Protocol);
}

// Three groups of names have their own limits, and whatever matches none of them falls to 30
// seconds. "Run_Game" and "list_projects " with its trailing space are close misses that must take
// the fallback, not the limit of the name they resemble.
TEST(CommandTimeouts, ExactNamesOnly) {
    for (const char* cmd : {"run_game", "ensure_target", "create_project", "create_element", "update_element"})
        EXPECT_EQ(command_timeout_secs(cmd), 5400) << cmd;
    EXPECT_EQ(command_timeout_secs("compile_project"), 900);
    for (const char* cmd : {"list_projects", "list_elements", "list_textures", "list_sounds", "list_models", "list_generators"})
        EXPECT_EQ(command_timeout_secs(cmd), 120) << cmd;
    for (const char* cmd : {"ping", "get_element", "delete_texture", "read_resource_file", "Run_Game", "list_projects "})
        EXPECT_EQ(command_timeout_secs(cmd), 30) << cmd;
    // command_timeout takes its limit from the timings passed in, so changing listing_reply alone
    // to 7 ms must show up for a listing command, while untouched timings give "ping" the usual 30
    // seconds.
    BridgeTimings timings;
    timings.listing_reply = std::chrono::milliseconds(7);
    EXPECT_EQ(command_timeout("list_models", timings), std::chrono::milliseconds(7));
    EXPECT_EQ(command_timeout("ping", BridgeTimings{}), std::chrono::seconds(30));
}

TEST(BridgeErrorTexts, EachVariantFillsItsPlaceholder) {
    EXPECT_EQ(display_bridge_error(BridgeError::spawn_failed("x")), "spawn failed: x");
    EXPECT_EQ(display_bridge_error(BridgeError::no_pipes()), "failed to obtain child std pipes");
    EXPECT_EQ(display_bridge_error(BridgeError::classpath("x")), "classpath error: x");
    EXPECT_EQ(display_bridge_error(BridgeError::io("Broken pipe")), "io error: Broken pipe");
    EXPECT_EQ(display_bridge_error(BridgeError::json("x")), "json error: x");
    EXPECT_EQ(display_bridge_error(BridgeError::timeout()),
              "backend command timed out; the connection was reset because completion is unknown");
    // The backend's message is inserted untrimmed: of the three spaces after the colon, one
    // belongs to the prefix and two to the message.
    EXPECT_EQ(display_bridge_error(BridgeError::backend("  exact: text  ")), "backend error:   exact: text  ");
    EXPECT_EQ(display_bridge_error(BridgeError::protocol("x")), "protocol error: x");
    EXPECT_EQ(display_bridge_error(BridgeError::java_exited("stdout closed")), "java exited: stdout closed");
}

TEST(ExitStatusText, DecimalOrHexForCrashCodes) {
    EXPECT_EQ(exit_code_text(1), "exit code: 1");
    EXPECT_EQ(exit_code_text(0), "exit code: 0");
    // 3221225477 is 0xc0000005, printed in hex without padding or capitals. It is larger than a
    // signed 32-bit integer can hold, so the code has to travel in a wider type.
    EXPECT_EQ(exit_code_text(3221225477LL), "exit code: 0xc0000005");
    // When signaled is set, the code is a signal number and the text changes its prefix to match.
    EXPECT_EQ(exit_status_text({.signaled = true, .code = 9}), "signal: 9");
}

// The splitter carries an unfinished line from one feed to the next. After the first feed "a" is
// complete and "b" is held; the second feed completes it as "bc", then gives an empty line and
// "\r", and holds "last".
TEST(LineSplitter, LinesEndAtLineFeedsWithOneCarriageReturnDropped) {
    LineSplitter lines;
    lines.feed("a\r\nb");
    EXPECT_EQ(*lines.next_line(), "a");
    // No line means "feed more", not "end of input": the held "b" must not be given out until its
    // line feed arrives.
    EXPECT_FALSE(lines.next_line());
    lines.feed("c\n\n\r\r\nlast");
    EXPECT_EQ(*lines.next_line(), "bc");
    EXPECT_EQ(*lines.next_line(), "");
    // The input here was "\r\r\n". Only the carriage return next to the line feed belongs to the
    // line end, so the other one stays as content.
    EXPECT_EQ(*lines.next_line(), "\r");
    EXPECT_FALSE(lines.next_line());
    // finish hands over the tail that never got a line feed, and does so once; a second call finds
    // nothing left.
    EXPECT_EQ(*lines.finish(), "last");
    EXPECT_FALSE(lines.finish());
}

TEST(StdoutReader, RefusesALineNestedTooDeepAndReadsNoFurther) {
    auto pipe = platform::make_pipe();
    ASSERT_TRUE(pipe);
    auto channel = std::make_shared<ResponseChannel>();
    // The reader has to be running before the write. The text is over 200,000 bytes, more than a
    // Linux pipe buffers by default, so writing first with nobody reading would block for good.
    std::thread reader(stdout_reader, std::move(pipe->first), channel);
    // Brackets balance, so this is well-formed JSON; its depth of 100000 is the one reason to
    // refuse it.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    ASSERT_TRUE(pipe->second.write_all("{\"type\":\"result\",\"data\":1}\n" + deep + "\n{\"type\":\"ready\"}\n"));
    pipe->second.close();
    std::vector<ChannelItem> items;
    ChannelItem item;
    while (channel->receive_for(std::chrono::seconds(10), item) == ResponseChannel::Wait::Item) items.push_back(std::move(item));
    reader.join();
    // One item for the result line and one for the refusal. Had the reader gone on to the "ready"
    // line, there would be a third.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(std::get<EngineLine>(items[0]).value.at("data"), 1);
    EXPECT_EQ(std::get<BridgeError>(items[1]).kind, BridgeError::Kind::Json);
}

// A line past the cap is refused as soon as the reader has that much of it,
// whether or not its end ever comes; a line at the cap is taken.
TEST(StdoutReader, RefusesALineLongerThanTheCapWithoutWaitingForItsEnd) {
    auto pipe = platform::make_pipe();
    ASSERT_TRUE(pipe);
    // The channel's argument sets the line cap to 1000 bytes, and stdout_reader applies it.
    auto channel = std::make_shared<ResponseChannel>(1000);
    std::thread reader(stdout_reader, std::move(pipe->first), channel);
    // Two opening characters, 996 letters and two closing ones make exactly 1000 bytes. The "\r\n"
    // sent after it does not count towards the cap, as the byte count checked below shows.
    const std::string at_cap = "[\"" + std::string(996, 'a') + "\"]";
    ASSERT_TRUE(pipe->second.write_all(at_cap + "\r\n" + std::string(5000, 'x')));
    std::vector<ChannelItem> items;
    ChannelItem item;
    // The loop stops at two items while the write end is still open. Closing the pipe earlier
    // would let the end of input finish the long line, and the test could no longer tell that the
    // cap alone refused it.
    while (items.size() < 2 && channel->receive_for(std::chrono::seconds(10), item) == ResponseChannel::Wait::Item)
        items.push_back(std::move(item));
    pipe->second.close();
    reader.join();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(std::get<EngineLine>(items[0]).bytes, 1000u);
    ASSERT_TRUE(std::holds_alternative<BridgeError>(items[1]));
    EXPECT_EQ(display_bridge_error(std::get<BridgeError>(items[1])),
              "protocol error: the engine sent a line longer than 1000 bytes");
}

// The line parse that takes long strings out of the JSON library gives the
// library's value, or fails where it fails, with every string counted as
// long (a threshold of one byte) and at the default.
TEST(EngineLineParse, AgreesWithTheLibraryOnEveryShape) {
    // The first seven lines are JSON: strings as member values, array items, a key and the whole
    // document, with escapes, a surrogate pair, an empty string and a trailing space among them. A
    // parser that lifts strings out has to put each back in its own place.
    const std::vector<std::string> lines = {
        R"({"type":"result","data":{"data":"aGVsbG8=","mime":"image/png","size":5}})",
        R"({"type":"error","message":"quote \" backslash \\ slash \/ controls \b\f\n\r\t"})",
        R"(["\u00e9\u20ac\ud83d\ude00", "café", "", "a"])",
        R"({"a":{"b":["x",{"c":"y"}],"d":"z"},"e":"w"})",
        R"("just a string")",
        R"({"key that is long enough":"v"})",
        R"({"type":"result","data":null} )",
        // Not JSON: each must fail as the library fails.
        R"({"a":"\x"})",
        R"({"a":"\u12"})",
        R"({"a":"\ud800"})",
        R"({"a":"\udc00x"})",
        R"({"a":"\ud800\u0041"})",
        "{\"a\":\"tab\there\"}",
        R"({"a":"unterminated)",
        R"({"a":"b"} trailing)",
        R"({"a" "b"})",
        R"(["a",])",
        R"({"a":"b\")",
        R"(1"a")",
    };
    // A threshold of three mixes both ways within one line: "x" stays with the library while
    // "aGVsbG8=" is taken out.
    for (const auto& line : lines)
        for (std::size_t threshold : {std::size_t{1}, std::size_t{3}, kLongEngineStringBytes}) {
            // With no callback and exceptions turned off, the library marks bad input as a
            // discarded value instead of throwing, so is_discarded tells whether it failed.
            json plain = json::parse(line, nullptr, false);
            auto parsed = parse_engine_line(line, threshold);
            ASSERT_EQ(parsed.has_value(), !plain.is_discarded()) << line << " at " << threshold;
            if (parsed) {
                EXPECT_EQ(*parsed, plain) << line << " at " << threshold;
            }
        }
}

TEST(EngineLineParse, AReplyCarryingAFileKeepsItsBytes) {
    std::string data(3u << 20, 'Q');
    // One differing byte in an otherwise uniform text makes a shifted or overwritten copy show up
    // in the comparison.
    data[100] = '+';
    // "mime" and "type" follow the 3 MiB string, so the parse must also pick up correctly after a
    // string it took out.
    const std::string line = R"({"data":{"data":")" + data + R"(","mime":"audio/ogg"},"type":"result"})";
    auto parsed = parse_engine_line(line);
    ASSERT_TRUE(parsed) << parsed.error();
    // get_ref compares the stored string in place, without making another copy of 3 MiB.
    EXPECT_EQ((*parsed)["data"]["data"].get_ref<const std::string&>(), data);
    EXPECT_EQ((*parsed)["data"]["mime"], "audio/ogg");
}

// A resource read of a large file is one line of tens of megabytes. Its
// value keeps the file's text once: the child may map only a little more
// than the text, where reading it through the library's own parser holds its
// token buffer, grown by doubling, beside the finished string.
TEST(EngineLineParse, AReplyOfTensOfMegabytesIsHeldOnce) {
    // The text is 48 MiB and the allowance 64 MiB. Two copies would need at least 96 MiB, so a
    // parse that holds the text twice cannot finish. Both strings are built before the measured
    // call, which leaves the parse as its main use of memory.
    const std::string data(48u << 20, 'Q');
    const std::string line = R"({"data":{"data":")" + data + R"(","mime":"audio/ogg"},"type":"result"})";
    EXPECT_TRUE(testing::finishes_with_memory(data.size() + (16u << 20), [&] {
        auto parsed = parse_engine_line(line);
        return parsed && (*parsed)["data"]["data"].get_ref<const std::string&>().size() == data.size();
    }));
}

// The limit counts bytes, not characters. Cutting at 120 would keep the first byte of the two-byte
// character and lose the second, so the cut moves back to 119; plain ASCII is cut at exactly 120,
// and shorter text is returned whole.
TEST(LogCut, NeverSplitsACharacter) {
    std::string text(119, 'a');
    text += "\xc3\xa9tail";  // "é" occupies bytes 119 and 120
    EXPECT_EQ(cut_utf8(text, 120), std::string(119, 'a'));
    EXPECT_EQ(cut_utf8("short", 120), "short");
    std::string ascii(130, 'b');
    EXPECT_EQ(cut_utf8(ascii, 120).size(), 120u);
}

}  // namespace
}  // namespace velmora
