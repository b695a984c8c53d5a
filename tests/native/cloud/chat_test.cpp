/*
 * Checks an AI chat turn from its parts up to the whole: building the request body, splitting the
 * streamed reply into events, and running turns against the fixture's service. A turn runs on its
 * own thread while the test polls the service's counters or the recorded host events to learn how
 * far it has come, then cancels it through the command a page would use. The registry in the app
 * state links the two sides, holding running ids and cancel marks. Timeouts are set far beyond the
 * asserted bounds, so a prompt end can be credited to the cancel.
 */
#include <curl/curl.h>
#include <dlfcn.h>
#include <gmock/gmock.h>

#include <functional>
#include <future>
#include <iostream>
#include <thread>

#include "native/cloud/chat_request.hpp"
#include "native/cloud/chat_stream.hpp"
#include "native/common/json_nesting.hpp"
#include "tests/native/cloud/cloud_fixture.hpp"
#include "tests/native/support/finishes_within.hpp"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using testing::CloudFixture;

// Set on a thread that is to lose every race to the I/O thread: each time it
// has handed that thread a job, it waits long enough for the job to run and
// for whatever the job woke to finish.
thread_local bool slow_after_each_io_job = false;

}  // namespace
}  // namespace velmora

// Every job handed to the I/O thread ends with this wake-up call.
extern "C" CURLMcode curl_multi_wakeup(CURLM* multi) {
    using Wakeup = CURLMcode (*)(CURLM*);
    // This definition takes the place of libcurl's for the test binary, and RTLD_NEXT finds the
    // next one in the search order, the real function. The static keeps the lookup to a single
    // run, even when several threads arrive together.
    static const auto real = reinterpret_cast<Wakeup>(::dlsym(RTLD_NEXT, "curl_multi_wakeup"));
    CURLMcode rc = real(multi);
    // The sleep follows the real wake-up, so the I/O thread is already free to run while the
    // caller is held back. Sleeping first would delay the job as well and lose the intended order.
    if (velmora::slow_after_each_io_job) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return rc;
}

