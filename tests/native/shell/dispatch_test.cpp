/*
 * Checks the way a page's command travels from its name and JSON arguments to exactly one reply.
 * read_command_args checks the arguments against the kinds a CommandRow declares, Args gives
 * handlers typed access to them by key, and invoke_dispatch finds the row by exact name.
 * dispatch_row then runs the row's handler or task and turns an exception into an error reply.
 * Rules that hold at compile time are static assertions, and the real command table is checked for
 * unique names and for one body per row. The last test covers the exit code and message of a
 * failed start-up.
 */
#include <gmock/gmock.h>

#include <atomic>
#include <future>
#include <stdexcept>

#include "native/common/poisonable.hpp"
#include "native/app/command_table.hpp"
#include "native/shell/startup.hpp"
#include "native/shell/dispatch.hpp"
#include "tests/native/support/test_app.hpp"

namespace velmora {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Declares one key for each kind the cases below use. The row has no handler because it is only
// read against, never dispatched.
CommandRow probe_row() {
    return {"probe",
            CommandKind::Sync,
            {{"name", ArgKind::Text},
             {"folder", ArgKind::OptionalText},
             {"limit", ArgKind::OptionalNumber},
             {"project", ArgKind::OptionalJson},
             {"settings", ArgKind::Json},
             {"colors", ArgKind::List}},
            nullptr};
}

struct ArgCase {
    const char* label;
    json args;
    const char* error;  // nullptr: accepted
};

TEST(CommandArgs, ReadsEachKindByTheTable) {
    // A missing optional and a null one are both accepted. Required JSON may be null but must be
    // present, while text and lists refuse null. Keys are compared with their case, so "Name" does
    // not supply "name" and is ignored as an extra.
    const ArgCase cases[] = {
        {"all present",
         {{"name", "a"}, {"folder", ""}, {"limit", 3}, {"project", {1}}, {"settings", {}}, {"colors", json::array()}},
         nullptr},
        {"optionals missing", {{"name", "a"}, {"settings", 1}, {"colors", {1}}}, nullptr},
        {"optionals null",
         {{"name", "a"}, {"folder", nullptr}, {"limit", nullptr}, {"project", nullptr}, {"settings", 1}, {"colors", {1}}},
         nullptr},
        {"required json null", {{"name", "a"}, {"settings", nullptr}, {"colors", {1}}}, nullptr},
        {"extra keys ignored", {{"name", "a"}, {"settings", 1}, {"colors", {1}}, {"Name", 5}, {"zzz", nullptr}}, nullptr},
        {"text missing",
         {{"settings", 1}, {"colors", {1}}},
         "invalid args `name` for command `probe`: command probe missing required key name"},
        {"text null",
         {{"name", nullptr}, {"settings", 1}, {"colors", {1}}},
         "invalid args `name` for command `probe`: invalid type: null, expected a string"},
        {"text number",
         {{"name", 5}, {"settings", 1}, {"colors", {1}}},
         "invalid args `name` for command `probe`: invalid type: integer `5`, expected a string"},
        {"key case differs",
         {{"Name", "a"}, {"settings", 1}, {"colors", {1}}},
         "invalid args `name` for command `probe`: command probe missing required key name"},
        {"optional text wrong type",
         {{"name", "a"}, {"folder", true}, {"settings", 1}, {"colors", {1}}},
         "invalid args `folder` for command `probe`: invalid type: boolean `true`, expected a string"},
        {"optional number wrong type",
         {{"name", "a"}, {"limit", "3"}, {"settings", 1}, {"colors", {1}}},
         "invalid args `limit` for command `probe`: invalid type: string \"3\", expected a number"},
        {"required json missing",
         {{"name", "a"}, {"colors", {1}}},
         "invalid args `settings` for command `probe`: command probe missing required key settings"},
        {"list null",
         {{"name", "a"}, {"settings", 1}, {"colors", nullptr}},
         "invalid args `colors` for command `probe`: invalid type: null, expected a sequence"},
        {"list object",
         {{"name", "a"}, {"settings", 1}, {"colors", json::object()}},
         "invalid args `colors` for command `probe`: invalid type: map, expected a sequence"},
        {"first bad key wins",
         {{"name", 1}, {"colors", 2}},
         "invalid args `name` for command `probe`: invalid type: integer `1`, expected a string"},
    };
    // The row's order decides which fault is reported: in the last case name, settings and colors
    // are all wrong or missing, and the error names only name, which is declared first.
    const auto row = probe_row();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto read = read_command_args(row, c.args);
        if (c.error) {
            ASSERT_FALSE(read);
            EXPECT_EQ(read.error(), c.error);
        } else {
            ASSERT_TRUE(read) << read.error();
        }
    }
}

