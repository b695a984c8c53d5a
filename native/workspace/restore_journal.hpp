#pragma once
// The journal that makes a restore's swap safe against the process dying in
// the middle of it, as a database's rollback journal does.
//
// A restore unpacks the backup into its own folder under the temporary
// folder, which names the workspace it is for, copies the backup's parts into
// a staging folder inside the workspace, and only then renames: the replaced
// parts aside, the backup's in. Every rename of that swap is written to the
// workspace's journal, and made durable, before the first one is made. A
// restore holds a lock on the workspace from the staging on and a lock on
// its unpacking folder; a process that dies lets go of both. Whoever finds a
// journal or a folder whose lock is free finishes what was cut off: when the
// swap's last rename was made the restore stands, otherwise every rename made
// is undone, so the workspace is either as it was or fully restored, and the
// folders are removed.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "native/common/result.hpp"
#include "native/platform/folder_lock.hpp"

namespace velmora {

// In the workspace: the journal and the staging folders (prefix and a unique
// token).
inline constexpr std::string_view kRestoreJournalFile = ".velmora-restore.journal";
inline constexpr std::string_view kRestoreStagingPrefix = ".velmora-restore-";
// In the temporary folder: the unpacking folders, each holding the file that
// names its workspace and the unpacked backup.
inline constexpr std::string_view kRestoreUnpackPrefix = "velmora-restore-";
inline constexpr std::string_view kRestoreUnpackWorkspaceFile = "workspace";
inline constexpr std::string_view kRestoreUnpackTreeFolder = "backup";

// One change of the swap. Paths are relative to the workspace.
struct SwapStep {
    enum class Kind { Move, MakeFolder };
    Kind kind = Kind::Move;
    std::filesystem::path from;  // Move: the old name; MakeFolder: the new folder
    std::filesystem::path to;    // Move: the new name, which did not exist
    std::string change;          // what the step is, as the restore's hook is told
};

struct SwapPlan {
    std::filesystem::path staging;   // relative to the workspace
    std::filesystem::path unpacked;  // absolute; removed with the staging folder
    std::vector<SwapStep> steps;     // in the order they are made
};

std::string swap_plan_text(const SwapPlan& plan);
Result<SwapPlan> parse_swap_plan(std::string_view text);

enum class SwapOutcome {
    Complete,    // the last step was made: the restore stands
    RolledBack,  // every step that was made has been undone
    Stuck,       // something could not be put back; the staging folder keeps it
};

// Settle a swap from what is on disk: a rename was made when its staging
// side shows it (a replaced part's slot exists, a staged part is gone); a
// folder was made when it exists. Unless the last step was made, the steps
// made are undone in reverse.
SwapOutcome settle_swap(const std::filesystem::path& workspace, const SwapPlan& plan);

// The restore's side: the workspace locked (waiting while another restore of
// it runs), with whatever an earlier restore of it left finished and removed.
// Errors begin with "restore: ".
Result<platform::FolderLock> lock_workspace_for_restore(const std::filesystem::path& workspace);

// Before a command uses `workspace`: when a restore of it was cut off, settle
// it now; the folders it left are removed on the blocking pool (`now`: before
// returning). A restore still running is left alone. When nothing was cut off
// this costs one look at the journal's name. Failures are only logged: the
// command goes on with the workspace as it is.
void finish_interrupted_restore(const std::filesystem::path& workspace, bool now = false);

// At start (and at each restore): the unpacking folders that restores left in
// `temp_root` (empty: the system's temporary folder) whose lock is free; the
// workspace each names is settled and cleaned, then the folder is removed.
void recover_interrupted_restores(const std::filesystem::path& temp_root);

}  // namespace velmora
