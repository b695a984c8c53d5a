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

// The whole command contract, written out: every name in its order, its
// kind, and its page keys with how each is read.
TEST(Dispatch, TheTableIsTheContract) {
    using enum CommandKind;
    using enum ArgKind;
    struct Row {
        std::string_view name;
        CommandKind kind;
        std::vector<ArgSpec> args;
    };
    const std::vector<Row> contract = {
        {"greet", Sync, {{"name", Text}}},
        {"get_settings", Sync, {}},
        {"set_settings", Sync, {{"settings", Json}}},
        {"is_setup_completed", Sync, {}},
        {"mark_setup_completed", Sync, {{"options", Json}}},
        {"open_appdata_folder", Sync, {}},
        {"load_elements_layout", Sync, {{"folder", Text}}},
        {"save_elements_layout", Sync, {{"folder", Text}, {"layout", Text}}},
        {"load_ai_texture_records", Sync, {{"folder", Text}}},
        {"save_ai_texture_records", Sync, {{"folder", Text}, {"records", Text}}},
        {"open_external_link", Sync, {{"url", Text}}},
        {"create_desktop_shortcut", Sync, {}},
        {"open_credits_page", Sync, {}},
        {"ai_chat_cancel", Sync, {{"requestId", Text}}},
        {"init_bridge", Async, {}},
        {"install_minecraft_runtime", Async, {}},
        {"restart_mcreator", Async, {}},
        {"list_projects", Async, {}},
        {"create_project", Async, {{"args", Json}}},
        {"list_generators", Async, {}},
        {"ping_mcreator", Async, {}},
        {"create_element", Async, {{"args", Json}}},
        {"list_elements", Async, {{"modid", Text}, {"folder", OptionalText}}},
        {"get_element", Async, {{"modid", Text}, {"name", Text}, {"folder", OptionalText}}},
        {"update_element", Async, {{"modid", Text}, {"name", Text}, {"fields", Json}, {"folder", OptionalText}}},
        {"delete_element", Async, {{"modid", Text}, {"name", Text}, {"folder", OptionalText}}},
        {"ensure_target", Async, {{"args", Json}}},
        {"mark_targets_dirty", Async, {{"args", Json}}},
        {"launch_game", Async, {{"modid", Text}, {"projectFolder", Text}}},
        {"stop_game", Async, {}},
        {"is_game_running", Async, {}},
        {"list_textures", Async, {{"modid", Text}, {"type", OptionalText}, {"folder", OptionalText}}},
        {"import_texture", Async, {{"modid", Text}, {"type", Text}, {"name", Text}, {"sourcePath", Text}, {"folder", OptionalText}}},
        {"delete_texture", Async, {{"modid", Text}, {"type", Text}, {"name", Text}, {"folder", OptionalText}}},
        {"list_sounds", Async, {{"modid", Text}, {"folder", OptionalText}}},
        {"import_sound", Async, {{"modid", Text}, {"name", Text}, {"category", OptionalText}, {"subtitle", OptionalText}, {"sourcePath", Text}, {"folder", OptionalText}}},
        {"delete_sound", Async, {{"modid", Text}, {"name", Text}, {"folder", OptionalText}}},
        {"list_models", Async, {{"modid", Text}, {"folder", OptionalText}}},
        {"import_model", Async, {{"modid", Text}, {"name", Text}, {"sourcePath", OptionalText}, {"dataBase64", OptionalText}, {"folder", OptionalText}}},
        {"delete_model", Async, {{"modid", Text}, {"name", Text}, {"folder", OptionalText}}},
        {"read_resource_file", Async, {{"modid", Text}, {"path", Text}, {"folder", OptionalText}}},
        {"auth_start_login", Async, {}},
        {"auth_restore", Async, {}},
        {"auth_complete_callback", Async, {{"callback", Text}}},
        {"auth_initial_callback", Async, {}},
        {"auth_logout", Async, {}},
        {"auth_get_credits", Async, {}},
        {"ai_chat_stream", Async, {{"requestId", Text}, {"messages", Json}, {"project", OptionalJson}, {"settings", OptionalJson}, {"requestMode", OptionalText}}},
        {"texture_search", Async, {{"category", Text}, {"source", OptionalText}, {"query", OptionalText}, {"limit", OptionalNumber}}},
        {"texture_generate", Async, {{"category", Text}, {"name", Text}, {"description", Text}, {"operationId", OptionalText}, {"requestedWidth", OptionalNumber}, {"requestedHeight", OptionalNumber}}},
        {"texture_palette", Async, {{"samplePath", Text}}},
        {"texture_recolor", Async, {{"samplePath", Text}, {"token", Text}, {"colors", List}}},
        {"texture_palette_png", Async, {{"pngBase64", Text}, {"path", Text}}},
        {"texture_recolor_png", Async, {{"pngBase64", Text}, {"path", Text}, {"token", Text}, {"colors", List}}},
        {"texture_stage_sample", Async, {{"samplePath", Text}}},
        {"mod_model_search", Async, {{"source", Text}, {"query", OptionalText}, {"limit", OptionalNumber}}},
        {"mod_model_sample", Async, {{"source", Text}, {"modelName", Text}}},
        {"record_mod_license", Async, {{"folder", Text}, {"source", Text}}},
        {"cloud_backup_create", Async, {{"folder", Text}}},
        {"cloud_backup_list", Async, {}},
        {"cloud_backup_delete", Async, {{"projectId", Text}}},
        {"cloud_backup_restore", Async, {{"folder", Text}, {"projectId", Text}}},
    };
    const auto table = command_table();
    ASSERT_EQ(table.size(), 62u);
    ASSERT_EQ(contract.size(), 62u);
    for (std::size_t i = 0; i < contract.size(); ++i) {
        const auto& want = contract[i];
        const auto& row = table[i];
        EXPECT_EQ(row.name, want.name) << "row " << i;
        EXPECT_EQ(row.kind, want.kind) << want.name;
        ASSERT_EQ(row.args.size(), want.args.size()) << want.name;
        for (std::size_t k = 0; k < want.args.size(); ++k) {
            EXPECT_EQ(row.args[k].key, want.args[k].key) << want.name;
            EXPECT_EQ(row.args[k].kind, want.args[k].kind) << want.name << "." << want.args[k].key;
        }
        // A command runs to its end (handler) or waits without a thread (task).
        EXPECT_NE(static_cast<bool>(row.handler), static_cast<bool>(row.task)) << want.name;
        if (row.kind == Sync) EXPECT_TRUE(row.handler) << want.name;
    }
    EXPECT_EQ(std::ranges::count(table, Sync, &CommandRow::kind), 14);
}