namespace velmora {
namespace {

// The extra brace level matters: it makes "parts" an array holding one object. With one level
// fewer it would become a plain object.
json user_text(const std::string& text) { return {{"role", "user"}, {"parts", {{{"text", text}}}}}; }

TEST(ChatRequest, ChecksInOrderAndBuildsTheBody) {
    const std::string e8000(8000, 'e'), e8001(8001, 'e');
    std::string wide;
    // 3000 euro signs are well under 8000 characters but make 9000 bytes, so the refusal shows
    // that the text limit counts bytes.
    for (int i = 0; i < 3000; ++i) wide += "\xE2\x82\xAC";  // 9000 bytes
    json forty = json::array(), fortyone = json::array();
    for (int i = 0; i < 40; ++i) forty.push_back(user_text("x"));
    fortyone = forty;
    fortyone.push_back(user_text("x"));
    json total_ok = json::array(), total_over = json::array();
    // Six texts of 8000 bytes add up to 48000, the largest accepted total; the one-byte message
    // added next makes 48001.
    for (int i = 0; i < 6; ++i) total_ok.push_back(user_text(e8000));
    total_over = total_ok;
    total_over.push_back(user_text("y"));
    // The total already passes its limit at the seventh message, yet the eighth one's bad role is
    // what must be reported. Message checks therefore finish before the total is judged.
    json later_bad = total_over;
    later_bad.push_back({{"role", "bot"}, {"parts", {{{"text", "z"}}}}});
    // The bulk sits in a functionResponse, which the text limits do not count, so only the check
    // on the size of the whole request can refuse it.
    json big_response =
        json::array({{{"role", "user"}, {"parts", {{{"functionResponse", {{"blob", std::string(140000, 'r')}}}}}}}});

    struct Case {
        const char* label;
        json messages;
        std::optional<json> project, settings;
        std::optional<std::string> mode;
        const char* error;
    };
    // An input with several faults pins the order of the checks: the "fifth member" part has both
    // a numeric text and an unsupported member, and the member name is reported first. An empty
    // part object is accepted, as is a thoughtSignature beside a text. A null error marks a
    // conversation that must be accepted.
    const Case cases[] = {
        {"object", json::object(), {}, {}, {}, "the conversation must be a list of messages"},
        {"null", nullptr, {}, {}, {}, "the conversation must be a list of messages"},
        {"empty", json::array(), {}, {}, {}, "the conversation is empty"},
        {"40", forty, {}, {}, {}, nullptr},
        {"41", fortyone, {}, {}, {}, "the conversation is too long"},
        {"not object", json::array({1}), {}, {}, {}, "invalid message"},
        {"no role", json::array({{{"parts", {{{"text", "a"}}}}}}), {}, {}, {}, "every message needs a role"},
        {"role case", json::array({{{"role", "User"}, {"parts", {{{"text", "a"}}}}}}), {}, {}, {}, "invalid message role"},
        {"no parts", json::array({{{"role", "user"}}}), {}, {}, {}, "every message needs parts"},
        {"zero parts", json::array({{{"role", "user"}, {"parts", json::array()}}}), {}, {}, {}, "invalid message parts"},
        {"part not object", json::array({{{"role", "user"}, {"parts", {1}}}}), {}, {}, {}, "invalid message part"},
        {"fifth member",
         json::array({{{"role", "user"}, {"parts", {{{"text", 5}, {"inlineData", 1}}}}}}),
         {},
         {},
         {},
         "unsupported message part"},
        {"text number", json::array({{{"role", "user"}, {"parts", {{{"text", 5}}}}}}), {}, {}, {}, "invalid message text"},
        {"text empty", json::array({user_text("")}), {}, {}, {}, "message text is out of range"},
        {"text 8000", json::array({user_text(e8000)}), {}, {}, {}, nullptr},
        {"text 8001", json::array({user_text(e8001)}), {}, {}, {}, "message text is out of range"},
        {"text 9000 bytes", json::array({user_text(wide)}), {}, {}, {}, "message text is out of range"},
        {"empty part, signature",
         json::array({{{"role", "model"}, {"parts", {json::object(), {{"text", "t"}, {"thoughtSignature", "s"}}}}}}),
         {},
         {},
         {},
         nullptr},
        {"48000", total_ok, {}, {}, {}, nullptr},
        {"48001", total_over, {}, {}, {}, "the conversation is too long"},
        {"later bad message first", later_bad, {}, {}, {}, "invalid message role"},
        {"project array", json::array({user_text("a")}), json::array(), {}, {}, "invalid project context"},
        {"settings string", json::array({user_text("a")}), {}, json("x"), {}, "invalid settings"},
        {"settings extra",
         json::array({user_text("a")}),
         {},
         json{{"reply_style", "normal"}, {"temperature", 1}},
         {},
         "invalid settings"},
        {"style null", json::array({user_text("a")}), {}, json{{"reply_style", nullptr}}, {}, "invalid reply style"},
        {"style other", json::array({user_text("a")}), {}, json{{"reply_style", "long"}}, {}, "invalid reply style"},
        {"mode empty", json::array({user_text("a")}), {}, {}, "", "invalid request mode"},
        {"too large", big_response, {}, {}, {}, "the conversation is too large"},
    };
    for (const auto& c : cases) {
        auto got = build_chat_request(c.messages, c.project, c.settings, c.mode);
        if (c.error) {
            ASSERT_FALSE(got) << c.label;
            EXPECT_EQ(got.error(), c.error) << c.label;
        } else {
            EXPECT_TRUE(got) << c.label << ": " << got.error();
        }
    }
    // Members of a message that are not checked, like this id, must pass through to the body
    // unchanged.
    json extra_member = json::array({{{"role", "user"}, {"parts", {{{"text", "a"}}}}, {"id", 7}}});
    auto body = build_chat_request(extra_member, json{{"name", "mod"}}, json::object(), "homepage_full_mod");
    ASSERT_TRUE(body);
    EXPECT_EQ(
        body->dump(),
        R"({"messages":[{"id":7,"parts":[{"text":"a"}],"role":"user"}],"project":{"name":"mod"},"request_mode":"homepage_full_mod","settings":{}})");
    // An absent project or mode leaves its key out of the body instead of writing null, whereas
    // the empty settings object above is kept as {}.
    body = build_chat_request(extra_member, std::nullopt, json{{"reply_style", "brief"}}, std::nullopt);
    EXPECT_EQ(body->dump(), R"({"messages":[{"id":7,"parts":[{"text":"a"}],"role":"user"}],"settings":{"reply_style":"brief"}})");
}

TEST(ChatStream, ParsesDataLinesOnly) {
    struct Case {
        std::string line;
        const char* event;  // nullptr: none
    };
    // The space after the colon is optional and surrounding whitespace is dropped, but the prefix
    // is case sensitive. What follows must be one complete JSON object: a number, an array,
    // trailing text or the [DONE] marker gives no event and no error. Expected texts have sorted
    // keys because the parsed value is dumped again.
    const Case cases[] = {
        {"data: {\"type\":\"text\",\"text\":\"hi\"}\n", R"({"text":"hi","type":"text"})"},
        {"data:{\"a\":1}", R"({"a":1})"},
        {"data: {\"a\":1}\r\n", R"({"a":1})"},
        {"  data: {\"z\":1,\"a\":2}  \n", R"({"a":2,"z":1})"},
        {"data: [DONE]\n", nullptr},
        {"data:\n", nullptr},
        {"data: 5\n", nullptr},
        {"data: [1,2]\n", nullptr},
        {"data: {\"a\":1} trailing\n", nullptr},
        {"data: {broken\n", nullptr},
        {"event: message\n", nullptr},
        {": comment\n", nullptr},
        {"Data: {\"a\":1}\n", nullptr},
        {"data", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        auto got = parse_sse_line(c.line);
        if (c.event) {
            ASSERT_TRUE(got) << c.line;
            EXPECT_EQ(got->dump(), c.event);
        } else {
            EXPECT_FALSE(got) << c.line;
        }
    }
}

TEST(ChatStream, DecoderSplitsBytesAtLineEnds) {
    std::vector<std::string> texts;
    ChatStreamDecoder decoder([&](json e) { texts.push_back(e["t"]); });
    // "ü" split between two chunks, a line feed split from its line, a
    // last line without a line feed.
    for (std::string_view piece : {"data: {\"t\":\"gr\xC3", "\xBC\"}", "\ndata: {\"t\":\"b\xFF\"}\ndata: {\"t\":", "\"end\"}"})
        ASSERT_TRUE(decoder.feed(piece));
    // A transfer can hand over an empty chunk with no buffer behind it.
    ASSERT_TRUE(decoder.feed(std::string_view{}));
    // The last line has no line feed, so its event comes out only when finish treats the remaining
    // bytes as a line.
    decoder.finish();
    // The stray 0xFF byte becomes U+FFFD, so one bad byte does not cost the whole event.
    EXPECT_EQ(texts, (std::vector<std::string>{"gr\xC3\xBC", "b\xEF\xBF\xBD", "end"}));

    ChatStreamDecoder budget([](json) {});
    // Counting its line feed, this first chunk is exactly kChatPendingLimit bytes long, which is
    // still allowed.
    EXPECT_TRUE(budget.feed(std::string(kChatPendingLimit - 1, 'x') + "\n"));
    // Brings the running total to kChatBodyBudget - 1: kChatPendingLimit bytes are already fed and
    // this adds kChatBodyBudget - kChatPendingLimit - 1. The single byte fed afterwards reaches
    // the budget exactly and must fail, so the budget itself is out of range. Line feeds every 100
    // bytes keep the unfinished line short, so that the pending limit cannot fail first.
    std::string rest(kChatBodyBudget - kChatPendingLimit - 1, ':');
    for (std::size_t i = 100; i < rest.size(); i += 100) rest[i] = '\n';
    for (std::size_t i = 0; i < rest.size(); i += 65536) ASSERT_TRUE(budget.feed(std::string_view(rest).substr(i, 65536)));
    EXPECT_EQ(budget.feed("\n").error(), "the AI response was too large");

    ChatStreamDecoder long_line([](json) {});
    // Unlike the body budget, the pending limit is inclusive: exactly that many bytes without a
    // line feed pass, and one more fails.
    EXPECT_TRUE(long_line.feed(std::string(kChatPendingLimit, 'x')));
    EXPECT_EQ(long_line.feed("x").error(), "the AI response was malformed");
    // A chunk counts whole before it is split, short lines or not.
    ChatStreamDecoder one_chunk([](json) {});
    EXPECT_EQ(one_chunk.feed(std::string(kChatPendingLimit + 1, '\n')).error(), "the AI response was malformed");
}

TEST(ChatStream, DeeplyNestedLinesGiveNoEvent) {
    // Relaying a value copies and writes it level by level: far deeper
    // nesting than any event needs once overflowed the stack.
    auto nested = [](std::size_t depth) {
        // The object counts as one level, so depth - 1 arrays complete it: depth 3 gives
        // {"a":[[]]}.
        return "data: {\"a\":" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}\n";
    };
    std::vector<json> events;
    ChatStreamDecoder decoder([&](json e) { events.push_back(std::move(e)); });
    // A line that is nested too deeply is dropped without failing the stream, so feed still
    // succeeds and later lines are read.
    ASSERT_TRUE(decoder.feed(nested(100000)));
    // Exactly the permitted depth must still give an event, and it is the single one expected
    // below.
    ASSERT_TRUE(decoder.feed(nested(kMaxJsonNesting)));
    decoder.finish();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(events[0].contains("a"));
}

TEST(ChatStream, RequestIdRules) {
    CloudFixture f;
    // The first two ids miss the length range of 8 to 64 by one on either side. The other two have
    // a valid length, 9, and fail on the dot and the space.
    for (std::string id : {std::string(7, 'a'), std::string(65, 'a'), std::string("abc.defgh"), std::string("abc defgh")}) {
        EXPECT_EQ(testing::invoke(f.app, "ai_chat_cancel", {{"requestId", id}}).error(), "invalid request id");
        EXPECT_EQ(testing::invoke(f.app, "ai_chat_stream", {{"requestId", id}, {"messages", {user_text("a")}}}).error(),
                  "invalid request id");
    }
    EXPECT_TRUE(testing::invoke(f.app, "ai_chat_cancel", {{"requestId", std::string(64, 'Z')}}));
    EXPECT_TRUE((*f.app.state->ai_requests.lock())->cancelled.empty()) << "an id that is not running is not marked";
    EXPECT_TRUE(f.t.host->events().empty());
}

// Gives a test a signed-in session and the means to script replies, start turns and read back
// their events. The futures come from std::async, so destroying one waits for its turn to end: a
// test that leaves early still blocks until a running turn finishes or times out.
class ChatTurn : public ::testing::Test {
protected:
    ChatTurn() { f.sign_in_directly(); }