TEST(CommandArgs, AbsentAndPresentValues) {
    using Probe = Args<Text<"name">, OptionalText<"folder">, OptionalNumber<"limit">, OptionalJson<"project">, Json<"settings">,
                       List<"colors">>;
    // Covers both forms of absence: folder is given as null and project is left out, and both must
    // read as empty optionals.
    auto read = read_command_args(
        probe_row(), {{"name", "n"}, {"folder", nullptr}, {"limit", 2.5}, {"settings", nullptr}, {"colors", {1, 2}}});
    ASSERT_TRUE(read);
    const Probe a(*read);
    EXPECT_EQ(a["name"_key], "n");
    EXPECT_FALSE(a["folder"_key]);
    // The number stays JSON, so 2.5 keeps its fraction instead of being forced into an integer
    // type.
    EXPECT_EQ(a["limit"_key], json(2.5));
    EXPECT_FALSE(a["project"_key]);
    // For required JSON, null is a value like others, so it is read as a null json and not as
    // something absent.
    EXPECT_TRUE(a["settings"_key].is_null());
    EXPECT_EQ(a["colors"_key].size(), 2u);
}

// A handler reads only the keys its row declares, each as the kind the row
// declares it, and a helper may take part of a row's keys, never more.
template <class A, auto Key>
concept Reads = requires(const A& a) { a[Key]; };
// The positive check gives the two negative ones below their meaning: a concept that was false for
// everything would satisfy those as well.
static_assert(Reads<Args<Text<"name">>, "name"_key>);
// A misspelt key is a compile error in the handler, not a failed lookup at run time.
static_assert(!Reads<Args<Text<"name">>, "nmae"_key>);
static_assert(!Reads<Args<>, "name"_key>);
// Text and List keys are required, so they can be returned by reference. Optional kinds return an
// optional by value, because there may be nothing to refer to.
static_assert(std::is_same_v<decltype(std::declval<Args<Text<"a">>>()["a"_key]), const std::string&>);
static_assert(std::is_same_v<decltype(std::declval<Args<OptionalText<"a">>>()["a"_key]), std::optional<std::string>>);
static_assert(std::is_same_v<decltype(std::declval<Args<OptionalNumber<"a">>>()["a"_key]), std::optional<json>>);
static_assert(std::is_same_v<decltype(std::declval<Args<List<"a">>>()["a"_key]), const json&>);
// Passing on fewer keys is allowed. The two lines below refuse a key the source lacks, and the
// same key under another kind.
static_assert(std::is_convertible_v<Args<Text<"a">, OptionalText<"b">>, Args<OptionalText<"b">>>);
static_assert(!std::is_convertible_v<Args<Text<"a">>, Args<Text<"a">, Text<"b">>>);
static_assert(!std::is_convertible_v<Args<Text<"a">>, Args<OptionalText<"a">>>);

TEST(Dispatch, MatchesNamesExactly) {
    testing::TestApp t;
    for (const char* name : {"Greet", "greet ", " greet", "gree", "greetx", ""}) {
        SCOPED_TRACE(name);
        // For an unknown name the return value is the only signal: the responder must not be
        // called, so the caller has to answer the page itself.
        EXPECT_FALSE(invoke_dispatch(t.app, name, json::object(), [](CommandReply) { FAIL() << "replied"; }));
    }
    // The exact name works on the same app, so the refusals above come from the spelling and not
    // from a missing command.
    auto reply = testing::invoke(t.app, "greet", {{"name", "Ada"}});
    ASSERT_TRUE(reply);
    EXPECT_THAT(reply->get<std::string>(), StartsWith("Hello, Ada! "));
}

TEST(Dispatch, CommandNamesAreUnique) {
    std::set<std::string_view> seen;
    // insert reports false in second when the name is already in the set, and the message then
    // names the duplicate.
    for (const auto& row : command_table()) EXPECT_TRUE(seen.insert(row.name).second) << row.name;
}

