#pragma once
// Packing a mod workspace into its cloud backup: a tar of the mod's own files
// (project file, element definitions, the mod's asset folders, licence
// notices, AI texture records), large sounds re-encoded, compressed as one
// Zstandard frame at level 3.
//
// The walk never follows a link, neither inside the sources nor on the way
// to them: a link out of the workspace would upload private files, and a
// loop of links would never end.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "native/app/backup_config.hpp"
#include "native/backup/tar_writer.hpp"
#include "native/common/result.hpp"

namespace velmora {

inline constexpr std::uint64_t kBackupArchiveLimit = 4194304;

// One member: its path in the archive and the file it is read from. The data
// is read once, straight into the tar stream.
struct BackupEntry {
    std::string path;
    std::filesystem::path source;
};

struct BackupArchive {
    std::string bytes;
    std::string project_id;
    std::string modid;
    std::uint64_t files = 0;
    std::uint64_t sounds_transcoded = 0;
};

// Re-encoding of one sound: the smaller data, nothing to keep it as it is, or
// how much audio fits when the sound is too long for any archive. Injectable
// so tests can count the calls.
using SoundTranscoder = std::function<Result<std::optional<std::string>>(std::span<const char>)>;

struct BackupArchiveOptions {
    std::uint64_t size_limit = kBackupArchiveLimit;
    std::uint64_t member_limit = kBackupMemberLimit;
    SoundTranscoder transcode;  // empty: transcode_sounds_for_backup
};

// 1 to 64 ASCII letters, digits, "_" or "-".
bool is_backup_project_id(std::string_view id);

std::string sanitize_modid(std::string_view text);
// The mod id of the first readable project file; "mod" when there is none.
std::string read_workspace_modid(const std::filesystem::path& workspace);
Result<std::string> load_or_create_cloud_id(const std::filesystem::path& workspace);

// Every regular file below `root`, in walk order. Links are neither followed
// nor collected.
Result<void> collect_files_recursive(const std::filesystem::path& root, std::vector<std::filesystem::path>& files);
// The member path of `file`, or none when it is not below `workspace` or a
// component is not a plain, valid UTF-8 name.
std::optional<std::string> archive_path(const std::filesystem::path& workspace, const std::filesystem::path& file);
std::string backup_read_error(const std::error_code& error);

// The members, sorted by path bytes, after the shape check.
Result<std::vector<BackupEntry>> pack_workspace_backup(const std::filesystem::path& workspace, std::string_view modid);

// The tar stream of the members, each file read whole from disk straight
// into its place in `tar` and qualifying sounds re-encoded there; after each
// member (and after the end blocks) the stream so far goes to `sink` and
// `tar` is cleared. A read failure is "read: {}", a writer failure
// "bundle: {}", a sound refused by `transcode` "the sound {path} is too long
// for cloud backup ({})", a sink failure its own text.
struct BackupTarCounts {
    std::uint64_t files = 0;
    std::uint64_t sounds_transcoded = 0;
};
using TarSink = std::function<Result<void>(std::span<const char>)>;
Result<BackupTarCounts> write_backup_tar(const std::vector<BackupEntry>& entries, const SoundTranscoder& transcode,
                                         TarWriter& tar, const TarSink& sink);

// A workspace whose archive cannot come under the limit whatever the
// re-encoding makes of its sounds (the other members compressed, each sound
// at the least its re-encoding or its own bytes can add) is refused as too
// large before any sound is re-encoded.
Result<BackupArchive> build_backup_archive(const std::filesystem::path& workspace, const BackupArchiveOptions& options = {});

}  // namespace velmora