    void script(const json& replies) { f.post("/__chat/script", {{"replies", replies}}); }
    // The id is captured by value because the new thread may read it after the caller's string is
    // gone.
    std::future<CommandReply> start(const std::string& id) {
        return std::async(std::launch::async, [this, id] {
            return testing::invoke(f.app, "ai_chat_stream", {{"requestId", id}, {"messages", {user_text("make a sword")}}});
        });
    }
    CommandReply run(const std::string& id) { return start(id).get(); }
    // The host records the events of all turns under one name, so they are filtered by request id.
    // Tests that run several turns can then compare one turn's sequence alone.
    std::vector<json> events(const std::string& id) {
        std::vector<json> out;
        for (const auto& e : f.t.host->events_named("ai-chat-event"))
            if (e.payload["request_id"] == id) out.push_back(e.payload["event"]);
        return out;
    }
    std::vector<std::string> types(const std::string& id) {
        std::vector<std::string> out;
        for (const auto& e : events(id)) out.push_back(e.value("type", "?"));
        return out;
    }
    // Polls for up to 10 s, then asks the predicate once more for the assertion. A predicate that
    // was true once must therefore stay true, which is why those that take something from the
    // service remember having seen it. A failed assertion returns from this helper alone, and the
    // calling test carries on.
    template <class P>
    void wait_until(P done) {
        auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!done() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
        ASSERT_TRUE(done());
    }
    std::size_t active() { return (*f.app.state->ai_requests.lock())->active.size(); }

