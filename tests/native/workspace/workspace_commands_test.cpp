// The workspace commands through the dispatcher against the stand-in engine,
// started through the real launch path; every engine request is checked
// against what the stand-in received.
#include <gmock/gmock.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "native/common/encoding.hpp"
#include "native/app/app_state.hpp"
#include "tests/native/support/engine_home.hpp"
#include "tests/native/support/files.hpp"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::read_file;
using ::testing::StartsWith;

// The byte 0x89 cannot start a UTF-8 character, so these contents cannot travel as plain JSON
// text; the read check below has to decode base64 to get them back.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "stand-in pixels";
const std::string kOgg = "OggS stand-in sound";

// Makes missing parent folders first, since opening a stream does not. An existing file is
// truncated, which lets a test replace a game script, and the temporary stream is closed by the
// end of the statement, so the bytes are there when the next command runs.
void write_file(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Gives each test its own engine home, data directory and application. Tests go through the
// dispatcher with call or ok, then look at three records: the reply, the events kept by t.host,
// and the requests and launches kept by home. The events add up over a whole test, so expected
// counts are running totals.
class WorkspaceCommands : public ::testing::Test {
protected:
    WorkspaceCommands() : data_home("XDG_DATA_HOME", (home.dir() / "data").string()) {
        AppConfig config = testing::EngineHome::fast_config();
        // Generous reply timeouts: a passing run never waits for them.
        auto& timings = config.bridge.timings;
        timings.long_reply = timings.listing_reply = timings.other_reply = std::chrono::seconds(20);
        // Log lines reach the page by polling, so a short interval keeps the waits in await_events
        // brief.
        config.game_log_poll = std::chrono::milliseconds(5);
        t.app.config = config;
    }

    CommandReply call(std::string_view name, const json& args = json::object()) { return testing::invoke(t.app, name, args); }
    // For calls that must succeed. A failure is recorded without ending the test, and the null
    // returned then makes later lookups such as ["elements"] yield null, so the comparisons fail
    // too. Use call where an error is expected.
    json ok(std::string_view name, const json& args = json::object()) {
        auto reply = call(name, args);
        EXPECT_TRUE(reply) << name << ": " << reply.error();
        return reply ? json(*reply) : json();
    }

    // Wait (polling the recorded events) until `count` events of `name` came.
    std::vector<testing::RecordedEvent> await_events(std::string_view name, std::size_t count) {
        // The deadline turns a lost event into a test failure instead of a hang. On timeout the
        // shorter list is returned, so callers that index into it have to assert its size first.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (t.host->events_named(name).size() < count && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return t.host->events_named(name);
    }

    json project_args(const std::string& modid) {
        return {{"modid", modid},
                {"name", "Ruby Mod"},
                {"version", "1.0.0"},
                {"description", "d"},
                {"author", "a"},
                {"license", "MIT"},
                {"generator", "neoforge-1.21.1"},
                {"mod_elements_package", "com.velmoraai.rubymod"},
                {"targets", {"neoforge-1.21.1", "fabric-1.21.1"}},
                {"primary_generator", "neoforge-1.21.1"}};
    }

    // Lies below the XDG_DATA_HOME that the constructor sets. A texture here is deleted once its
    // import succeeds; a file elsewhere is left alone, even under a similar name.
    fs::path staging() const { return home.dir() / "data" / "com.velmoraai.app" / "generated-textures"; }

    // The order of these members matters: data_home is built from home's directory, and t is
    // constructed with the variable already set. Destruction runs the other way, so the
    // application goes before the environment setting and the directories it uses.
    testing::EngineHome home;
    testing::ScopedEnv data_home;
    testing::TestApp t;
};

// One long scenario in which later steps build on earlier ones. The mcreator-progress totals show
// it: create_project reports 3 events, create_element brings the total to 5 and ensure_target to
// 7, so a step added or moved here shifts the counts after it.
TEST_F(WorkspaceCommands, ScriptedRunOverEveryCommand) {
    // Projects and generators.
    json created = ok("create_project", {{"args", project_args("ruby_mod")}});
    // No folder was passed, so the project lands in the runtime root under its mod id.
    const fs::path folder = home.runtime_root() / "ruby_mod";
    const std::string dir = folder.string();
    EXPECT_EQ(created["modid"], "ruby_mod");  // completed by the back end
    EXPECT_EQ(created["folder"], dir);
    EXPECT_TRUE(fs::is_regular_file(folder / "ruby_mod.mcreator"));
    auto progress = t.host->events_named("mcreator-progress");
    ASSERT_EQ(progress.size(), 3u);
    EXPECT_EQ(progress[0].payload, (json{{"message", "Preparing workspace"}, {"percent", 10}}));
    EXPECT_EQ(progress[2].payload["percent"], 100);

    json projects = ok("list_projects");
    ASSERT_EQ(projects["projects"].size(), 1u);
    EXPECT_EQ(projects["projects"][0]["modid"], "ruby_mod");
    EXPECT_EQ(projects["projects"][0]["folder"], dir);
    EXPECT_EQ(ok("list_generators")["generators"][1]["id"], "fabric-1.21.1");

    // Elements.
    json element = ok("create_element", {{"args",
                                          {{"modid", "ruby_mod"},
                                           {"folder", dir},
                                           {"type", "block"},
                                           {"name", "RubyBlock"},
                                           {"fields", {{"hardness", "3"}, {"glows", true}}}}}});
    EXPECT_EQ(element["registry_name"], "ruby_block");
    EXPECT_EQ(t.host->events_named("mcreator-progress").size(), 5u);
    EXPECT_EQ(ok("list_elements", {{"modid", "ruby_mod"}, {"folder", dir}})["elements"][0]["name"], "RubyBlock");
    ok("update_element", {{"modid", "ruby_mod"}, {"name", "RubyBlock"}, {"fields", {{"hardness", "5"}}}, {"folder", dir}});
    // An update replaces the whole field map instead of merging into it: glows, set when the
    // element was created, is gone and just the new hardness remains.
    EXPECT_EQ(ok("get_element", {{"modid", "ruby_mod"}, {"name", "RubyBlock"}, {"folder", dir}})["fields"],
              (json{{"hardness", "5"}}));

    // Build targets.
    json target = ok("ensure_target", {{"args", {{"folder", dir}, {"modid", "ruby_mod"}, {"generator", "fabric-1.21.1"}}}});
    const fs::path target_dir = folder / ".targets" / "fabric-1.21.1";
    EXPECT_EQ(target["folder"], target_dir.string());
    // The target is a copy of the workspace with its elements: RubyBlock was created in the main
    // project before the target existed.
    EXPECT_TRUE(fs::is_regular_file(target_dir / "elements" / "RubyBlock.json"));
    EXPECT_EQ(t.host->events_named("mcreator-progress").size(), 7u);
    EXPECT_EQ(ok("mark_targets_dirty", {{"args", {{"folder", dir}, {"modid", "ruby_mod"}}}})["marked"], 1);
    ok("delete_element", {{"modid", "ruby_mod"}, {"name", "RubyBlock"}, {"folder", dir}});
    EXPECT_TRUE(ok("list_elements", {{"modid", "ruby_mod"}, {"folder", dir}})["elements"].empty());

    // A staged texture: imported, removed from staging, listed, read, deleted.
    const fs::path staged = staging() / "texture-42.png";
    write_file(staged, kPng);
    json imported =
        ok("import_texture",
           {{"modid", "ruby_mod"}, {"type", "block"}, {"name", "ruby"}, {"sourcePath", staged.string()}, {"folder", dir}});
    EXPECT_FALSE(fs::exists(staged));
    const std::string texture_path = imported["path"];
    // The returned path is relative to the project folder, and the same text is what
    // read_resource_file takes further down.
    EXPECT_EQ(read_file(folder / texture_path), kPng);
    json textures = ok("list_textures", {{"modid", "ruby_mod"}, {"folder", dir}});
    ASSERT_EQ(textures["textures"].size(), 1u);
    EXPECT_EQ(textures["textures"][0]["path"], texture_path);
    json read = ok("read_resource_file", {{"modid", "ruby_mod"}, {"path", texture_path}, {"folder", dir}});
    EXPECT_EQ(read["mime"], "image/png");
    auto bytes = base64_decode(read["data"].get<std::string>());
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), kPng);
    ok("delete_texture", {{"modid", "ruby_mod"}, {"type", "block"}, {"name", "ruby"}, {"folder", dir}});
    EXPECT_TRUE(ok("list_textures", {{"modid", "ruby_mod"}, {"folder", dir}})["textures"].empty());

    // A sound and a model from its content.
    const fs::path sound = home.dir() / "ding.ogg";
    write_file(sound, kOgg);
    ok("import_sound", {{"modid", "ruby_mod"}, {"name", "ding"}, {"sourcePath", sound.string()}, {"folder", dir}});
    json sounds = ok("list_sounds", {{"modid", "ruby_mod"}, {"folder", dir}});
    ASSERT_EQ(sounds["sounds"].size(), 1u);
    // The import named no category; the command fills in neutral before the request goes to the
    // engine.
    EXPECT_EQ(sounds["sounds"][0]["category"], "neutral");
    ok("delete_sound", {{"modid", "ruby_mod"}, {"name", "ding"}, {"folder", dir}});
    ok("import_model",
       {{"modid", "ruby_mod"}, {"name", "gem.json"}, {"dataBase64", "eyJwYXJlbnQiOiJibG9jayJ9"}, {"folder", dir}});
    json models = ok("list_models", {{"modid", "ruby_mod"}, {"folder", dir}});
    ASSERT_EQ(models["models"].size(), 1u);
    // Content sent as dataBase64 is stored decoded, byte for byte, with no source file involved.
    EXPECT_EQ(read_file(folder / models["models"][0]["path"].get<std::string>()), R"({"parent":"block"})");
    ok("delete_model", {{"modid", "ruby_mod"}, {"name", "gem.json"}, {"folder", dir}});

    // The game: ordered log lines, then its end with the status.
    write_file(folder / "standin-game.json", json{{"lines",
                                                   {{{"stream", "system"}, {"text", "Starting"}},
                                                    {{"stream", "stdout"}, {"text", "hello"}},
                                                    {{"raw", "[stdout] hal"}, {"pause_ms", 0}},
                                                    {{"raw", "f\r\n"}},
                                                    {{"stream", "stderr"}, {"text", "warn"}},
                                                    {{"stream", "system"}, {"text", ""}}}},
                                                  {"exit_code", 3}}
                                                 .dump());
    EXPECT_EQ(ok("launch_game", {{"modid", "ruby_mod"}, {"projectFolder", dir}}), "Game launched for modid=ruby_mod");
    // launch_game answers while the game is still running, so its end has to be awaited. The log
    // events are then read without another wait, which relies on game-exited coming after the last
    // line.
    auto exited = await_events("game-exited", 1);
    ASSERT_EQ(exited.size(), 1u);
    EXPECT_EQ(exited[0].payload, (json{{"status", 3}}));
    std::vector<std::string> lines;
    for (const auto& e : t.host->events_named("game-log"))
        lines.push_back(e.payload["stream"].get<std::string>() + ":" + e.payload["line"].get<std::string>());
    // The two raw pieces "[stdout] hal" and "f\r\n" arrive as the single line half: text is held
    // back until its newline, the bracketed prefix becomes the stream name and the carriage return
    // is dropped. A line with empty text is still reported.
    EXPECT_THAT(lines, ElementsAre("system:Starting", "stdout:hello", "stdout:half", "stderr:warn", "system:"));
    EXPECT_EQ(ok("is_game_running"), false);

    // A game that runs until it is stopped.
    write_file(folder / "standin-game.json", json{{"lines", {{{"stream", "stdout"}, {"text", "up"}}}}, {"hold", true}}.dump());
    ok("launch_game", {{"modid", "ruby_mod"}, {"projectFolder", dir}});
    EXPECT_EQ(ok("is_game_running"), true);
    auto second = call("launch_game", {{"modid", "ruby_mod"}, {"projectFolder", dir}});
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), "A game is already running");
    // The first run left 5 lines, so this waits for a sixth, the held game's "up". The stop below
    // then meets a game that is really running and whose output is being followed.
    await_events("game-log", lines.size() + 1);
    EXPECT_EQ(ok("stop_game"), "Game stopped");
    // Read straight after the reply, so the event must be out before stop_game returns. A stopped
    // game reports killed with status -1, unlike the plain exit code of a game that ends by
    // itself.
    EXPECT_EQ(t.host->events_named("game-exited").back().payload, (json{{"killed", true}, {"status", -1}}));
    EXPECT_EQ(ok("is_game_running"), false);
    // Stopping with no game running is a success with another text, and it adds no event: the
    // total stays at 2, one for the natural end and one for the stop.
    EXPECT_EQ(ok("stop_game"), "Game is not running");
    EXPECT_EQ(t.host->events_named("game-exited").size(), 2u);
}

