#pragma once
// Putting a cloud backup back into a workspace.
//
// The archive is decoded under a hard ceiling, unpacked into a new folder
// under the system's temporary folder (links, devices, sparse files and paths
// that leave that folder are refused), checked to be a mod workspace, and
// only then swapped into the workspace: the backup's parts are first copied
// into a staging folder inside the workspace, then renamed into place while
// the replaced parts are renamed aside. Any failure renames everything back,
// so the workspace is either restored in full or left as it was; the swap's
// journal (restore_journal.hpp) keeps that true when the process dies.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "native/app/backup_config.hpp"
#include "native/common/json.hpp"
#include "native/common/result.hpp"

namespace velmora {

inline constexpr std::uint64_t kBackupDownloadLimit = 5242880;
inline constexpr std::uint64_t kBackupDecodedLimit = 134217728;

struct BackupRestoreResult {
    std::uint64_t files_restored = 0;
    std::string project_id;
};
void to_json(json& out, const BackupRestoreResult& result);

struct RestoreOptions {
    std::uint64_t decoded_limit = kBackupDecodedLimit;
    // Where the unpacking folder is made; empty: the system's temporary folder.
    std::filesystem::path temp_root;
    std::uint64_t member_limit = kBackupMemberLimit;
    // Called before each change to the workspace while swapping, and before
    // each step of the clean-up after it; a failure it returns counts as that
    // change failing (a clean-up step's is ignored, as its own failures
    // are). For fault injection in tests.
    std::function<Result<void>(std::string_view change)> before_change;
};

std::string backup_unpack_error(std::string_view cause);
std::string backup_restore_error(std::string_view cause);

// Decode the downloaded body and restore it.
Result<BackupRestoreResult> unpack_backup_archive(std::span<const char> body, const std::filesystem::path& workspace,
                                                  std::string_view project_id, const RestoreOptions& options = {});

// Unpack the decoded tar stream, check it and swap it into the workspace. A
// workspace in which a replaced part, or a folder on the way to one, is a
// link is refused before anything changes: "{part} is a link; Velmora AI
// writes only its own files inside the workspace".
Result<BackupRestoreResult> restore_workspace_backup(const std::filesystem::path& workspace, std::span<const char> tar,
                                                     std::string_view project_id, const RestoreOptions& options = {});

// The unpacking and checking alone: members of `tar` below `into` (an
// existing, empty folder). Errors are the restore's own texts ("unpack: {}",
// "the backup holds an unsafe entry", "the backup holds an unsafe path",
// "the backup is empty", "the backup is not a mod workspace", "the backup
// holds more than {member_limit} entries").
Result<void> unpack_backup_tar(std::span<const char> tar, const std::filesystem::path& into,
                               std::uint64_t member_limit = kBackupMemberLimit);

// Copy a folder tree file by file; the number of files copied. The
// destination is made only when a member needs it.
Result<std::uint64_t> copy_dir_recursive(const std::filesystem::path& source, const std::filesystem::path& destination);

// Whether the folder holds a top-level project file: a regular file with the
// extension "mcreator" (a folder of that name is no project file).
bool has_mcreator_file(const std::filesystem::path& folder);

}  // namespace velmora