// Every row either runs to its end (handler) or waits without a thread
// (task), and a sync row runs to its end: what dispatch_row relies on.
TEST(Dispatch, EveryRowHasOneBodyOfItsKind) {
    for (const auto& row : command_table()) {
        // Comparing the two as booleans for inequality demands exactly one: a row with both bodies
        // fails just like a row with neither.
        EXPECT_NE(static_cast<bool>(row.handler), static_cast<bool>(row.task)) << row.name;
        if (row.kind == CommandKind::Sync) EXPECT_TRUE(row.handler) << row.name;
    }
}

// A handler that throws is a bug, but the page still gets exactly one reply,
// and a lock it held stays refused to everyone after it; a command that
// waits and throws after its wait is no different.
TEST(Dispatch, AThrowingHandlerRepliesOnceAndPoisonsItsLock) {
    testing::TestApp t;
    enum class Shape { Sync, Async, WaitsFirst };
    for (auto shape : {Shape::Sync, Shape::Async, Shape::WaitsFirst}) {
        // Shared, because the row's body holds a copy of the pointer and may run on another
        // thread, while the test examines the same lock afterwards.
        auto guarded = std::make_shared<Poisonable<int>>(0);
        auto hold_and_throw = [guarded] {
            // The guard is still alive when the exception is thrown, so it is destroyed during
            // unwinding; that is what must poison the lock.
            auto held = guarded->lock();
            **held = 1;
            throw std::runtime_error("the handler broke");
        };
        // WaitsFirst is registered as Async, since a sync row must have a handler and this shape
        // has a task.
        CommandRow row{"boom", shape == Shape::Sync ? CommandKind::Sync : CommandKind::Async, {{"name", ArgKind::Text}}, nullptr};
        if (shape == Shape::WaitsFirst)
            row.task = [hold_and_throw](App&, CommandArgs) -> Task<CommandReply> {
                auto nothing = [] {};
                // Suspends the coroutine once, so the throw comes after it has been resumed and no
                // longer within the call that started it.
                co_await co_blocking(nothing);
                hold_and_throw();
                co_return json(nullptr);
            };
        else
            row.handler = [hold_and_throw](App&, const CommandArgs&) -> CommandReply {
                hold_and_throw();
                return json(nullptr);
            };
        // The responder's last copy goes when the call is over.
        struct Over {
            // The future becomes ready when the object is destroyed, not when a reply arrives.
            // Waiting for the first reply alone would miss a second one sent later.
            std::promise<void> done;
            ~Over() { done.set_value(); }
        };
        auto over = std::make_shared<Over>();
        auto finished = over->done.get_future();
        // Atomic because the responder may run on another thread. Only the first reply is stored;
        // later ones just raise the count, which the check for 1 then catches.
        std::atomic<int> replies = 0;
        CommandReply reply;
        dispatch_row(row, t.app, {{"name", "x"}}, [&, over](CommandReply r) {
            if (replies++ == 0) reply = std::move(r);
        });
        // Drops the test's own reference, leaving only those held by copies of the responder.
        // Without this the destructor could not run and the wait below would never end.
        over.reset();
        finished.wait();
        const int shape_number = static_cast<int>(shape);
        EXPECT_EQ(replies.load(), 1) << shape_number;
        ASSERT_FALSE(reply) << shape_number;
        EXPECT_EQ(reply.error(), json("command `boom` failed: task panicked: the handler broke")) << shape_number;
        EXPECT_TRUE(guarded->is_poisoned()) << shape_number;
        // A later lock attempt returns an error with the fixed poison text; it neither blocks nor
        // throws.
        auto again = guarded->lock();
        ASSERT_FALSE(again);
        EXPECT_EQ(again.error(), kPoisonedLockText);
    }
}

// The statement runs in a child process, so the exit does not end the test run. The pattern is
// anchored at both ends: stderr must hold the message and one newline, nothing more.
TEST(StartupFailureDeathTest, EndsTheProcessWith101AndItsMessage) {
    EXPECT_EXIT(exit_startup_failure("creating the window failed: no display"), ::testing::ExitedWithCode(101),
                "^creating the window failed: no display\n$");
}

}  // namespace
}  // namespace velmora
