/*
 * Tests two small JSON files kept under the data folder: the page's settings and the set-up state.
 * Most tests send a command through the fixture's `call`, then compare the reply with the bytes on
 * disk; a few call the functions directly to run them under a memory cap or kill them midway.
 * Throughout, a refused or failed write must leave the old file as it was and no `.tmp` file
 * beside it. Reading differs between the two: settings that cannot be read are an error, while a
 * set-up state that cannot be read falls back to looking for the engine's folder.
 */
#include <gmock/gmock.h>

#include <chrono>
#include <fstream>

#include "native/shell/settings.hpp"
#include "tests/native/support/file_size_limit.hpp"
#include "tests/native/support/kill_at_rename.hpp"
#include "tests/native/support/memory_cap.hpp"
#include "tests/native/support/test_app.hpp"
#include "tests/native/support/files.hpp"

namespace velmora {
namespace {

using testing::read_file;
using testing::ScopedEnv;
using ::testing::StartsWith;
using testing::TempDir;
namespace fs = std::filesystem;

// Creates the folders above `path` and replaces what the file held. Binary mode keeps the bytes as
// given, and the unnamed stream closes at the end of its statement, so the text is on disk when
// this returns.
void write_all(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Looks at the folder's own entries only, not below them. The folder must exist, or the iterator
// throws.
std::vector<std::string> leftovers(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().extension() == ".tmp") names.push_back(entry.path().filename().string());
    return names;
}

// The error, or a text saying it succeeded (error() of a success is undefined).
template <class Reply>
json failure_of(const Reply& reply) {
    // This text equals none of the expected errors, so an unexpected success fails the comparison
    // and shows up in its output.
    if (reply) return "<succeeded>";
    return json(reply.error());
}

// The members' order matters, as they are built from top to bottom: the folder, then the variable
// that points into it, then the app. They go in reverse, so the variable is restored before the
// folder is removed.
class Settings : public ::testing::Test {
protected:
    TempDir tmp;
    ScopedEnv appdata{"APPDATA", (tmp.path() / "roaming").string()};
    testing::TestApp t;
    fs::path file = tmp.path() / "roaming/com.velmoraai.app/settings.json";