// One row per call: the page's arguments and the exact request line the
// stand-in engine received for them.
TEST_F(WorkspaceCommands, EngineArgumentsAsReceivedByTheEngine) {
    // The blanks around demo show the two uses of the mod id: the folder is derived from the
    // trimmed text, while the engine still receives " demo " as written.
    ok("create_project", {{"args", {{"modid", " demo "}, {"name", "Demo"}}}});
    const std::string dir = (home.runtime_root() / "demo").string();
    const fs::path staged = staging() / "texture-7.png";
    write_file(staged, kPng);
    // A held game is still running when the stop_game row, the last one, follows the launch_game
    // row that starts it.
    write_file(home.runtime_root() / "demo" / "standin-game.json", json{{"hold", true}}.dump());
    struct Row {
        const char* command;
        // The page writes camelCase names, and the request carries the engine's own: sourcePath
        // becomes source_path, dataBase64 becomes data_base64 and projectFolder becomes folder.
        json page_args;
        json request;  // the parsed request line
    };
    // The request arguments for rows whose input shrinks to the same pair, such as a null type
    // that is dropped or a projectFolder ending in "/." that is normalized.
    const json p = {{"modid", "demo"}, {"folder", dir}};
    // The rows pin down how optional values travel. A null or absent folder or type is left out,
    // while an empty string is sent as it is. A null fields is passed on, a missing category
    // becomes neutral and a missing subtitle is sent as null. For import_model, non-empty
    // dataBase64 wins over sourcePath, and an empty one falls back to it. Where the page wraps its
    // arguments in args, create_element and mark_targets_dirty forward even a string unchecked.
    const Row rows[] = {
        {"list_projects", {{"ignored", 1}}, {{"cmd", "list_projects"}}},
        {"list_generators", json::object(), {{"cmd", "list_generators"}}},
        {"ping_mcreator", json::object(), {{"cmd", "ping"}}},
        {"create_element", {{"args", "not an object"}}, {{"cmd", "create_element"}, {"args", "not an object"}}},
        {"list_elements", {{"modid", "demo"}, {"folder", nullptr}}, {{"cmd", "list_elements"}, {"args", {{"modid", "demo"}}}}},
        {"list_elements", {{"modid", "demo"}}, {{"cmd", "list_elements"}, {"args", {{"modid", "demo"}}}}},
        {"get_element",
         {{"modid", "demo"}, {"name", "X"}, {"folder", ""}},
         {{"cmd", "get_element"}, {"args", {{"modid", "demo"}, {"name", "X"}, {"folder", ""}}}}},
        {"update_element",
         {{"modid", "demo"}, {"name", "X"}, {"fields", nullptr}, {"folder", dir}},
         {{"cmd", "update_element"}, {"args", {{"modid", "demo"}, {"name", "X"}, {"fields", nullptr}, {"folder", dir}}}}},
        {"delete_element",
         {{"modid", "demo"}, {"name", ""}},
         {{"cmd", "delete_element"}, {"args", {{"modid", "demo"}, {"name", ""}}}}},
        {"ensure_target",
         {{"args", {{"modid", "demo"}, {"folder", dir}}}},
         {{"cmd", "ensure_target"}, {"args", {{"modid", "demo"}, {"folder", dir}}}}},
        {"mark_targets_dirty", {{"args", nullptr}}, {{"cmd", "mark_targets_dirty"}, {"args", nullptr}}},
        {"mark_targets_dirty", {{"args", "x"}}, {{"cmd", "mark_targets_dirty"}, {"args", "x"}}},
        {"list_textures", {{"modid", "demo"}, {"type", nullptr}, {"folder", dir}}, {{"cmd", "list_textures"}, {"args", p}}},
        {"list_textures",
         {{"modid", "demo"}, {"type", "item"}},
         {{"cmd", "list_textures"}, {"args", {{"modid", "demo"}, {"type", "item"}}}}},
        {"import_texture",
         {{"modid", "demo"}, {"type", "block"}, {"name", "t"}, {"sourcePath", staged.string()}, {"folder", dir}},
         {{"cmd", "import_texture"},
          {"args", {{"modid", "demo"}, {"type", "block"}, {"name", "t"}, {"source_path", staged.string()}, {"folder", dir}}}}},
        {"delete_texture",
         {{"modid", "demo"}, {"type", "block"}, {"name", "t"}},
         {{"cmd", "delete_texture"}, {"args", {{"modid", "demo"}, {"type", "block"}, {"name", "t"}}}}},
        {"list_sounds",
         {{"modid", "demo"}, {"folder", ""}},
         {{"cmd", "list_sounds"}, {"args", {{"modid", "demo"}, {"folder", ""}}}}},
        {"import_sound",
         {{"modid", "demo"}, {"name", "s"}, {"category", nullptr}, {"sourcePath", "/no/such.ogg"}},
         {{"cmd", "import_sound"},
          {"args",
           {{"modid", "demo"}, {"name", "s"}, {"category", "neutral"}, {"subtitle", nullptr}, {"source_path", "/no/such.ogg"}}}}},
        {"import_sound",
         {{"modid", "demo"}, {"name", "s"}, {"category", ""}, {"subtitle", ""}, {"sourcePath", ""}, {"folder", dir}},
         {{"cmd", "import_sound"},
          {"args",
           {{"modid", "demo"}, {"name", "s"}, {"category", ""}, {"subtitle", ""}, {"source_path", ""}, {"folder", dir}}}}},
        {"delete_sound",
         {{"modid", "demo"}, {"name", "s"}, {"folder", dir}},
         {{"cmd", "delete_sound"}, {"args", {{"modid", "demo"}, {"name", "s"}, {"folder", dir}}}}},
        {"list_models", {{"modid", "demo"}}, {{"cmd", "list_models"}, {"args", {{"modid", "demo"}}}}},
        {"import_model",
         {{"modid", "demo"}, {"name", "m"}, {"sourcePath", "/a"}, {"dataBase64", "e30="}},
         {{"cmd", "import_model"}, {"args", {{"modid", "demo"}, {"name", "m"}, {"data_base64", "e30="}}}}},
        {"import_model",
         {{"modid", "demo"}, {"name", "m"}, {"sourcePath", "/a"}, {"dataBase64", ""}},
         {{"cmd", "import_model"}, {"args", {{"modid", "demo"}, {"name", "m"}, {"source_path", "/a"}}}}},
        {"import_model",
         {{"modid", "demo"}, {"name", "m"}, {"dataBase64", nullptr}, {"folder", dir}},
         {{"cmd", "import_model"}, {"args", {{"modid", "demo"}, {"name", "m"}, {"folder", dir}}}}},
        {"import_model",
         {{"modid", "demo"}, {"name", "m"}, {"sourcePath", ""}},
         {{"cmd", "import_model"}, {"args", {{"modid", "demo"}, {"name", "m"}, {"source_path", ""}}}}},
        {"delete_model",
         {{"modid", "demo"}, {"name", "m"}},
         {{"cmd", "delete_model"}, {"args", {{"modid", "demo"}, {"name", "m"}}}}},
        {"read_resource_file",
         {{"modid", "demo"}, {"path", ""}, {"folder", dir}},
         {{"cmd", "read_resource_file"}, {"args", {{"modid", "demo"}, {"path", ""}, {"folder", dir}}}}},
        {"launch_game",
         {{"modid", " "}, {"projectFolder", dir}},
         {{"cmd", "run_game"}, {"args", {{"modid", " "}, {"folder", dir}}}}},
        {"launch_game", {{"modid", "demo"}, {"projectFolder", dir + "/."}}, {{"cmd", "run_game"}, {"args", p}}},
        {"stop_game", json::object(), {{"cmd", "stop_game"}}},
    };
    // The baseline for the loop: create_project has sent one request, and starting the engine
    // added none of its own.
    auto requests = home.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(json::parse(requests[0]),
              (json{{"cmd", "create_project"}, {"args", {{"modid", " demo "}, {"name", "Demo"}, {"folder", dir}}}}));
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.command) + " " + row.page_args.dump());
        (void)call(row.command, row.page_args);  // the engine's answer does not matter here
        auto now = home.requests();
        // Rows the engine refuses count as well, such as the import of /no/such.ogg. The assertion
        // ends the test because a missing or extra request would shift the comparison of every
        // later row.
        ASSERT_EQ(now.size(), requests.size() + 1) << "exactly one request per call";
        EXPECT_EQ(json::parse(now.back()), row.request);
        // Compact, sorted keys: the line is the JSON library's own dump.
        EXPECT_EQ(now.back(), row.request.dump());
        requests = std::move(now);
    }
    // A staged file whose import succeeded has gone; a failed import of one
    // would have left it (see StagedTextureStaysWhenTheImportFails).
    EXPECT_FALSE(fs::exists(staged));
}

