// A restore killed at each of its steps, in a process of its own, and what the
// next start, or the next command on the workspace, makes of what it left.
#include <gmock/gmock.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "native/backup/backup_archive.hpp"
#include "native/backup/backup_restore.hpp"
#include "native/workspace/restore_journal.hpp"
#include "native/workspace/mod_workspace.hpp"
#include "tests/native/backup/backup_fixture.hpp"
#include "tests/native/support/engine_home.hpp"
#include "tests/native/support/test_app.hpp"

namespace velmora {
namespace {
namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

// The workspace's files, without what a restore keeps beside them.
std::map<std::string, std::string> parts_of(const fs::path& workspace) {
    std::map<std::string, std::string> out;
    for (auto it = fs::recursive_directory_iterator(workspace); it != fs::recursive_directory_iterator(); ++it) {
        std::string rel = it->path().lexically_relative(workspace).generic_string();
        // Being removed on the blocking pool meanwhile.
        if (rel.starts_with(".velmora-restore")) {
            it.disable_recursion_pending();
            continue;
        }
        auto type = it->symlink_status().type();
        if (type == fs::file_type::directory) out[rel + "/"] = "";
        else out[rel] = testing::read_file(it->path());
    }
    return out;
}

std::vector<std::string> leftovers_in(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::string name = entry.path().filename().string();
        if (name.starts_with(".velmora-restore") || name.starts_with(kRestoreUnpackPrefix) ||
            name.starts_with("..velmora-restore"))
            out.push_back(name);
    }
    return out;
}

void make_target(const fs::path& workspace) {
    testing::make_workspace(workspace, "old_mod");
    write_file(workspace / ".velmora_ai" / "cloud_id", "previous");
}

struct Killed {
    bool killed = false;    // the hook's SIGKILL ended it
    bool finished = false;  // the restore ran to its end
    std::string error;      // what went wrong in the harness
};

using Hook = std::function<Result<void>(int call, std::string_view change)>;

// The restore of `body` in a child process whose hook is `hook`; bounded in
// time.
Killed restore_in_child(const Hook& hook, const std::string& body, const fs::path& workspace, const fs::path& temp) {
    pid_t pid = ::fork();
    if (pid < 0) return {false, false, "fork failed"};
    if (pid == 0) {
        RestoreOptions options;
        options.temp_root = temp;
        int calls = 0;
        options.before_change = [&](std::string_view change) { return hook(++calls, change); };
        auto restored = unpack_backup_archive(body, workspace, "newid", options);
        ::_exit(restored ? 0 : 3);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return {false, false, "the restore did not end within 60 s"};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return {true, false, ""};
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {false, true, ""};
    if (WIFEXITED(status) && WEXITSTATUS(status) == 3) return {false, false, "failed"};
    return {false, false, "the restore ended with status " + std::to_string(status)};
}

// Killed when the hook is called for the `kill_at`-th time.
Killed restore_killed_at(int kill_at, const std::string& body, const fs::path& workspace, const fs::path& temp) {
    return restore_in_child(
        [kill_at](int call, std::string_view) -> Result<void> {
            if (call == kill_at) ::kill(::getpid(), SIGKILL);
            return {};
        },
        body, workspace, temp);
}

enum class Next { Start, Command };

TEST(BackupRestoreCrash, AKillAtEveryStepLeavesTheWorkspaceOldOrNewAndNothingBehind) {
    TempDir source;
    testing::make_workspace(source.path(), "new_mod");
    auto archive = build_backup_archive(source.path());
    ASSERT_TRUE(archive) << archive.error();

    std::map<std::string, std::string> old_parts, new_parts;
    {
        TempDir ws, temp;
        const fs::path workspace = fs::canonical(ws.path());
        make_target(workspace);
        old_parts = parts_of(workspace);
        RestoreOptions options;
        options.temp_root = temp.path();
        ASSERT_TRUE(unpack_backup_archive(archive->bytes, workspace, "newid", options));
        new_parts = parts_of(workspace);
        ASSERT_NE(old_parts, new_parts);
    }

    int steps = 0;
    std::map<std::string, int> outcomes;
    for (Next next : {Next::Start, Next::Command}) {
        const char* label = next == Next::Start ? "start" : "command";
        for (int kill_at = 1;; ++kill_at) {
            TempDir ws, temp;
            const fs::path workspace = fs::canonical(ws.path());
            make_target(workspace);
            Killed run = restore_killed_at(kill_at, archive->bytes, workspace, temp.path());
            ASSERT_TRUE(run.error.empty()) << label << " kill " << kill_at << ": " << run.error;
            if (run.finished) {
                steps = kill_at - 1;
                break;
            }
            ASSERT_TRUE(run.killed);

            if (next == Next::Start) {
                recover_interrupted_restores(temp.path());
            } else {
                // The command itself settles the swap; the folders go on the
                // blocking pool while the command goes on.
                const bool journal = fs::exists(workspace / kRestoreJournalFile);
                auto accepted = is_mod_workspace(workspace.string());
                ASSERT_TRUE(accepted) << label << " kill " << kill_at << ": " << accepted.error();
                auto now = parts_of(workspace);
                EXPECT_TRUE(now == old_parts || now == new_parts) << label << " kill " << kill_at;
                if (journal) {
                    // Including the unpacking folder the journal names.
                    for (int i = 0; i < 1000 && !(leftovers_in(workspace).empty() && fs::is_empty(temp.path())); ++i)
                        std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    EXPECT_THAT(leftovers_in(workspace), ::testing::IsEmpty()) << label << " kill " << kill_at;
                    EXPECT_TRUE(fs::is_empty(temp.path())) << label << " kill " << kill_at;
                }
                // A kill before the journal leaves only the staging copy,
                // which the command cannot see by the journal's name; the
                // start after removes it, and whatever is in the temporary
                // folder.
                recover_interrupted_restores(temp.path());
            }
            auto now = parts_of(workspace);
            const bool old = now == old_parts, restored = now == new_parts;
            EXPECT_TRUE(old || restored) << label << " kill " << kill_at;
            ++outcomes[std::string(label) + (old ? " old" : restored ? " new" : " mixed")];
            EXPECT_TRUE(fs::is_regular_file(workspace / "demo.mcreator")) << label << " kill " << kill_at;
            EXPECT_THAT(leftovers_in(workspace), ::testing::IsEmpty()) << label << " kill " << kill_at;
            EXPECT_TRUE(fs::is_empty(temp.path())) << label << " kill " << kill_at;
        }
    }
    // The hook is told the staging, the journal, every change of the swap
    // and each step of the clean-up.
    EXPECT_GE(steps, 19);
    std::string counts;
    for (const auto& [outcome, n] : outcomes) counts += outcome + ": " + std::to_string(n) + "; ";
    RecordProperty("outcomes", counts);
    std::printf("kill points: %d per next step; %s\n", steps, counts.c_str());
}

// A kill in the middle of removing the staging folder: part of it is gone,
// the rest not. After a swap that was made, the replaced parts are what goes;
// after one that failed and was undone, the workspace's own parts are back in
// place and must stay there.
TEST(BackupRestoreCrash, AKillWhileTheStagingFolderIsRemovedLosesNothing) {
    TempDir source;
    testing::make_workspace(source.path(), "new_mod");
    auto archive = build_backup_archive(source.path());
    ASSERT_TRUE(archive) << archive.error();
    std::map<std::string, std::string> old_parts, new_parts;
    {
        TempDir ws, temp;
        const fs::path workspace = fs::canonical(ws.path());
        make_target(workspace);
        old_parts = parts_of(workspace);
        RestoreOptions options;
        options.temp_root = temp.path();
        ASSERT_TRUE(unpack_backup_archive(archive->bytes, workspace, "newid", options));
        new_parts = parts_of(workspace);
    }
    // 0: no failure; otherwise the swap fails at that call of the hook (the
    // first two are the staging and the journal).
    for (int fail_at : {0, 3, 6, 9, 12, 15, 16}) {
        TempDir ws, temp;
        const fs::path workspace = fs::canonical(ws.path());
        make_target(workspace);
        Killed run = restore_in_child(
            [&](int call, std::string_view change) -> Result<void> {
                if (call == fail_at) return fail_text("injected");
                if (change == "remove the staging folder") {
                    // Half of what is staged, and of what was set aside.
                    for (const auto& entry : fs::directory_iterator(workspace)) {
                        if (!entry.path().filename().string().starts_with(".velmora-restore-")) continue;
                        for (const char* half : {"new", "old"}) {
                            std::vector<fs::path> inside;
                            for (const auto& e : fs::directory_iterator(entry.path() / half)) inside.push_back(e.path());
                            std::sort(inside.begin(), inside.end());
                            for (std::size_t i = 0; i < inside.size(); i += 2) fs::remove_all(inside[i]);
                        }
                    }
                    ::kill(::getpid(), SIGKILL);
                }
                return {};
            },
            archive->bytes, workspace, temp.path());
        ASSERT_TRUE(run.killed) << "fail at " << fail_at << ": " << run.error;
        recover_interrupted_restores(temp.path());
        EXPECT_EQ(parts_of(workspace), fail_at == 0 ? new_parts : old_parts) << "fail at " << fail_at;
        EXPECT_THAT(leftovers_in(workspace), ::testing::IsEmpty()) << "fail at " << fail_at;
        EXPECT_TRUE(fs::is_empty(temp.path())) << "fail at " << fail_at;
    }
}

// The engine reads the workspace itself: a command that sends it a project
// folder, and the project list over the runtime root, settle a restore cut
// off in that folder first, so the engine never lists a project hidden by a
// swap half made, nor a part set aside.
TEST(BackupRestoreCrash, TheEngineIsNeverShownAHalfSwappedWorkspace) {
    TempDir source;
    testing::make_workspace(source.path(), "new_mod");
    auto archive = build_backup_archive(source.path());
    ASSERT_TRUE(archive) << archive.error();
    testing::EngineHome home;
    testing::TestApp t;
    t.app.config = testing::EngineHome::fast_config();
    auto& timings = t.app.config.bridge.timings;
    timings.long_reply = timings.listing_reply = timings.other_reply = std::chrono::seconds(20);

    // Every kill point, once for each way of coming back to the folder; all
    // are made before the engine starts, each with a temporary folder of its
    // own (a restore settles what others left in its own).
    std::vector<std::unique_ptr<TempDir>> temps;
    std::vector<fs::path> by_elements, by_projects;
    for (auto* killed : {&by_elements, &by_projects}) {
        for (int kill_at = 1;; ++kill_at) {
            const fs::path workspace = home.runtime_root() / ("mod_" + std::to_string(by_elements.size() + by_projects.size()));
            fs::create_directories(workspace);
            make_target(workspace);
            temps.push_back(std::make_unique<TempDir>());
            Killed run = restore_killed_at(kill_at, archive->bytes, fs::canonical(workspace), temps.back()->path());
            ASSERT_TRUE(run.error.empty()) << "kill " << kill_at << ": " << run.error;
            if (run.finished) {
                fs::remove_all(workspace);
                break;
            }
            killed->push_back(workspace);
        }
    }
    ASSERT_GE(by_elements.size(), 19u);

    std::map<std::string, int> outcomes;
    for (const auto& workspace : by_elements) {
        const std::string folder = fs::canonical(workspace).string();
        auto listed = testing::invoke(t.app, "list_elements", {{"modid", "old_mod"}, {"folder", folder}});
        if (!listed) {
            ADD_FAILURE() << workspace.filename() << ": " << listed.error();
            continue;
        }
        // Both the workspace and the backup hold one element at the top of
        // "elements"; a swap half made holds none or no project file.
        EXPECT_EQ(json(*listed)["elements"].size(), 1u) << workspace.filename();
        EXPECT_TRUE(fs::is_regular_file(workspace / "demo.mcreator")) << workspace.filename();
    }
    auto projects = testing::invoke(t.app, "list_projects");
    ASSERT_TRUE(projects) << projects.error();
    const json listed = *projects;
    std::map<std::string, std::string> modid_of;
    for (const auto& project : listed["projects"])
        modid_of[fs::path(project["folder"].get<std::string>()).filename().string()] = project["modid"].get<std::string>();
    for (const auto& workspace : by_projects) {
        auto found = modid_of.find(workspace.filename().string());
        if (found == modid_of.end()) {
            ADD_FAILURE() << workspace.filename() << " is not listed";
            continue;
        }
        EXPECT_THAT(found->second, ::testing::AnyOf("old_mod", "new_mod")) << workspace.filename();
        ++outcomes[found->second];
    }
    EXPECT_EQ(modid_of.size(), by_elements.size() + by_projects.size());
    std::printf("kill points: %zu; listed after list_projects: %d old, %d new\n", by_projects.size(), outcomes["old_mod"],
                outcomes["new_mod"]);
}

}  // namespace
}  // namespace velmora