    CommandReply call(std::string_view name, const json& args = json::object()) { return testing::invoke(t.app, name, args); }
};

TEST_F(Settings, RoundTripStoresSortedPrettyText) {
    // The keys come unsorted and the file must have them sorted by bytes, at each depth: `ünï`
    // starts with a byte above `z` and so lands last. Empty lists and objects stay on one line,
    // and no line break ends the file.
    const json settings = json::parse(R"({"uiScale": 110, "aiApplyMode": "ask", "zUnknown": {"b": [1, {}], "a": []},
                                          "accentColor": "", "cardAnimations": false, "ünï": "ç\"\n"})");
    // Without a file the answer is an empty object, not an error.
    EXPECT_EQ(call("get_settings"), json::object());  // before any save
    ASSERT_EQ(call("set_settings", {{"settings", settings}}), json(nullptr));
    EXPECT_EQ(read_file(file),
              "{\n"
              "  \"accentColor\": \"\",\n"
              "  \"aiApplyMode\": \"ask\",\n"
              "  \"cardAnimations\": false,\n"
              "  \"uiScale\": 110,\n"
              "  \"zUnknown\": {\n"
              "    \"a\": [],\n"
              "    \"b\": [\n"
              "      1,\n"
              "      {}\n"
              "    ]\n"
              "  },\n"
              "  \"ünï\": \"ç\\\"\\n\"\n"
              "}");
    EXPECT_EQ(call("get_settings"), settings);
    EXPECT_TRUE(leftovers(file.parent_path()).empty());
}

TEST_F(Settings, SizeLimitCountsThePrettyText) {
    // The pretty text around an empty value: 13 bytes for the key `k`, with its indentation and
    // line breaks. The fill takes up the rest, 65,523 letters, so the file comes out at exactly
    // 65,536 bytes and one more letter is too many.
    const std::string overhead = json{{"k", ""}}.dump(2);
    const std::string fill(kMaxSettingsBytes - overhead.size(), 'x');
    ASSERT_EQ(call("set_settings", {{"settings", {{"k", fill}}}}), json(nullptr));
    EXPECT_EQ(fs::file_size(file), 65536u);

    auto too_large = call("set_settings", {{"settings", {{"k", fill + "y"}}}});
    EXPECT_EQ(too_large.error(), json("settings are too large"));
    EXPECT_EQ(fs::file_size(file), 65536u);  // untouched
}

TEST_F(Settings, RefusesWhatIsNoObject) {
    // Null counts as a value that was sent and gets the command's own message. Only a missing key
    // gets the dispatcher's text, checked below.
    for (const json& value : {json::array({1}), json("text"), json(nullptr), json(3)}) {
        SCOPED_TRACE(value.dump());
        EXPECT_EQ(call("set_settings", {{"settings", value}}).error(), json("settings must be an object"));
    }
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(call("set_settings").error(),
              json("invalid args `settings` for command `set_settings`: command set_settings missing required key settings"));
}

TEST_F(Settings, WhatGetSettingsMakesOfTheFile) {
    struct Case {
        const char* label;
        std::string content;
        json value;           // when it succeeds
        const char* failure;  // prefix of the failure text
    };
    // Valid JSON that is no object reads as empty settings, but text that cannot be parsed is an
    // error, even an empty file. The page thus never takes a damaged file for one without
    // settings.
    const Case cases[] = {
        {"an array", "[1, 2]", json::object(), nullptr},
        {"a string", "\"x\"", json::object(), nullptr},
        {"null", "null", json::object(), nullptr},
        {"an object with unknown keys", R"({"mine": [true]})", {{"mine", {true}}}, nullptr},
        {"broken JSON", "{\"a\": ", nullptr, "Failed to read settings: [json.exception.parse_error"},
        {"empty", "", nullptr, "Failed to read settings: [json.exception.parse_error"},
        {"not UTF-8", "{\"a\": \"\xC3\x28\"}", nullptr, "Failed to read settings: stream did not contain valid UTF-8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        write_all(file, c.content);
        auto reply = call("get_settings");
        if (c.failure) {
            ASSERT_FALSE(reply);
            EXPECT_THAT(reply.error().get<std::string>(), StartsWith(c.failure));
            // Reading must not repair or replace a file it could not use.
            EXPECT_EQ(read_file(file), c.content);
        } else {
            EXPECT_EQ(reply, c.value);
        }
    }
}

// Nested a few hundred kilobytes deep, the settings read would be copied for
// the page once per level, recursively, and end the program on a stack
// overflow: refused with a clear error, and the file kept.
TEST_F(Settings, AFileNestedPastTheLimitIsRefusedAndKept) {
    // The object is one level and the arrays 100,000 more.
    const std::string deep = "{\"a\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
    write_all(file, deep);
    EXPECT_EQ(call("get_settings").error(), json("Failed to read settings: the file nests deeper than 512 levels"));
    EXPECT_EQ(read_file(file), deep);
    // One object and 511 arrays make 512 levels, the deepest that is still read.
    write_all(file, "{\"a\":" + std::string(511, '[') + std::string(511, ']') + "}");
    EXPECT_TRUE(call("get_settings"));
}

TEST_F(Settings, FileAndFolderFailures) {
    // The temporary file can be written, but it cannot take the place of a folder. The save must
    // then remove it again, as the check for leftovers shows.
    fs::create_directories(file);  // a folder where the file belongs
    EXPECT_THAT(call("get_settings").error().get<std::string>(), StartsWith("Failed to read settings: Is a directory"));
    EXPECT_EQ(call("set_settings", {{"settings", json::object()}}).error(), json("Failed to save settings: Is a directory"));
    EXPECT_TRUE(leftovers(file.parent_path()).empty());

    // A regular file where the data folder's parent should be, so no folder can be created below
    // it.
    write_all(tmp.path() / "blocker", "x");
    ScopedEnv blocked("APPDATA", (tmp.path() / "blocker").string());
    EXPECT_THAT(call("set_settings", {{"settings", json::object()}}).error().get<std::string>(),
                StartsWith("Failed to create settings folder: "));
}

TEST_F(Settings, FailedSaveKeepsTheOldFile) {
    ASSERT_EQ(call("set_settings", {{"settings", {{"k", std::string(30000, 'o')}}}}), json(nullptr));
    const std::string old_text = read_file(file);
    CommandReply reply;
    {
        // Files may grow to 8 KiB at most while this object lives. The new settings, about 60,000
        // bytes, are within the settings' own limit, so it is the write that fails and not the
        // size check. The old file was stored before the cap, and the block lifts the cap before
        // the checks run.
        testing::FileSizeLimit limit(8 << 10);
        reply = call("set_settings", {{"settings", {{"k", std::string(60000, 'n')}}}});
    }
    EXPECT_EQ(reply.error(), json("Failed to save settings: File too large"));
    EXPECT_EQ(read_file(file), old_text);
    EXPECT_TRUE(leftovers(file.parent_path()).empty());
}

TEST_F(Settings, NoDataFolderAtAll) {
    // All three variables have to go: with `APPDATA` unset the folder would otherwise be found
    // through one of the others.
    ScopedEnv no_appdata("APPDATA", std::nullopt);
    ScopedEnv no_home("HOME", std::nullopt);
    ScopedEnv no_xdg("XDG_DATA_HOME", std::nullopt);
    const json expected = "app data folder: the home folder is unknown: HOME is not set";
    EXPECT_EQ(call("get_settings").error(), expected);
    EXPECT_EQ(call("set_settings", {{"settings", json::object()}}).error(), expected);
    // Refusals that need no folder still come first.
    EXPECT_EQ(call("set_settings", {{"settings", 1}}).error(), json("settings must be an object"));
}

// A settings file far larger than any save writes (here one a user might
// have pasted a log into) is refused before it is parsed, and kept.
TEST_F(Settings, ReadRefusesAFileFarPastWhatIsWritten) {
    const std::string prefix = R"({"k": ")";
    // Seven bytes of prefix and two of ending leave 1,048,567 letters, which makes the file
    // exactly 1,048,576 bytes: the largest that is read, and sixteen times what a save may write.
    const std::string whole = prefix + std::string((1u << 20) - prefix.size() - 2, 'x') + "\"}";
    ASSERT_EQ(whole.size(), 1u << 20);
    write_all(file, whole);
    auto read = call("get_settings");
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->at("k").get<std::string>().size(), whole.size() - prefix.size() - 2);