    CloudFixture f;
};

TEST_F(ChatTurn, RelaysScriptedItemsInOrderThenClosed) {
    script({{{"script", "tools"}}});
    auto reply = run("turn-tools-1");
    ASSERT_TRUE(reply) << reply.error();
    // The command itself answers null; the content of the reply reaches the page through the
    // events.
    EXPECT_EQ(*reply, nullptr);
    EXPECT_EQ(types("turn-tools-1"), (std::vector<std::string>{"reasoning", "tool_call", "text", "closed"}));
    auto items = events("turn-tools-1");
    EXPECT_EQ(items[1].dump(), R"({"args":{},"id":"call-1","name":"list_elements","signature":"sig-tool-1","type":"tool_call"})");
    EXPECT_EQ(f.get("/__chat/stats")["last_body"].dump(), R"({"messages":[{"parts":[{"text":"make a sword"}],"role":"user"}]})");
    EXPECT_EQ(active(), 0u);
    auto payload = f.t.host->events_named("ai-chat-event").front().payload;
    // The payload holds the request id and the event, and nothing beside them.
    EXPECT_EQ(payload.size(), 2u);
}

TEST_F(ChatTurn, ACharacterSplitAcrossChunksArrivesIntact) {
    script({{{"script", "split-utf8"}}});
    ASSERT_TRUE(run("turn-utf8-1"));
    auto items = events("turn-utf8-1");
    // One text and the final "closed": the split character must neither break the line nor produce
    // a second text.
    ASSERT_EQ(items.size(), 2u);
    // The literal is in two pieces because a hex escape takes in all hex digits that follow, and
    // the "e" would become part of \x9F.
    EXPECT_EQ(items[0]["text"],
              "Gr\xC3\xBC\xC3\x9F"
              "e");
}

TEST_F(ChatTurn, CancelMidStreamWakesTheWaitingRead) {
    // The stream then goes silent for 10 s: only the wake can end it early.
    f.app.config.cloud.chat_read_timeout = 30s;
    // The second piece is an unfinished line. It must not turn into an event when the cancel ends
    // the stream, so one text is expected in all.
    script({{{"pieces", {"data: {\"type\":\"text\",\"text\":\"part\"}\n", "data: {\"type\":\"text\""}}, {"silent", true}}});
    auto reply = start("turn-cancel-1");
    wait_until([&] { return !events("turn-cancel-1").empty(); });
    auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(testing::invoke(f.app, "ai_chat_cancel", {{"requestId", "turn-cancel-1"}}));
    auto result = reply.get();
    // A cancelled turn counts as a success for the command; the page learns of the cancel from the
    // event.
    ASSERT_TRUE(result) << result.error();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    EXPECT_EQ(types("turn-cancel-1"), (std::vector<std::string>{"text", "cancelled", "closed"}));
    EXPECT_EQ(active(), 0u);
    EXPECT_TRUE((*f.app.state->ai_requests.lock())->cancelled.empty());
}

TEST_F(ChatTurn, CancelDuringARetryPauseSendsNoMore) {
    f.app.config.cloud.chat_retry_pause = 60s;  // a wake must cut it short
    // A refusal the client must read to its status and then leave: once it
    // has, the turn is in its pause.
    script({{{"status", 503}, {"hold", true}}});
    auto reply = start("turn-pause-1");
    wait_until([&] { return f.get("/__chat/stats")["streams_left"] == 1; });
    ASSERT_TRUE(testing::invoke(f.app, "ai_chat_cancel", {{"requestId", "turn-pause-1"}}));
    auto result = reply.get();
    ASSERT_TRUE(result) << result.error();
    // There is no "closed" here: a turn stopped between attempts reports only "cancelled", while
    // one stopped during an attempt reports both.
    EXPECT_EQ(types("turn-pause-1"), (std::vector<std::string>{"cancelled"}));
    EXPECT_EQ(f.get("/__chat/stats")["requests"], 1);
}

TEST_F(ChatTurn, CancelEndsEveryWaitAtOnce) {
    // Every wait is far longer than the bound: only the cancel can end it.
    f.app.config.cloud.chat_read_timeout = 60s;
    f.app.config.cloud.account_read_timeout = 60s;
    f.app.config.cloud.chat_retry_pause = 60s;
    auto chat_requests = [&] { return f.get("/__chat/stats")["requests"].get<int>(); };
    auto refreshes = [&] { return f.token_requests("refresh_token"); };
    auto hang_refresh = [&] { f.post("/__auth/token-mode", {{"mode", "hang"}, {"hang_ms", 60000}}); };
    std::future<CommandReply> holder;  // another caller's refresh
    std::string id;
    // The service's counters run on from case to case, so a set-up notes the current value here
    // and its predicate waits for one more.
    int before = 0;

    // The set_up function arranges what the turn will get stuck on, before the turn starts;
    // waiting tells from outside that it has got there. Cancelling sooner would test a different
    // wait.
    struct Case {
        const char* label;
        std::function<void()> set_up;
        std::function<bool()> waiting;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"the reply head",
         [&] {
             // Requests are held without a reply head. The predicate latches the request it has
             // seen, since wait_until asks again after its loop ends.
             f.post("/__chat/play", {{"on", true}, {"wait_ms", 60000}});
         },
         [&, seen = false]() mutable { return seen = seen || f.get("/__chat/next?timeout_ms=10000").contains("id"); },
         {"cancelled", "closed"}},
        {"its own refresh",
         [&] {
             before = refreshes();
             // The hang is in place before the access token expires, so the refresh that the
             // turn's 401 sets off cannot complete.
             hang_refresh();
             f.post("/__auth/expire");
         },
         [&] { return refreshes() == before + 1; },
         {"cancelled", "closed"}},
        {"another caller's refresh",
         [&] {
             before = refreshes();
             hang_refresh();
             // The restore must have its token request under way before the turn starts; the
             // turn's own 401 then finds a refresh in progress and waits for that one.
             holder = std::async(std::launch::async, [&] { return testing::invoke(f.app, "auth_restore", json::object()); });
             wait_until([&] { return refreshes() == before + 1; });
             f.post("/__auth/expire");
             // The baseline switches from token requests to chat requests: a turn that waits for
             // another caller's refresh adds no token request, so its rejected chat request is the
             // sign to look for.
             before = chat_requests();
         },
         [&] { return chat_requests() == before + 1; },
         {"cancelled", "closed"}},
        {"a retry pause",
         [&] {
             before = f.get("/__chat/stats")["streams_left"].get<int>();
             script({{{"status", 503}, {"hold", true}}});
         },
         [&] { return f.get("/__chat/stats")["streams_left"] == before + 1; },
         {"cancelled"}},
        {"the next chunk",
         [&] {
             script({{{"pieces", {"data: {\"type\":\"text\",\"text\":\"part\"}\n"}}, {"silent", true}}});
         },
         [&] { return !events(id).empty(); },
         {"text", "cancelled", "closed"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh id for each case keeps the recorded events of earlier cases out of the
        // comparison.
        id = "turn-cancel-" + std::to_string(++n);
        c.set_up();
        auto reply = start(id);
        wait_until(c.waiting);
        auto cancelled_at = std::chrono::steady_clock::now();
        ASSERT_TRUE(testing::invoke(f.app, "ai_chat_cancel", {{"requestId", id}}));
        // A bounded wait comes before get, which on its own would accept a turn that ended much
        // later through a timeout.
        ASSERT_EQ(reply.wait_for(2s), std::future_status::ready) << "waiting for " << c.label;
        auto took = std::chrono::steady_clock::now() - cancelled_at;
        auto result = reply.get();
        ASSERT_TRUE(result) << c.label << ": " << result.error();
        EXPECT_EQ(types(id), c.events) << c.label;
        EXPECT_EQ(active(), 0u) << c.label;
        std::cout << "cancel while waiting for " << c.label << ": "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms\n";

        // Let go of whatever the service still holds, and start the next
        // case from a working session.
        f.post("/__chat/reset");
        f.post("/__auth/token-mode", {{"mode", "ok"}});
        // The future is valid only once the refresh-sharing case has filled it, and get makes it
        // invalid again, so it is collected once. The token mode has to be "ok" by then for the
        // restore to succeed.
        if (holder.valid()) EXPECT_TRUE(holder.get());
        // A renewal the cancel left running goes on to its end; one that
        // ended after the new sign-in below would find its token replaced
        // and sign the session out. This restore queues behind it.
        (void)testing::invoke(f.app, "auth_restore");
        f.sign_in_directly();
    }
}

TEST_F(ChatTurn, ACancelLeftHoldingTheLastHoldOnTheTransferStillReturns) {
    // The turn waits for the reply head. The cancel's thread is the slowest:
    // the I/O thread and the woken turn let go of the transfer first, so the
    // cancel's own hold is the last one.
    f.app.config.cloud.chat_read_timeout = 60s;
    f.post("/__chat/play", {{"on", true}, {"wait_ms", 60000}});
    auto reply = start("turn-last-hold");
    wait_until([&, seen = false]() mutable { return seen = seen || f.get("/__chat/next?timeout_ms=10000").contains("id"); });
    // Run under a time limit so that a cancel that never returns is reported as a failure of this
    // step.
    testing::finishes_within(
        10s,
        [&] {
            // Set inside the function because the flag is thread-local and has to be on for
            // whichever thread makes the cancel call. It is cleared straight afterwards, so later
            // jobs from that thread are not slowed.
            slow_after_each_io_job = true;
            auto cancelled = testing::invoke(f.app, "ai_chat_cancel", {{"requestId", "turn-last-hold"}});
            slow_after_each_io_job = false;
            EXPECT_TRUE(cancelled);
        },
        "the cancel");
    ASSERT_EQ(reply.wait_for(5s), std::future_status::ready);
    auto result = reply.get();
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(types("turn-last-hold"), (std::vector<std::string>{"cancelled", "closed"}));
    f.post("/__chat/reset");
}

TEST_F(ChatTurn, ACancelBeforeTheTurnRegistersEndsItAtOnce) {
    // Every stream would hold its turn far past the bound: only the cancel
    // can end it.
    f.app.config.cloud.chat_read_timeout = 60s;
    auto early = [&] { return (*f.app.state->ai_requests.lock())->cancelled_early.size(); };
    script({{{"pieces", {": open\n"}}, {"silent", true}}});
    // No turn has this id yet, and the cancel still succeeds: it leaves a mark in cancelled_early,
    // which the turn finds when it starts.
    ASSERT_TRUE(testing::invoke(f.app, "ai_chat_cancel", {{"requestId", "turn-early-1"}}));
    auto reply = start("turn-early-1");
    ASSERT_EQ(reply.wait_for(5s), std::future_status::ready);
    auto result = reply.get();
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(*result, nullptr);
    EXPECT_EQ(types("turn-early-1"), (std::vector<std::string>{"cancelled"}));
    EXPECT_EQ(f.get("/__chat/stats")["requests"], 0) << "nothing was sent";
    EXPECT_EQ(active(), 0u);
    EXPECT_TRUE((*f.app.state->ai_requests.lock())->cancelled.empty());
    EXPECT_EQ(early(), 0u) << "the mark is used up";

    // A mark is kept only for a while: past it, a turn with that id runs.
    f.app.config.cloud.chat_early_cancel_window = 0ms;
    script({{{"script", "text"}}});
    ASSERT_TRUE(testing::invoke(f.app, "ai_chat_cancel", {{"requestId", "turn-early-2"}}));
    ASSERT_TRUE(run("turn-early-2"));
    EXPECT_EQ(types("turn-early-2").back(), "closed");
    EXPECT_THAT(types("turn-early-2"), ::testing::Not(::testing::Contains("cancelled")));

    // Ids the page never starts cannot grow the registry without bound.
    f.app.config.cloud.chat_early_cancel_window = 60s;
    // Ten distinct ids more than the cap are cancelled, and the number of marks must stop at the
    // cap while the cancels themselves still succeed.
    for (std::size_t i = 0; i < kMaxEarlyCancels + 10; ++i)
        ASSERT_TRUE(testing::invoke(f.app, "ai_chat_cancel", {{"requestId", "turn-never-" + std::to_string(i)}}));
    EXPECT_EQ(early(), kMaxEarlyCancels);
    f.post("/__chat/reset");
}

TEST_F(ChatTurn, AHundredStopsInATurnsFirstMomentsLeaveNoSlotHeld) {
    // Stop pressed 0 to 9 ms after each turn starts, each stream silent long
    // past the bound: a lost cancel holds one of the four slots.
    f.app.config.cloud.chat_read_timeout = 60s;
    // A line that starts with a colon is an SSE comment: it opens the stream without giving an
    // event, after which the turn waits in silence.
    json silent = {{"pieces", {": open\n"}}, {"silent", true}};
    json silents = json::array();
    // One reply per turn is the most that can be needed, as a turn cancelled before its send uses
    // none.
    for (int i = 0; i < 100; ++i) silents.push_back(silent);
    script(silents);
    int held = 0, failed = 0, before_a_send = 0;
    for (int i = 0; i < 100; ++i) {
        const std::string id = "turn-stop-" + std::to_string(i);
        auto reply = start(id);
        // Varying the delay moves the cancel across registration, sending and reading, so both the
        // early mark and the running-turn path can be hit.
        std::this_thread::sleep_for(std::chrono::milliseconds(i % 10));
        ASSERT_TRUE(testing::invoke(f.app, "ai_chat_cancel", {{"requestId", id}}));
        if (reply.wait_for(5s) != std::future_status::ready) {
            // Counted instead of ending the test, so the summary shows how many were lost. Leaving
            // the iteration destroys the future, which waits for that turn to end.
            ++held;
            continue;
        }
        auto result = reply.get();
        if (!result) {
            ++failed;
            ADD_FAILURE() << id << ": " << result.error();
        }
        // No refusals are scripted, so there is no retry pause to stop in; a lone "cancelled"
        // therefore means the turn ended before sending.
        if (types(id) == std::vector<std::string>{"cancelled"}) ++before_a_send;
    }
    std::cout << "100 early stops: " << held << " held a slot, " << failed << " failed, " << before_a_send
              << " ended before a send\n";
    EXPECT_EQ(held, 0);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(active(), 0u);
    f.post("/__chat/reset");
    script({{{"script", "text"}}});
    EXPECT_TRUE(run("turn-after-stops")) << "a slot is free for the next turn";
}

TEST_F(ChatTurn, AtMostFourTurnsAndOneOfEachId) {
    f.app.config.cloud.chat_read_timeout = 30s;
    json silent = {{"pieces", {": open\n"}}, {"silent", true}};
    script({silent, silent, silent, silent});
    std::vector<std::future<CommandReply>> running;
    for (int i = 0; i < 3; ++i) running.push_back(start("turn-many-" + std::to_string(i)));
    // Waits for registration, or the duplicate below could arrive first and become the running
    // turn itself.
    wait_until([&] { return active() == 3; });
    // With three turns active a slot is still free, so this refusal can only be due to the
    // repeated id.
    EXPECT_EQ(run("turn-many-0").error(), "this AI request is already running");
    running.push_back(start("turn-many-3"));
    wait_until([&] { return active() == 4; });
    EXPECT_EQ(run("turn-many-4").error(), "too many AI requests are already running");
    // A turn refused at the start emits nothing, not even "closed"; the command's error is all the
    // page gets.
    EXPECT_TRUE(events("turn-many-4").empty());
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(testing::invoke(f.app, "ai_chat_cancel", {{"requestId", "turn-many-" + std::to_string(i)}}));
    for (auto& r : running) EXPECT_TRUE(r.get());
    EXPECT_EQ(active(), 0u);
}

TEST_F(ChatTurn, RetriesFollowTheAttemptRules) {
    json busy = {{"status", 429}};
    // Five refusals and then a success need six attempts, the most a turn makes: the next script
    // refuses all six, and the count goes from 6 to 12 with no seventh try.
    script({busy, busy, busy, busy, busy, {{"script", "text"}}});
    ASSERT_TRUE(run("turn-retry-1"));
    EXPECT_EQ(f.get("/__chat/stats")["requests"], 6);
    EXPECT_EQ(types("turn-retry-1").back(), "closed");

    script({busy, busy, busy, busy, busy, busy});
    EXPECT_EQ(run("turn-retry-2").error(), "you are sending messages too quickly");
    EXPECT_EQ(f.get("/__chat/stats")["requests"], 12);
    auto items = events("turn-retry-2");
    // The refusals that were retried leave no events; only the final failure is reported, followed
    // by "closed".
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].dump(), R"({"message":"you are sending messages too quickly","type":"error"})");
    EXPECT_EQ(items[1].dump(), R"({"type":"closed"})");