// Deleting a source file takes two conditions, a place in the staging folder and a successful
// import. The lookalike fails the first, the refused import fails the second, and the retry at the
// end meets both.
TEST_F(WorkspaceCommands, StagedTextureStaysWhenTheImportFailsAndOtherFilesAreNeverTouched) {
    ok("create_project", {{"args", {{"modid", "demo"}}}});
    const std::string dir = (home.runtime_root() / "demo").string();
    const fs::path staged = staging() / "texture-42.png";
    const fs::path lookalike = home.dir() / "texture-17.png";
    write_file(lookalike, kPng);
    // Besides checking the lookalike, this import takes the name a, which is what makes the staged
    // import below fail.
    ok("import_texture",
       {{"modid", "demo"}, {"type", "item"}, {"name", "a"}, {"sourcePath", lookalike.string()}, {"folder", dir}});
    EXPECT_TRUE(fs::exists(lookalike));

    write_file(staged, kPng);
    // The engine refuses a second texture of the same name.
    auto refused = call("import_texture",
                        {{"modid", "demo"}, {"type", "item"}, {"name", "a"}, {"sourcePath", staged.string()}, {"folder", dir}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "backend error: a texture named a already exists");
    EXPECT_TRUE(fs::exists(staged));
    // Frees the name, so the same call with the same staged file now succeeds and removes it.
    ok("delete_texture", {{"modid", "demo"}, {"type", "item"}, {"name", "a"}, {"folder", dir}});
    ok("import_texture", {{"modid", "demo"}, {"type", "item"}, {"name", "a"}, {"sourcePath", staged.string()}, {"folder", dir}});
    EXPECT_FALSE(fs::exists(staged));
}

// Goes from failures before the engine is started to failures that leave it unusable. The order
// matters: the first part asserts that there were no launches at all, and the poisoned slot stays
// poisoned, so nothing that needs a working engine can follow it on this application.
TEST_F(WorkspaceCommands, FailuresOfTheFrame) {
    // Bad page arguments: the shell's text, nothing reaches the engine.
    auto bad = call("list_elements", {{"modid", 5}});
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), "invalid args `modid` for command `list_elements`: invalid type: integer `5`, expected a string");
    auto first = call("delete_model", json::object());
    ASSERT_FALSE(first);
    // Both modid and name are missing here, and the first one is reported.
    EXPECT_THAT(first.error().get<std::string>(), StartsWith("invalid args `modid`"));
    auto no_fields = call("update_element", {{"modid", "m"}, {"name", "n"}});
    ASSERT_FALSE(no_fields);
    // Leaving fields out is an error, although an explicit null is accepted and forwarded, as the
    // request table above shows.
    EXPECT_THAT(no_fields.error().get<std::string>(), StartsWith("invalid args `fields`"));
    // create_project's own checks come before any engine start.
    auto escape = call("create_project", {{"args", {{"modid", "../../outside"}}}});
    ASSERT_FALSE(escape);
    EXPECT_EQ(escape.error(),
              "modid must be 1 to 64 characters long and use only lower-case letters a to z, digits and underscores");
    auto null_args = call("create_project", {{"args", nullptr}});
    ASSERT_FALSE(null_args);
    EXPECT_EQ(null_args.error(), "create_project arguments must be an object");
    EXPECT_TRUE(fs::is_directory(home.runtime_root()));  // made before the checks
    EXPECT_TRUE(home.requests().empty());
    EXPECT_TRUE(home.launches().empty());

    // Engine "error" replies keep the engine.
    auto refused = call("get_element", {{"modid", "nothing"}, {"name", "x"}});
    ASSERT_FALSE(refused);
    EXPECT_THAT(refused.error().get<std::string>(), StartsWith("backend error: no project at "));
    ok("list_generators");
    // One launch for both calls: the engine that refused get_element went on to answer
    // list_generators.
    EXPECT_EQ(home.launches().size(), 1u);

    // launch_game's own checks.
    auto empty_modid = call("launch_game", {{"modid", ""}, {"projectFolder", "/definitely/missing"}});
    ASSERT_FALSE(empty_modid);
    // The mod id is checked before the folder, so the missing path is not what gets reported.
    EXPECT_EQ(empty_modid.error(), "modid is required");
    auto not_workspace = call("launch_game", {{"modid", "m"}, {"projectFolder", home.dir().string()}});
    ASSERT_FALSE(not_workspace);
    EXPECT_EQ(not_workspace.error(), "Project folder is not a mod workspace");
    // A failed run clears the flag.
    ok("create_project", {{"args", {{"modid", "demo"}}}});
    const std::string dir = (home.runtime_root() / "demo").string();
    auto wrong = call("launch_game", {{"modid", "other"}, {"projectFolder", dir}});
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error(), "backend error: the project's mod id is not other");
    EXPECT_EQ(ok("is_game_running"), false);
    // The log file exists even though the engine refused the run.
    EXPECT_TRUE(fs::is_regular_file(fs::path(dir) / "game-output.log"));

    // A poisoned engine slot: each command reports it with its own prefix.
    {
        // The inner scope releases the slot before the commands below lock it themselves. The
        // poison outlasts the guard, which is what they then run into.
        auto guard = t.app.state->bridge.lock();
        ASSERT_TRUE(guard);
        guard->poison();
    }
    const std::size_t sent = home.requests().size();
    struct Case {
        const char* command;
        json args;
        // The wording differs by command: list_projects and create_element say "lock error: ", the
        // other rows "lock: ". The text after the prefix is shared.
        const char* prefix;
    } cases[] = {
        {"list_projects", json::object(), "lock error: "},
        {"create_element", {{"args", json::object()}}, "lock error: "},
        {"list_elements", {{"modid", "demo"}}, "lock: "},
        {"read_resource_file", {{"modid", "demo"}, {"path", "p"}}, "lock: "},
        {"launch_game", {{"modid", "demo"}, {"projectFolder", dir}}, "lock: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        auto reply = call(c.command, c.args);
        ASSERT_FALSE(reply);
        EXPECT_EQ(reply.error(), std::string(c.prefix) + "poisoned lock: another task failed inside");
    }
    // The failed launch_game above must not leave the game marked as running. The answer also
    // shows that is_game_running works without the engine slot.
    EXPECT_EQ(ok("is_game_running"), false);
    const fs::path staged = staging() / "texture-5.png";
    write_file(staged, kPng);
    auto locked_import =
        call("import_texture", {{"modid", "demo"}, {"type", "item"}, {"name", "n"}, {"sourcePath", staged.string()}});
    ASSERT_FALSE(locked_import);
    EXPECT_EQ(locked_import.error(), "lock: poisoned lock: another task failed inside");
    // An import that stops at the lock counts as failed too, so the staged file stays for another
    // try.
    EXPECT_TRUE(fs::exists(staged));
    EXPECT_EQ(home.requests().size(), sent);

    // Without the shared state.
    testing::TestApp stateless;
    // Done on a second application, so the fixture's own state is left alone. Even
    // is_game_running, which got past the poisoned slot, needs the shared state.
    stateless.app.state.reset();
    for (const char* command : {"list_projects", "stop_game", "is_game_running"}) {
        auto reply = testing::invoke(stateless.app, command);
        ASSERT_FALSE(reply);
        EXPECT_EQ(reply.error(), "state not found");
    }
}