    const std::string bigger = prefix + std::string(4u << 20, 'x') + "\"}";
    write_all(file, bigger);
    EXPECT_EQ(failure_of(call("get_settings")), json("Failed to read settings: the file is larger than 1048576 bytes"));
    EXPECT_EQ(fs::file_size(file), bigger.size());
}

// The size is measured as the text is formatted, and formatting stops at the
// limit: nested deep, a small call's pretty text grows with the square of
// its depth (gigabytes for 50 KB), which no part of the check may build.
TEST_F(Settings, DeepOrLongCallsAreRefusedBeforeFormatting) {
    // Only 50 KB as sent, but with two spaces per level on an opening and a closing line each,
    // 25,000 levels would take about 1.25 billion bytes of indentation.
    const std::string deep = "{\"a\": " + std::string(25000, '[') + std::string(25000, ']') + "}";
    const json long_text = {{"k", std::string(1 << 20, 'x')}};
    for (const json& settings : {json::parse(deep), long_text}) {
        // `set_settings` is called directly, and 64 MiB is far less than the deep value's pretty
        // text would need.
        EXPECT_TRUE(testing::finishes_with_memory(
            64 << 20, [&] { return failure_of(set_settings(t.app, settings)) == "settings are too large"; }));
    }
    EXPECT_FALSE(fs::exists(file));
}

