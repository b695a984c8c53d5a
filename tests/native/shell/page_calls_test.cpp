// One page call as both hosts route it: own commands straight to the
// dispatcher, shell operations through the capability to the window.
#include <gmock/gmock.h>

#include <future>

#include "native/shell/page_calls.hpp"
#include "tests/native/support/test_app.hpp"

namespace velmora {
namespace {

// Stands in for the real window: operations that succeed in changing it leave a line in `calls`,
// so a test can tell which ones got through and in what order. The two state queries and the
// failing drag leave none, and `open_dialog` keeps its options in `last_options` instead.
class FakeWindow final : public WindowControl {
public:
    std::vector<std::string> calls;
    bool maximized = true;
    json dialog_answer = "/home/ada/mod";
    DialogOptions last_options;

    Result<void> minimize() override { return note("minimize"); }
    Result<void> close() override { return note("close"); }
    Result<bool> is_fullscreen() override { return false; }
    Result<void> set_fullscreen(bool on) override { return note(on ? "fullscreen on" : "fullscreen off"); }
    Result<bool> is_maximized() override { return maximized; }
    Result<void> unmaximize() override { return note("unmaximize"); }
    Result<void> set_position(double x, double y) override {
        // The casts cut off fractions, so 300 and 0.0 are noted as `position 300,0`.
        return note("position " + std::to_string(int(x)) + "," + std::to_string(int(y)));
    }
    // Fails every time, which gives the tests an operation whose error comes from the window and
    // not from the checks before it.
    Result<void> start_dragging() override { return fail_text("no pointer grab"); }
    void open_dialog(const DialogOptions& options, std::function<void(Result<json>)> done) override {
        last_options = options;
        // Answers before `open_dialog` returns, with whatever the test last put in
        // `dialog_answer`.
        done(dialog_answer);
    }
    void listen(std::string_view event) override { (void)note("listen " + std::string(event)); }  // a note never fails

private:
    Result<void> note(std::string call) {
        calls.push_back(std::move(call));
        return {};
    }
};

class PageCallsTest : public ::testing::Test {
protected:
    // Turns the callback style of `handle_page_call` into a plain return value. The default caller
    // is a page of the application's own in window `main`, as the refusal texts below show.
    CommandReply call(std::string_view cmd, const json& args = json::object(), PageCaller caller = {}) {
        std::promise<CommandReply> done;
        auto reply = done.get_future();
        int replies = 0;
        handle_page_call(app_.app, capability_, window_, caller, cmd, args, [&](CommandReply r) {
            // Counted before the promise is set, so the count is already up when `reply.get()`
            // returns.
            ++replies;
            done.set_value(std::move(r));
        });
        // Waits for the answer, on whichever thread it comes. The callback holds references to
        // this function's locals, so they must not go away before it has run; a call that is never
        // answered would wait here without end.
        auto result = reply.get();
        EXPECT_EQ(replies, 1);
        return result;
    }