TEST_F(WorkspaceCommands, CommandsIssuedTogetherShareOneEngineOneAfterTheOther) {
    std::vector<std::thread> callers;
    // Sized before the threads start: each one writes its own element and the vector does not
    // grow, so no lock is needed.
    std::vector<CommandReply> replies(6);
    for (std::size_t i = 0; i < replies.size(); ++i)
        callers.emplace_back([&, i] { replies[i] = call(i % 2 ? "list_generators" : "list_projects"); });
    // The replies may be read only after the joins, which also make the threads' writes visible
    // here.
    for (auto& c : callers) c.join();
    for (const auto& r : replies) EXPECT_TRUE(r) << r.error();
    // Six callers start with no engine running, yet one launch serves them, and the 6 recorded
    // requests show that none was lost or sent twice.
    EXPECT_EQ(home.launches().size(), 1u);
    EXPECT_EQ(home.requests().size(), replies.size());
}

// A relaunch right after a stop: the previous run's tail has ended before the
// new log is read, so each line of the new run reaches the page once.
TEST_F(WorkspaceCommands, EachRunHasOneTailAndEachLineArrivesOnce) {
    ok("create_project", {{"args", {{"modid", "demo"}}}});
    const fs::path folder = home.runtime_root() / "demo";
    write_file(folder / "standin-game.json",
               json{{"lines", {{{"stream", "stdout"}, {"text", "first run"}}}}, {"hold", true}}.dump());
    ok("launch_game", {{"modid", "demo"}, {"projectFolder", folder.string()}});
    // Makes sure the first run's tail has delivered its line before the stop; otherwise the
    // relaunch would not follow a tail known to be at work.
    await_events("game-log", 1);
    EXPECT_EQ(ok("stop_game"), "Game stopped");

    std::vector<json> script;
    // Forty lines without pauses fill the new log quickly, so a leftover tail would have plenty to
    // deliver a second time.
    for (int i = 0; i < 40; ++i) script.push_back({{"stream", "stdout"}, {"text", "line " + std::to_string(i)}, {"pause_ms", 0}});
    write_file(folder / "standin-game.json", json{{"lines", script}, {"exit_code", 0}}.dump());
    ok("launch_game", {{"modid", "demo"}, {"projectFolder", folder.string()}});
    // The count is 2 because the stop above already produced one game-exited event; the second
    // belongs to the new run and carries its status 0.
    auto exited = await_events("game-exited", 2);
    ASSERT_EQ(exited.size(), 2u);
    EXPECT_EQ(exited[1].payload, (json{{"status", 0}}));

    std::vector<std::string> second_run;
    for (const auto& e : t.host->events_named("game-log"))
        if (e.payload["line"] != "first run") second_run.push_back(e.payload["line"]);
    // Two tails on one log would give more than 40 lines, and a late start fewer. The loop below
    // then checks the order, and relies on this size for its indexes.
    ASSERT_EQ(second_run.size(), 40u);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(second_run[i], "line " + std::to_string(i));
    EXPECT_EQ(ok("is_game_running"), false);
}

}  // namespace
}  // namespace velmora