// Each kill between a write's temporary file and its rename leaves a full copy
// beside the file; the next write of that file, or the next start, removes
// them.
TEST_F(Settings, KilledWritesLeaveNothingBehind) {
    const fs::path setup = tmp.path() / "roaming/.velMoraAI/minecraft/setup.json";
    struct Case {
        const char* label;
        fs::path file;
        std::function<void()> write;
        bool by_start;
    };
    // An ASSERT within a lambda leaves only the lambda, so a failed save is reported but does not
    // stop the test.
    auto save_settings = [this] { ASSERT_TRUE(set_settings(t.app, {{"k", "v"}})); };
    auto save_setup = [] { ASSERT_TRUE(mark_setup_completed(json::object())); };
    const Case cases[] = {
        {"settings, written again", file, save_settings, false},
        {"settings, at start", file, save_settings, true},
        {"set-up state, written again", setup, save_setup, false},
        {"set-up state, at start", setup, save_setup, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case starts without either file, so neither leftovers nor stored text carry over
        // from the case before.
        fs::remove_all(tmp.path() / "roaming");
        c.write();
        const std::string stored = read_file(c.file);
        for (int kill = 0; kill < 5; ++kill) ASSERT_TRUE(testing::killed_at_rename(c.write));
        // All five copies are still there, so a write clears old copies only once it is past its
        // rename; if it did so earlier, each killed write would have removed the copy before it.
        // The stored file has not changed either.
        EXPECT_EQ(leftovers(c.file.parent_path()).size(), 5u);
        EXPECT_EQ(read_file(c.file), stored);

        // The same call at start has to clean up beside both files, though they lie in different
        // folders.
        if (c.by_start) remove_settings_leftovers(t.app);
        else c.write();
        EXPECT_THAT(leftovers(c.file.parent_path()), ::testing::IsEmpty());
        // The cleanup took the copies only: the file itself is still there and whole.
        EXPECT_TRUE(json::parse(read_file(c.file)).is_object());
    }
}

// Adds the set-up state's paths to the settings fixture; both lie under the same temporary
// `APPDATA`.
class SetupState : public Settings {
protected:
    fs::path root = tmp.path() / "roaming/.velMoraAI/minecraft";
    fs::path setup = root / "setup.json";
};

TEST_F(SetupState, IsSetupCompletedCases) {
    struct Case {
        const char* label;
        std::optional<std::string> setup_json;
        bool engine_installed;
        bool expected;
    };
    // A state file that parses decides alone, and only a `completed` that is the boolean true
    // counts: the text `"true"` gives false even with the engine present. When the file is missing
    // or cannot be parsed, the folder `backend/lib` decides.
    const Case cases[] = {
        {"nothing at all", std::nullopt, false, false},
        {"engine runtime only", std::nullopt, true, true},
        {"completed", R"({"completed": true})", false, true},
        {"completed false beats the engine", R"({"completed": false})", true, false},
        {"completed as text", R"({"completed": "true"})", true, false},
        {"completed as number", R"({"completed": 1})", false, false},
        {"key missing", R"({"installed_games": ["minecraft"]})", true, false},
        {"not an object", "[true]", true, false},
        {"not JSON, engine installed", "{completed", true, true},
        {"not JSON, no engine", "{completed", false, false},
        {"not UTF-8 falls back", "\xFF", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Removes the engine's folder of an earlier case too, which would otherwise turn a false
        // into a true.
        fs::remove_all(root);
        fs::create_directories(root);
        if (c.setup_json) write_all(setup, *c.setup_json);
        if (c.engine_installed) fs::create_directories(root / "backend/lib");
        EXPECT_EQ(call("is_setup_completed"), json(c.expected));
        if (c.setup_json) EXPECT_EQ(read_file(setup), *c.setup_json);  // never writes
    }
}

TEST_F(SetupState, MarkSetupCompletedStoresTheOptions) {
    using namespace std::chrono;
    // Whole seconds, taken before the call, so the stored time cannot be lower.
    auto before = duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
    // Null options are accepted as none: the file then holds just the two keys the command sets
    // itself.
    ASSERT_EQ(call("mark_setup_completed", {{"options", nullptr}}), json(nullptr));
    auto stored = json::parse(read_file(setup));
    EXPECT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored["completed"], true);
    EXPECT_GE(stored["completed_at"].get<std::int64_t>(), before);
    EXPECT_EQ(call("is_setup_completed"), json(true));

    ASSERT_EQ(
        call("mark_setup_completed",
             {{"options",
               {{"installed_games", {"minecraft"}}, {"desktop_shortcut", true}, {"completed", false}, {"completed_at", "x"}}}}),
        json(nullptr));
    const std::string text = read_file(setup);
    stored = json::parse(text);
    // Formatting the parsed value again must give the same bytes.
    EXPECT_EQ(text, pretty_json(stored).value());  // pretty, sorted, no final line break
    // The options sent false and `"x"` for these two keys; the command's own values win, and the
    // other options are kept.
    EXPECT_EQ(stored["completed"], true);
    EXPECT_TRUE(stored["completed_at"].is_number_unsigned() || stored["completed_at"].is_number_integer());
    EXPECT_EQ(stored["installed_games"], json({"minecraft"}));
    EXPECT_EQ(stored["desktop_shortcut"], true);
    EXPECT_TRUE(leftovers(root).empty());
}

// The set-up page sends a list and a flag; a call carrying more (long, or
// nested deep) is refused before anything is formatted or stored.
TEST_F(SetupState, OversizedOptionsAreRefused) {
    // Pretty-printed, 10,000 levels would take some 200 million bytes, about three times the
    // memory allowed below.
    const json deep = json::parse("{\"a\": " + std::string(10000, '[') + std::string(10000, ']') + "}");
    const json long_text = {{"installed_games", {std::string(70000, 'm')}}};
    for (const json& options : {deep, long_text}) {
        EXPECT_TRUE(testing::finishes_with_memory(
            64 << 20, [&] { return failure_of(mark_setup_completed(options)) == "set-up options are too large"; }));
        EXPECT_FALSE(fs::exists(setup));
    }
    // What the set-up page sends is stored.
    ASSERT_EQ(call("mark_setup_completed", {{"options", {{"installed_games", {"minecraft"}}, {"desktop_shortcut", true}}}}),
              json(nullptr));
}

// A set-up state far larger than the page writes is not read: the engine
// runtime decides, as for one that cannot be read.
TEST_F(SetupState, AnOversizedStateFileIsNotRead) {
    fs::create_directories(root);
    // The file says `completed`, so the false that follows shows that its content was not used.
    write_all(setup, R"({"completed": true, "pad": ")" + std::string(2u << 20, ' ') + "\"}");
    EXPECT_EQ(call("is_setup_completed"), json(false));
    fs::create_directories(root / "backend/lib");
    EXPECT_EQ(call("is_setup_completed"), json(true));
}