    testing::TestApp app_;
    PageCapability capability_ = main_window_capability();
    FakeWindow window_;
};

TEST_F(PageCallsTest, OwnCommandsNeedNoGrantFromTheOwnPages) {
    EXPECT_THAT(call("greet", {{"name", "Ada"}})->get<std::string>(), ::testing::StartsWith("Hello, Ada! "));
    EXPECT_EQ(call("no_such_command").error(), "command no_such_command not found");
    // Neither the command that ran nor the unknown name was passed on to the window.
    EXPECT_TRUE(window_.calls.empty());
}

TEST_F(PageCallsTest, ARemotePageReachesNothing) {
    testing::TempDir appdata;
    // Points the data folder at an empty directory, so that a `set_settings` that slipped through
    // would leave a trace for the last check to find.
    testing::ScopedEnv env("APPDATA", appdata.path().string());
    const PageCaller remote{"main", PageOrigin::Remote};
    // Mixes the application's own commands with window and opener operations: all get the same
    // refusal, which depends on the page's origin and not on the command or its arguments.
    // `caller` names window `main`, so the label alone does not help a remote page.
    for (auto [cmd, args] :
         std::initializer_list<std::pair<std::string_view, json>>{{"greet", {{"name", "Ada"}}},
                                                                  {"set_settings", {{"settings", {{"theme", "dark"}}}}},
                                                                  {"open_external_link", {{"url", "https://mcreator.net/"}}},
                                                                  {"window.minimize", json::object()},
                                                                  {"opener.open_url", {{"url", "https://mcreator.net/"}}}})
        EXPECT_EQ(call(cmd, args, remote).error(), std::string(cmd) + " refused: only the application's own pages may call it");
    EXPECT_TRUE(window_.calls.empty());
    EXPECT_TRUE(app_.host->opened().empty());
    EXPECT_TRUE(std::filesystem::is_empty(appdata.path()));  // nothing stored
}

TEST_F(PageCallsTest, TheOpenerOpensOnlyWhatAnOutsideLinkMay) {
    // The same rule as for `open_external_link`: https and a listed host. Only this first link may
    // turn up in the list checked at the end, which gathers the links of all the calls in this
    // test.
    EXPECT_EQ(*call("opener.open_url", {{"url", "https://mcreator.net/plugins"}}), json(nullptr));
    EXPECT_EQ(call("opener.open_url", {{"url", "https://evil.example/"}}).error(), "not a valid link");
    EXPECT_EQ(call("opener.open_url", {{"url", "http://mcreator.net/"}}).error(), "not a valid link");
    EXPECT_EQ(call("opener.open_url", json::object()).error(), "opener.open_url: expected a text `url`");
    EXPECT_EQ(call("fs.read_file", {{"path", "/etc/passwd"}}).error(), "fs.read_file is not available in this shell");
    EXPECT_THAT(app_.host->opened(), ::testing::ElementsAre("https://mcreator.net/plugins"));
}

TEST_F(PageCallsTest, GrantedShellOperationsReachTheWindow) {
    EXPECT_EQ(*call("window.is_maximized"), json(true));
    // An operation without a result answers null, so the page can tell it from the `true` of a
    // query.
    EXPECT_EQ(*call("window.unmaximize"), json(nullptr));
    EXPECT_EQ(*call("window.set_fullscreen", {{"fullscreen", true}}), json(nullptr));
    // One coordinate is an integer and the other a floating-point number; both count as numbers.
    EXPECT_EQ(*call("window.set_position", {{"x", 300}, {"y", 0.0}}), json(nullptr));
    EXPECT_EQ(*call("event.listen", {{"event", "auth-callback"}}), json(nullptr));
    // The window's own error reaches the page as it is, without the operation's name in front.
    EXPECT_EQ(call("window.start_dragging").error(), "no pointer grab");
    EXPECT_THAT(window_.calls, ::testing::ElementsAre("unmaximize", "fullscreen on", "position 300,0", "listen auth-callback"));
}

TEST_F(PageCallsTest, RefusedOperationsNeverReachTheWindow) {
    // The first two are operations `main` is not granted. The third comes from a local page in a
    // window named `other`, so it is the window's label that is refused there and not the page's
    // origin.
    struct Case {
        std::string_view cmd;
        PageCaller caller;
        std::string_view error_start;
    } cases[] = {
        {"window.set_size", {}, "window.set_size not allowed on window main"},
        {"window.maximize", {}, "window.maximize not allowed on window main"},
        {"window.close", {"other", PageOrigin::Local}, "window.close not allowed on window other"},
    };
    for (const auto& c : cases)
        EXPECT_THAT(call(c.cmd, json::object(), c.caller).error().get<std::string>(), ::testing::StartsWith(c.error_start))
            << c.cmd;
    EXPECT_TRUE(window_.calls.empty());
}

TEST_F(PageCallsTest, BadArgumentsOfShellOperationsAreRejected) {
    EXPECT_EQ(call("window.set_fullscreen", {{"fullscreen", "yes"}}).error(),
              "window.set_fullscreen: expected a boolean `fullscreen`");
    // `x` is good here, so the message has to name the argument that is missing, not the first
    // one.
    EXPECT_EQ(call("window.set_position", {{"x", 1}}).error(), "window.set_position: expected a number `y`");
    EXPECT_EQ(call("event.listen", json::object()).error(), "event.listen: expected an event name");
    EXPECT_EQ(call("dialog.open", {{"options", {{"multiple", 1}}}}).error(),
              "dialog.open: dialog option `multiple` must be a boolean");
    EXPECT_TRUE(window_.calls.empty());
}

TEST_F(PageCallsTest, OpenDialogPassesOptionsAndAnswers) {
    // `geo.json` has a dot inside the extension and must arrive whole, not cut down to `json`.
    json options = {{"directory", false},
                    {"multiple", false},
                    {"filters", {{{"name", "3D Models"}, {"extensions", {"json", "obj", "java", "geo.json"}}}}}};
    EXPECT_EQ(*call("dialog.open", {{"options", options}}), json("/home/ada/mod"));
    // Stops the test here if the list is empty, since the next lines read its first element.
    ASSERT_EQ(window_.last_options.filters.size(), 1u);
    EXPECT_EQ(window_.last_options.filters[0].name, "3D Models");
    EXPECT_THAT(window_.last_options.filters[0].extensions, ::testing::ElementsAre("json", "obj", "java", "geo.json"));
    // A dialog may answer null; that is still a success with the value null, not an error.
    window_.dialog_answer = nullptr;
    EXPECT_EQ(*call("dialog.open", {{"options", {{"directory", true}}}}), json(nullptr));
    EXPECT_TRUE(window_.last_options.directory);
}

// `levels` arrays one inside the other, around a number.
std::string nested(std::size_t levels) { return std::string(levels, '[') + "1" + std::string(levels, ']'); }

// Texts go to `read_page_call` alone, with no app or window. The depth is judged before the JSON
// is: the unclosed braces are not valid JSON, yet they are answered with the depth error and not
// with the shape error.
TEST(PageCallEnvelope, IsReadFromItsTextWithItsNestingBounded) {
    const std::string shape = R"(the call must be {"cmd": NAME, "args": {...}})";
    const std::string too_deep = "the call nests deeper than 512 levels";
    // The envelope itself is one level: arguments may nest 511 more.
    const std::string deepest_args = R"({"cmd":"greet","args":)" + nested(511) + "}";
    // 512 arrays and the envelope's own object make 513 levels, one more than allowed.
    const std::string one_too_deep = R"({"cmd":"greet","args":)" + nested(512) + "}";
    // A page call 100,000 deep: a few hundred kilobytes that used to end the host.
    const std::string hostile = R"({"cmd":"greet","args":{"name":)" + nested(100000) + "}}";
    const std::string unclosed = R"({"cmd":"greet","args":)" + std::string(100000, '{');
    // Brackets within a quoted text are not nesting: 5,000 of them pass, though the limit is 512.
    const std::string brackets_in_text = R"({"cmd":"greet","args":{"name":")" + std::string(5000, '[') + R"("}})";
    struct Case {
        const char* label;
        std::string text;
        // Empty means the text must be read, and then `cmd` and `args` are compared; otherwise
        // only the error is.
        std::optional<std::string> error;
        std::string cmd = "";
        json args = json();
    };
    // Missing `args` become an empty object, while a written null stays null. Every text that is
    // not an object with a text `cmd` gets one and the same shape error.
    const Case cases[] = {
        {"plain", R"({"cmd":"greet","args":{"name":"Ada"}})", {}, "greet", {{"name", "Ada"}}},
        {"no args", R"({"cmd":"greet"})", {}, "greet", json::object()},
        {"null args", R"({"cmd":"greet","args":null})", {}, "greet", nullptr},
        {"511 levels of arguments", deepest_args, {}, "greet", json::parse(nested(511))},
        {"brackets inside a text", brackets_in_text, {}, "greet", {{"name", std::string(5000, '[')}}},
        {"512 levels of arguments", one_too_deep, too_deep},
        {"100,000 levels", hostile, too_deep},
        {"100,000 unclosed levels", unclosed, too_deep},
        {"empty", "", shape},
        {"not JSON", "{\"cmd\":", shape},
        {"a list", R"(["greet"])", shape},
        {"no name", R"({"args":{}})", shape},
        {"a name that is no text", R"({"cmd":5})", shape},
    };
    for (const auto& c : cases) {
        auto call = read_page_call(c.text);
        if (c.error) {
            ASSERT_FALSE(call) << c.label;
            EXPECT_EQ(call.error(), *c.error) << c.label;
            continue;
        }
        ASSERT_TRUE(call) << c.label << ": " << call.error();
        EXPECT_EQ(call->cmd, c.cmd) << c.label;
        EXPECT_EQ(call->args, c.args) << c.label;
    }
}

TEST_F(PageCallsTest, TheDeepestCallAcceptedIsAnsweredByTheCommand) {
    // 510 arrays, the `args` object and the envelope make exactly 512 levels. The call is read,
    // and `greet` then refuses the array it gets for `name`, so a value this deep also has to
    // survive the way through the dispatcher.
    auto read = read_page_call(R"({"cmd":"greet","args":{"name":)" + nested(510) + "}}");
    ASSERT_TRUE(read) << read.error();
    EXPECT_THAT(call(read->cmd, read->args).error().get<std::string>(),
                ::testing::StartsWith("invalid args `name` for command `greet`: "));
}

TEST(ReplyEnvelope, CarriesTheValueOrTheErrorItself) {
    // The outer parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(reply_envelope(json(5)), (json{{"ok", true}, {"value", 5}}));
    EXPECT_EQ(reply_envelope(json(nullptr)), (json{{"ok", true}, {"value", nullptr}}));
    // The error stays the JSON value it was, here an object, and is not turned into text.
    EXPECT_EQ(reply_envelope(std::unexpected(json{{"message", "x"}})), (json{{"ok", false}, {"error", {{"message", "x"}}}}));
}

}  // namespace
}  // namespace velmora