    struct Case {
        int status;
        const char* text;
    };
    // These two refusals are final, so the request count rises by one and the error comes back at
    // once.
    for (auto [status, text] : {Case{402, "insufficient credits"}, Case{400, "the AI request was rejected"}}) {
        int before = f.get("/__chat/stats")["requests"];
        script({{{"status", status}}});
        EXPECT_EQ(run("turn-status-" + std::to_string(status)).error(), text);
        EXPECT_EQ(f.get("/__chat/stats")["requests"], before + 1) << "not retried";
    }
    // Statuses 408, 500 and 504 are retried like 429, so the fourth attempt gets the stream.
    script({{{"status", 408}}, {{"status", 500}}, {{"status", 504}}, {{"script", "reasoning"}}});
    ASSERT_TRUE(run("turn-retry-3"));
}

TEST_F(ChatTurn, StreamLimitsAndFailures) {
    const std::string last = "data: {\"type\":\"text\",\"text\":\"last\"}\n";
    // The last line is 36 bytes long, so the filler takes the body to kChatBodyBudget - 1, the
    // longest that passes. Filler lines of 4096 bytes stay clear of the pending limit.
    script({{{"filler", {{"bytes", kChatBodyBudget - 1 - last.size()}, {"line", 4096}}}, {"pieces", {last}}}});
    ASSERT_TRUE(run("turn-limit-ok"));
    EXPECT_EQ(types("turn-limit-ok"), (std::vector<std::string>{"text", "closed"}));

    // One more filler byte makes the body exactly kChatBodyBudget long, which fails. The final
    // text is not relayed, because the chunk that reaches the budget is refused before its lines
    // are read.
    script({{{"filler", {{"bytes", kChatBodyBudget - last.size()}, {"line", 4096}}}, {"pieces", {last}}}});
    EXPECT_EQ(run("turn-limit-big").error(), "the AI response was too large");
    EXPECT_EQ(types("turn-limit-big"), (std::vector<std::string>{"error", "closed"}));

    // A single line of 300000 bytes passes the pending limit while the body is still within its
    // budget, hence the different error.
    script({{{"filler", {{"bytes", 300000}, {"line", 300000}}}}});
    EXPECT_EQ(run("turn-limit-line").error(), "the AI response was malformed");

    f.app.config.cloud.chat_read_timeout = 100ms;
    script({{{"pieces", {": open\n"}}, {"silent", true}}});
    EXPECT_EQ(run("turn-silent").error(), "the AI response was interrupted");

    // Comes last, since any later turn would fail to send as well.
    f.app.config.api_base = "http://127.0.0.1:1";
    EXPECT_EQ(run("turn-unreachable").error(), "the request could not be sent");
    EXPECT_EQ(active(), 0u);
}

TEST_F(ChatTurn, ASessionThatCannotBeRenewedIsNotRetried) {
    // Removed before the access token expires, so the turn's 401 finds nothing to renew the
    // session with.
    f.t.credentials->remove(kCredentialService, kRefreshTokenEntry);
    f.post("/__auth/expire");
    EXPECT_EQ(run("turn-expired").error(), "session expired");
    // The one request is the rejected one: a session that cannot be renewed ends the turn without
    // using up further attempts.
    EXPECT_EQ(f.get("/__chat/stats")["requests"], 1);
}

}  // namespace
}  // namespace velmora