TEST_F(SetupState, WithoutARuntimeRoot) {
    ScopedEnv no_appdata("APPDATA", std::nullopt);
    ScopedEnv no_home("HOME", std::nullopt);
    ScopedEnv no_xdg("XDG_DATA_HOME", std::nullopt);
    // With no root to look in, the question is answered with false rather than an error, so the
    // page can still go on to its set-up.
    EXPECT_EQ(call("is_setup_completed"), json(false));
    EXPECT_EQ(call("mark_setup_completed", {{"options", json::object()}}).error(), json("User data directory is unavailable"));
    // Succeeds without doing anything: there is no folder to show, and the host is not asked.
    EXPECT_EQ(call("open_appdata_folder"), json(nullptr));
    EXPECT_TRUE(t.host->opened().empty());
}

TEST_F(SetupState, RuntimeRootThatCannotBeCreated) {
    write_all(tmp.path() / "blocker", "x");
    ScopedEnv blocked("APPDATA", (tmp.path() / "blocker").string());
    EXPECT_EQ(call("mark_setup_completed", {{"options", json::object()}}).error(), json("Not a directory"));
    // The opener is still asked and reports for itself.
    t.host->fail_open_with("no such folder");
    // Creating the root fails here as well, but what the page gets is the opener's text, with
    // nothing put in front.
    EXPECT_EQ(call("open_appdata_folder").error(), json("no such folder"));
}

TEST_F(SetupState, OpenAppdataFolderCreatesAndOpensTheRoot) {
    // The root does not exist before this call, so the folder found afterwards was made by the
    // command.
    ASSERT_EQ(call("open_appdata_folder"), json(nullptr));
    EXPECT_TRUE(fs::is_directory(root));
    EXPECT_THAT(t.host->opened(), ::testing::ElementsAre(root.string()));
}

}  // namespace
}  // namespace velmora
