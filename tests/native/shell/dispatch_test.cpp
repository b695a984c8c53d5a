#include <gmock/gmock.h>

#include "native/shell/command_table.hpp"
#include "native/shell/dispatch.hpp"
#include "tests/native/support/test_app.hpp"

namespace velmora {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

CommandRow probe_row() {
    return {"probe", CommandKind::Sync,
            {{"name", ArgKind::Text}, {"folder", ArgKind::OptionalText}, {"limit", ArgKind::OptionalNumber},
             {"project", ArgKind::OptionalJson}, {"settings", ArgKind::Json}, {"colors", ArgKind::List}},
            nullptr};
}

struct ArgCase {
    const char* label;
    json args;
    const char* error;  // nullptr: accepted
};

TEST(CommandArgs, ReadsEachKindByTheTable) {
    const ArgCase cases[] = {
        {"all present", {{"name", "a"}, {"folder", ""}, {"limit", 3}, {"project", {1}}, {"settings", {}}, {"colors", json::array()}}, nullptr},
        {"optionals missing", {{"name", "a"}, {"settings", 1}, {"colors", {1}}}, nullptr},
        {"optionals null", {{"name", "a"}, {"folder", nullptr}, {"limit", nullptr}, {"project", nullptr}, {"settings", 1}, {"colors", {1}}}, nullptr},
        {"required json null", {{"name", "a"}, {"settings", nullptr}, {"colors", {1}}}, nullptr},
        {"extra keys ignored", {{"name", "a"}, {"settings", 1}, {"colors", {1}}, {"Name", 5}, {"zzz", nullptr}}, nullptr},
        {"text missing", {{"settings", 1}, {"colors", {1}}},
         "invalid args `name` for command `probe`: command probe missing required key name"},
        {"text null", {{"name", nullptr}, {"settings", 1}, {"colors", {1}}},
         "invalid args `name` for command `probe`: invalid type: null, expected a string"},
        {"text number", {{"name", 5}, {"settings", 1}, {"colors", {1}}},
         "invalid args `name` for command `probe`: invalid type: integer `5`, expected a string"},
        {"key case differs", {{"Name", "a"}, {"settings", 1}, {"colors", {1}}},
         "invalid args `name` for command `probe`: command probe missing required key name"},
        {"optional text wrong type", {{"name", "a"}, {"folder", true}, {"settings", 1}, {"colors", {1}}},
         "invalid args `folder` for command `probe`: invalid type: boolean `true`, expected a string"},
        {"optional number wrong type", {{"name", "a"}, {"limit", "3"}, {"settings", 1}, {"colors", {1}}},
         "invalid args `limit` for command `probe`: invalid type: string \"3\", expected a number"},
        {"required json missing", {{"name", "a"}, {"colors", {1}}},
         "invalid args `settings` for command `probe`: command probe missing required key settings"},
        {"list null", {{"name", "a"}, {"settings", 1}, {"colors", nullptr}},
         "invalid args `colors` for command `probe`: invalid type: null, expected a sequence"},
        {"list object", {{"name", "a"}, {"settings", 1}, {"colors", json::object()}},
         "invalid args `colors` for command `probe`: invalid type: map, expected a sequence"},
        {"first bad key wins", {{"name", 1}, {"colors", 2}},
         "invalid args `name` for command `probe`: invalid type: integer `1`, expected a string"},
    };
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
    auto read = read_command_args(probe_row(), {{"name", "n"}, {"folder", nullptr}, {"limit", 2.5}, {"settings", nullptr}, {"colors", {1, 2}}});
    ASSERT_TRUE(read);
    EXPECT_EQ(read->text("name"), "n");
    EXPECT_FALSE(read->optional_text("folder"));
    EXPECT_EQ(read->optional_number("limit"), 2.5);
    EXPECT_FALSE(read->optional_json("project"));
    EXPECT_TRUE(read->json_value("settings").is_null());
    EXPECT_EQ(read->list("colors").size(), 2u);
}

TEST(Dispatch, MatchesNamesExactly) {
    testing::TestApp t;
    for (const char* name : {"Greet", "greet ", " greet", "gree", "greetx", ""}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(invoke_dispatch(t.app, name, json::object(), [](CommandReply) { FAIL() << "replied"; }));
    }
    auto reply = testing::invoke(t.app, "greet", {{"name", "Ada"}});
    ASSERT_TRUE(reply);
    EXPECT_THAT(reply->get<std::string>(), StartsWith("Hello, Ada! "));
}

TEST(Dispatch, CommandNamesAreUnique) {
    std::set<std::string_view> seen;
    for (const auto& row : command_table()) EXPECT_TRUE(seen.insert(row.name).second) << row.name;
}

TEST(Dispatch, RowsFollowTheContractOrderAndKinds) {
    std::ptrdiff_t last = -1;
    for (const auto& row : command_table()) {
        auto it = std::ranges::find(kCommandOrder, row.name, &CommandOrderEntry::name);
        ASSERT_NE(it, kCommandOrder.end()) << row.name << " is not a command of the contract";
        EXPECT_EQ(it->kind, row.kind) << row.name;
        EXPECT_GT(it - kCommandOrder.begin(), last) << row.name;
        last = it - kCommandOrder.begin();
    }
}

}  // namespace
}  // namespace velmora
