/*
 * Runs tables of page arguments through the two helpers that frame a create_project call.
 * build_create_project_args checks the arguments, works out the target folder and, on success,
 * writes it back into the same JSON object; complete_create_project_result later fills modid and
 * folder into what the engine answered. Both are called directly, so no engine is involved, and a
 * temporary directory supplies the folders that the checks look at on disk.
 */
#include <gmock/gmock.h>

#include <fstream>

#include "native/workspace/project_args.hpp"
#include "tests/native/support/test_app.hpp"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// A missing, blank, null or non-string folder falls back to the root plus the mod id. Otherwise
// the trimmed folder gets the mod id appended, unless its last name already equals the mod id with
// case ignored: chosen becomes chosen/demo, while chosen/DeMo stays as it is.
TEST(CreateProjectArgs, ResolvesTheTargetFolder) {
    testing::TempDir dir;
    const fs::path root = dir.path() / "root";
    const std::string chosen = (dir.path() / "chosen").string();
    struct Case {
        const char* label;
        json args;
        std::string target;  // expected args.folder and resolved folder text
        std::string modid;   // expected resolved mod id
    } cases[] = {
        {"no folder", {{"modid", "demo"}}, (root / "demo").string(), "demo"},
        {"blanks around the mod id", {{"modid", " \u00a0demo\t"}}, (root / "demo").string(), "demo"},
        {"blank folder", {{"modid", "demo"}, {"folder", "  "}}, (root / "demo").string(), "demo"},
        {"folder of another type", {{"modid", "demo"}, {"folder", 7}}, (root / "demo").string(), "demo"},
        {"null folder", {{"modid", "demo"}, {"folder", nullptr}}, (root / "demo").string(), "demo"},
        {"last name differs", {{"modid", "demo"}, {"folder", chosen}}, chosen + "/demo", "demo"},
        {"last name is the mod id in capitals", {{"modid", "demo"}, {"folder", chosen + "/DeMo"}}, chosen + "/DeMo", "demo"},
        {"trailing separator", {{"modid", "demo"}, {"folder", chosen + "/demo/"}}, chosen + "/demo/", "demo"},
        {"folder trimmed", {{"modid", "demo"}, {"folder", " " + chosen + " "}}, chosen + "/demo", "demo"},
        {"root folder", {{"modid", "demo"}, {"folder", "/"}}, "/demo", "demo"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The call rewrites its argument, so it gets a copy; the row keeps the original modid for
        // the last comparison.
        json args = c.args;
        auto resolved = build_create_project_args(args, root);
        ASSERT_TRUE(resolved) << resolved.error();
        EXPECT_EQ(resolved->modid, c.modid);
        // Compared as text rather than as a path: a folder given as chosen/demo/ must keep its
        // trailing slash.
        EXPECT_EQ(resolved->folder_text, c.target);
        EXPECT_EQ(args["folder"], c.target);
        EXPECT_EQ(args["modid"], c.args["modid"]);  // sent to the engine as the page wrote it
    }
}

TEST(CreateProjectArgs, RefusesBadArgumentsAndOccupiedTargets) {
    testing::TempDir dir;
    // Three states of a target: full/demo holds a dot file, which is enough to count as occupied;
    // empty/demo exists with nothing in it and is accepted; file is a plain file, reached in the
    // last row by using its name as the mod id under base.
    fs::create_directories(dir.path() / "full" / "demo");
    std::ofstream(dir.path() / "full" / "demo" / ".hidden") << "x";
    fs::create_directories(dir.path() / "empty" / "demo");
    std::ofstream(dir.path() / "file") << "x";
    const std::string base = dir.path().string();
    struct Case {
        const char* label;
        json args;
        const char* error;  // nullptr: accepted
    } cases[] = {
        {"null", nullptr, "create_project arguments must be an object"},
        {"array", json::array({1}), "create_project arguments must be an object"},
        {"no modid", json::object(), "modid is required"},
        {"modid of blanks", {{"modid", " \t "}}, "modid is required"},
        {"modid a number", {{"modid", 5}}, "modid is required"},
        {"modid with a separator", {{"modid", "../escape"}}, kInvalidModidText},
        {"modid of dots", {{"modid", ".."}}, kInvalidModidText},
        {"modid with a backslash", {{"modid", "a\\b"}}, kInvalidModidText},
        {"modid in capitals", {{"modid", "Demo"}}, kInvalidModidText},
        {"modid too long", {{"modid", std::string(65, 'a')}}, kInvalidModidText},
        {"modid of 64 characters", {{"modid", std::string(64, 'a')}}, nullptr},
        {"modid starting with digits", {{"modid", "1_21_1"}}, nullptr},
        {"hidden file in the target",
         {{"modid", "demo"}, {"folder", base + "/full"}},
         "A project already exists at the selected folder"},
        {"empty target folder", {{"modid", "demo"}, {"folder", base + "/empty"}}, nullptr},
        {"target is a file", {{"modid", "file"}, {"folder", base}}, "The selected project folder is not a directory"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        json args = c.args;
        auto resolved = build_create_project_args(args, dir.path() / "root");
        if (c.error) {
            ASSERT_FALSE(resolved);
            EXPECT_EQ(resolved.error(), c.error);
            EXPECT_EQ(args, c.args);  // untouched
        } else {
            EXPECT_TRUE(resolved) << resolved.error();
        }
    }
    // Accepted rows such as the 64-character mod id resolve below root, so this shows that
    // resolving a target makes no directory.
    EXPECT_FALSE(fs::exists(dir.path() / "root"));  // nothing created
}

// Data that is not an object is wrapped under result, null included, and gets both fields. In an
// object, modid and folder are judged separately: a non-blank string is kept, anything else is
// replaced, so 3 becomes demo and a single space becomes /p/demo. Other keys such as n pass
// through.
TEST(CreateProjectResult, FillsWhatTheEngineLeftBlank) {
    struct Case {
        const char* label;
        json data;
        json expected;
    } cases[] = {
        {"string data", "made", {{"result", "made"}, {"modid", "demo"}, {"folder", "/p/demo"}}},
        {"null data", nullptr, {{"result", nullptr}, {"modid", "demo"}, {"folder", "/p/demo"}}},
        {"engine values kept",
         {{"modid", "other"}, {"folder", "/x"}, {"n", 1}},
         {{"modid", "other"}, {"folder", "/x"}, {"n", 1}}},
        {"blank and mistyped values replaced", {{"modid", 3}, {"folder", " "}}, {{"modid", "demo"}, {"folder", "/p/demo"}}},
        {"empty folder, engine modid", {{"modid", "eng"}, {"folder", ""}}, {{"modid", "eng"}, {"folder", "/p/demo"}}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(complete_create_project_result(c.data, "demo", "/p/demo"), c.expected);
    }
}

}  // namespace
}  // namespace velmora