// A handler that throws is a bug, but the page still gets exactly one reply,
// and a lock it held stays refused to everyone after it; a command that
// waits and throws after its wait is no different.
TEST(Dispatch, AThrowingHandlerRepliesOnceAndPoisonsItsLock) {
    testing::TestApp t;
    enum class Shape { Sync, Async, WaitsFirst };
    for (auto shape : {Shape::Sync, Shape::Async, Shape::WaitsFirst}) {
        auto guarded = std::make_shared<Poisonable<int>>(0);
        auto hold_and_throw = [guarded] {
            auto held = guarded->lock();
            **held = 1;
            throw std::runtime_error("the handler broke");
        };
        CommandRow row{"boom", shape == Shape::Sync ? CommandKind::Sync : CommandKind::Async, {{"name", ArgKind::Text}}, nullptr};
        if (shape == Shape::WaitsFirst)
            row.task = [hold_and_throw](App&, CommandArgs) -> Task<CommandReply> {
                auto nothing = [] {};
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
            std::promise<void> done;
            ~Over() { done.set_value(); }
        };
        auto over = std::make_shared<Over>();
        auto finished = over->done.get_future();
        std::atomic<int> replies = 0;
        CommandReply reply;
        dispatch_row(row, t.app, {{"name", "x"}}, [&, over](CommandReply r) {
            if (replies++ == 0) reply = std::move(r);
        });
        over.reset();
        finished.wait();
        const int shape_number = static_cast<int>(shape);
        EXPECT_EQ(replies.load(), 1) << shape_number;
        ASSERT_FALSE(reply) << shape_number;
        EXPECT_EQ(reply.error(), json("command `boom` failed: task panicked: the handler broke")) << shape_number;
        EXPECT_TRUE(guarded->is_poisoned()) << shape_number;
        auto again = guarded->lock();
        ASSERT_FALSE(again);
        EXPECT_EQ(again.error(), kPoisonedLockText);
    }
}

TEST(StartupFailureDeathTest, EndsTheProcessWith101AndItsMessage) {
    EXPECT_EXIT(exit_startup_failure("creating the window failed: no display"), ::testing::ExitedWithCode(101),
                "^creating the window failed: no display\n$");
}

}  // namespace
}  // namespace velmora
