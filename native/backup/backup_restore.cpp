#include "native/backup/backup_restore.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "native/backup/backup_archive.hpp"
#include "native/workspace/restore_journal.hpp"
#include "native/backup/text_rules.hpp"
#include "native/common/unicode_text.hpp"
#include "native/backup/zstd_codec.hpp"
#include "native/common/encoding.hpp"
#include "native/common/file_checks.hpp"
#include "native/platform/atomic_file.hpp"
#include "native/platform/folder_lock.hpp"
#include "native/platform/workspace_files.hpp"
#include "native/workspace/mod_workspace.hpp"

namespace velmora {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kUnsafeEntry = "the backup holds an unsafe entry";
constexpr std::string_view kUnsafePath = "the backup holds an unsafe path";

std::error_code last_errno() { return {errno, std::generic_category()}; }

bool exists_no_follow(const fs::path& path) {
    std::error_code ec;
    auto st = fs::symlink_status(path, ec);
    return !ec && st.type() != fs::file_type::not_found;
}

bool is_project_file_name(const fs::path& path) {
    const std::string name = path.filename().native();  // the view below must not outlive it
    auto ext = backup_text::name_extension(name);
    return ext && *ext == ModWorkspace::kProjectFileExtension;
}

// A new folder with a unique name below `parent`, removed with its content
// when the owner goes (failures to remove are of no consequence).
class OwnedFolder {
public:
    // `locked`: held under a lock of its own while it lives, so that a start
    // that comes upon it tells it from what a dead restore left.
    static Result<OwnedFolder> create(const fs::path& parent, std::string_view prefix, bool locked = false) {
        for (int attempt = 0; attempt < 8; ++attempt) {
            fs::path path = parent / (std::string(prefix) + random_url_token(12));
            std::error_code ec;
            if (!fs::create_directory(path, ec)) {
                if (ec && ec != std::errc::file_exists) return fail_text(ec.message());
                continue;
            }
            if (!locked) return OwnedFolder(path);
            auto lock = platform::FolderLock::acquire(path, false);
            if (!lock) return fail_text(lock.error());
            // Between its making and its locking, a start's clean-up took it
            // for a leftover: it is that clean-up's to remove.
            if (*lock && (*lock)->names(path)) {
                OwnedFolder folder(path);
                folder.lock_ = std::move(**lock);
                return folder;
            }
        }
        return fail_text("no unique folder name could be found");
    }
    OwnedFolder(OwnedFolder&& other) noexcept
        : path_(std::exchange(other.path_, {})), keep_(other.keep_), lock_(std::move(other.lock_)) {}
    ~OwnedFolder() {
        if (!keep_) remove_now();
    }
    const fs::path& path() const { return path_; }
    void keep() { keep_ = true; }
    void remove_now() {
        if (path_.empty()) return;
        std::error_code ec;
        fs::remove_all(path_, ec);
        path_.clear();
    }

private:
    explicit OwnedFolder(fs::path path) : path_(std::move(path)) {}
    fs::path path_;
    bool keep_ = false;
    std::optional<platform::FolderLock> lock_;
};

// ---- reading the tar stream ----------------------------------------------

// A numeric header field: octal digits (leading spaces allowed, ended by NUL
// or space) or GNU base-256.
std::optional<std::uint64_t> header_number(const unsigned char* field, std::size_t length) {
    if (field[0] & 0x80) {
        if (field[0] != 0x80) return std::nullopt;  // negative or absurd
        std::uint64_t v = 0;
        for (std::size_t i = 1; i < length; ++i) {
            if (v >> 56) return std::nullopt;
            v = (v << 8) | field[i];
        }
        return v;
    }
    std::size_t i = 0;
    while (i < length && field[i] == ' ') ++i;
    std::uint64_t v = 0;
    for (; i < length && field[i] >= '0' && field[i] <= '7'; ++i) {
        if (v >> 60) return std::nullopt;
        v = (v << 3) | (field[i] - '0');
    }
    return v;
}

std::string header_name(const unsigned char* h) {
    auto field = [&](std::size_t at, std::size_t length) {
        std::size_t n = 0;
        while (n < length && h[at + n]) ++n;
        return std::string(reinterpret_cast<const char*>(h + at), n);
    };
    std::string name = field(0, 100);
    // POSIX ustar keeps a prefix; the GNU layout uses those bytes otherwise.
    if (std::memcmp(h + 257, "ustar\0", 6) == 0) {
        std::string prefix = field(345, 155);
        if (!prefix.empty()) name = prefix + "/" + name;
    }
    return name;
}

bool is_zero_block(const unsigned char* h) {
    for (std::size_t i = 0; i < 512; ++i)
        if (h[i]) return false;
    return true;
}

// What the raw headers of one member say: the records in front of it that
// libarchive consumes by itself, then the member's own type flag.
struct RawGroup {
    std::vector<std::string> global_headers;  // paths of 'g' records, in order
    std::optional<char> type;                 // none: the group ended at the archive's end
};

Result<RawGroup> read_raw_group(std::span<const unsigned char> tar, std::uint64_t at) {
    RawGroup group;
    for (;;) {
        if (at + 512 > tar.size() || is_zero_block(tar.data() + at)) return group;
        const unsigned char* h = tar.data() + at;
        char type = static_cast<char>(h[156]);
        if (type != 'g' && type != 'L' && type != 'K' && type != 'x') {
            group.type = type;
            return group;
        }
        if (type == 'g') group.global_headers.push_back(header_name(h));
        auto size = header_number(h + 124, 12);
        if (!size || *size > tar.size()) return fail_text("a tar header has a malformed size");
        at += 512 + (*size + 511) / 512 * 512;
    }
}

// How many members the headers announce (long-name and PAX records belong
// to the member after them), counting up to `stop`. A header that cannot be
// read ends the count; the tar reader reports it.
std::uint64_t raw_member_count(std::span<const unsigned char> tar, std::uint64_t stop) {
    std::uint64_t count = 0;
    for (std::uint64_t at = 0; count < stop && at + 512 <= tar.size();) {
        const unsigned char* h = tar.data() + at;
        if (is_zero_block(h)) break;
        const char type = static_cast<char>(h[156]);
        if (type != 'L' && type != 'K' && type != 'x') ++count;
        auto size = header_number(h + 124, 12);
        if (!size || *size > tar.size()) break;
        at += 512 + (*size + 511) / 512 * 512;
    }
    return count;
}

// The path's components when it stays inside the folder it is unpacked in.
std::optional<std::vector<std::string>> safe_components(std::string_view path) {
    if (path.empty() || path[0] == '/' || path[0] == '\\') return std::nullopt;
    if (path.size() >= 2 && path[1] == ':' && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')))
        return std::nullopt;
    std::vector<std::string> parts;
    bool first = true;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = path.size();
        std::string_view part = path.substr(start, end - start);
        if (part == ".." || (first && part == ".")) return std::nullopt;
        if (!part.empty() && part != ".") parts.emplace_back(part);
        first = false;
        start = end + 1;
    }
    if (parts.empty()) return std::nullopt;
    return parts;
}

fs::path join(const fs::path& base, const std::vector<std::string>& parts) {
    fs::path out = base;
    for (const auto& p : parts) out /= p;
    return out;
}

Result<void> make_parents(const fs::path& target) {
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    if (ec) return fail_text(backup_unpack_error(ec.message()));
    return {};
}

struct ArchiveCloser {
    void operator()(archive* a) const { archive_read_free(a); }
};

Result<void> write_member(archive* a, archive_entry* entry, const fs::path& target) {
    using FilePtr = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;
    FilePtr f(std::fopen(target.c_str(), "wb"), std::fclose);
    if (!f) return fail_text(backup_unpack_error(last_errno().message()));
    std::int64_t written = 0;
    for (;;) {
        const void* block;
        std::size_t size;
        la_int64_t offset;
        int r = archive_read_data_block(a, &block, &size, &offset);
        if (r == ARCHIVE_EOF) break;
        if (r < ARCHIVE_WARN)
            return fail_text(backup_unpack_error(archive_error_string(a) ? archive_error_string(a) : "unreadable member data"));
        if (offset != written) return fail_text(backup_unpack_error("member data with holes"));
        if (std::fwrite(block, 1, size, f.get()) != size) return fail_text(backup_unpack_error(last_errno().message()));
        written += static_cast<std::int64_t>(size);
    }
    std::FILE* raw = f.release();
    if (std::fclose(raw) != 0) return fail_text(backup_unpack_error(last_errno().message()));
    // A recorded time of 0 becomes one second after the epoch, as tar does.
    std::int64_t mtime = archive_entry_mtime_is_set(entry) ? archive_entry_mtime(entry) : 0;
    if (mtime <= 0) mtime = 1;
    std::error_code ec;
    fs::last_write_time(target, std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(mtime))), ec);
    return {};
}

// One member that passed the kind check: path check, parents, then its
// content (a file), a folder, or nothing (metadata).
enum class MemberKind { File, Folder, Metadata };

Result<void> place_member(archive* a, archive_entry* entry, std::string_view path, MemberKind kind, const fs::path& into) {
    auto parts = safe_components(path);
    if (!parts) return fail_text(std::string(kUnsafePath));
    fs::path target = join(into, *parts);
    VELMORA_TRY_VOID(make_parents(target));
    if (kind == MemberKind::Folder) {
        std::error_code ec;
        fs::create_directory(target, ec);
        if (ec || !is_real_dir(target))
            return fail_text(backup_unpack_error(ec ? ec.message() : "a file is in the way of a folder"));
    } else if (kind == MemberKind::File) {
        VELMORA_TRY_VOID(write_member(a, entry, target));
    }
    return {};
}

}  // namespace

void to_json(json& out, const BackupRestoreResult& result) {
    out = json{{"files_restored", result.files_restored}, {"project_id", result.project_id}};
}

std::string backup_unpack_error(std::string_view cause) { return "unpack: " + std::string(cause); }
std::string backup_restore_error(std::string_view cause) { return "restore: " + std::string(cause); }

bool has_mcreator_file(const fs::path& folder) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return false;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return false;
        std::error_code type_ec;
        if (is_project_file_name(it->path()) && it->symlink_status(type_ec).type() == fs::file_type::regular) return true;
    }
    return false;
}

Result<void> unpack_backup_tar(std::span<const char> tar, const fs::path& into, std::uint64_t member_limit) {
    const std::string too_many = "the backup holds more than " + std::to_string(member_limit) + " entries";
    const std::span<const unsigned char> raw(reinterpret_cast<const unsigned char*>(tar.data()), tar.size());
    // Counted from the raw headers before anything is written, so that an
    // archive of empty members is refused at once rather than after its
    // first tens of thousands of files; the count while unpacking below
    // stays the rule.
    if (raw_member_count(raw, member_limit + 1) > member_limit) return fail_text(too_many);
    std::unique_ptr<archive, ArchiveCloser> a(archive_read_new());
    if (!a) return fail_text(backup_unpack_error("the tar reader could not be created"));
    archive_read_support_format_tar(a.get());
    if (archive_read_open_memory(a.get(), tar.data(), tar.size()) != ARCHIVE_OK)
        return fail_text(
            backup_unpack_error(archive_error_string(a.get()) ? archive_error_string(a.get()) : "unreadable archive"));

    std::uint64_t passed = 0;
    for (;;) {
        archive_entry* entry = nullptr;
        int r = archive_read_next_header(a.get(), &entry);
        const auto at = static_cast<std::uint64_t>(archive_read_header_position(a.get()));
        if (r != ARCHIVE_EOF && r < ARCHIVE_WARN) {
            // An empty stream is no tar at all for the reader; it holds no member.
            if (tar.empty() || std::ranges::all_of(raw, [](unsigned char c) { return c == 0; })) break;
            const char* why = archive_error_string(a.get());
            return fail_text(backup_unpack_error(why ? why : "unreadable tar header"));
        }
        // libarchive folds global headers and long-name/PAX records into the
        // member they precede; the raw headers say what was there.
        auto group = read_raw_group(raw, at);
        if (!group) return fail_text(backup_unpack_error(group.error()));
        for (const auto& global : group->global_headers) {
            if (passed == member_limit) return fail_text(too_many);
            VELMORA_TRY_VOID(place_member(a.get(), nullptr, global, MemberKind::Metadata, into));
            ++passed;
        }
        if (r == ARCHIVE_EOF) break;

        // The kind must be acceptable to both readings of the header.
        const char type = group->type.value_or('?');
        const auto filetype = archive_entry_filetype(entry);
        const bool linked = archive_entry_hardlink(entry) || archive_entry_symlink(entry);
        MemberKind kind;
        if ((type == '0' || type == '\0') && filetype == AE_IFREG && !linked && archive_entry_sparse_count(entry) == 0)
            kind = MemberKind::File;
        else if (type == '5' && filetype == AE_IFDIR && !linked) kind = MemberKind::Folder;
        else return fail_text(std::string(kUnsafeEntry));

        const char* path = archive_entry_pathname_utf8(entry);
        if (!path || !is_valid_utf8(path)) return fail_text(backup_unpack_error("a member path is not valid text"));
        if (passed == member_limit) return fail_text(too_many);
        VELMORA_TRY_VOID(place_member(a.get(), entry, path, kind, into));
        ++passed;
    }
    if (passed == 0) return fail_text("the backup is empty");

    std::error_code ec;
    fs::directory_iterator listing(into, ec);
    if (ec) return fail_text(backup_unpack_error(ec.message()));
    if (!has_mcreator_file(into) || !is_real_dir(into / ModWorkspace::kElementsFolder))
        return fail_text("the backup is not a mod workspace");
    return {};
}

Result<std::uint64_t> copy_dir_recursive(const fs::path& source, const fs::path& destination) {
    std::uint64_t count = 0;
    std::vector<fs::path> stack{source};
    while (!stack.empty()) {
        fs::path dir = std::move(stack.back());
        stack.pop_back();
        std::error_code ec;
        fs::directory_iterator it(dir, ec);
        if (ec) return fail_text(backup_restore_error(ec.message()));
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            if (ec) return fail_text(backup_restore_error(ec.message()));
            std::error_code type_ec;
            auto type = it->symlink_status(type_ec).type();
            if (type_ec) continue;
            fs::path target = destination / it->path().lexically_relative(source);
            if (type == fs::file_type::directory) {
                fs::create_directories(target, ec);
                if (ec) return fail_text(backup_restore_error(ec.message()));
                stack.push_back(it->path());
            } else if (type == fs::file_type::regular) {
                fs::create_directories(target.parent_path(), ec);
                if (ec) return fail_text(backup_restore_error(ec.message()));
                fs::copy_file(it->path(), target, fs::copy_options::overwrite_existing, ec);
                if (ec) return fail_text(backup_restore_error(ec.message()));
                ++count;
            }
        }
    }
    return count;
}

namespace {

// ---- the swap ---------------------------------------------------------------

// A replaced part of the workspace, or a folder on the way to one, that is a
// link would make the swap move (and the clean-up delete) what it points at.
Result<void> refuse_linked_parts(const fs::path& workspace, const std::vector<fs::path>& parts) {
    for (const auto& part : parts) {
        fs::path at = workspace, walked;
        for (const auto& name : part) {
            at /= name;
            walked /= name;
            std::error_code ec;
            if (fs::symlink_status(at, ec).type() == fs::file_type::symlink)
                return fail_text(platform::workspace_link_refusal(walked.generic_string()));
        }
    }
    return {};
}

// The changes that swap the staged parts in, worked out before the first of
// them is made: the journal holds them all, and a part that cannot be
// swapped fails the restore while nothing has changed yet.
class PlanBuilder {
public:
    PlanBuilder(const fs::path& workspace, const fs::path& staging) : workspace_(workspace) { plan_.staging = staging; }

    // Whether `relative` is there once the steps so far are made.
    bool exists(const fs::path& relative) const {
        if (gone_.contains(relative)) return false;
        return made_.contains(relative) || exists_no_follow(workspace_ / relative);
    }

    void set_aside(const fs::path& relative, std::string_view change) {
        fs::path slot = plan_.staging / "old" / std::to_string(plan_.steps.size());
        plan_.steps.push_back({SwapStep::Kind::Move, relative, std::move(slot), std::string(change)});
        gone_.insert(relative);
        made_.erase(relative);
    }

    void move_in(const fs::path& staged, const fs::path& relative, std::string_view change) {
        plan_.steps.push_back({SwapStep::Kind::Move, plan_.staging / "new" / staged, relative, std::string(change)});
        made_.insert(relative);
        gone_.erase(relative);
    }

    Result<void> make_dirs(const fs::path& relative, std::string_view change) {
        std::vector<fs::path> missing;
        for (fs::path p = relative; !p.empty() && !exists(p); p = p.parent_path()) missing.push_back(p);
        for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
            plan_.steps.push_back({SwapStep::Kind::MakeFolder, *it, {}, std::string(change)});
            made_.insert(*it);
        }
        if (!made_.contains(relative) && !is_real_dir(workspace_ / relative))
            return fail_text(relative.filename().string() + " is not a folder");
        return {};
    }

    SwapPlan take(fs::path unpacked) {
        plan_.unpacked = std::move(unpacked);
        return std::move(plan_);
    }

private:
    const fs::path& workspace_;
    SwapPlan plan_;
    std::set<fs::path> gone_, made_;
};

Result<void> make_step(const fs::path& workspace, const SwapStep& step) {
    std::error_code ec;
    if (step.kind == SwapStep::Kind::Move) fs::rename(workspace / step.from, workspace / step.to, ec);
    else fs::create_directory(workspace / step.from, ec);
    if (ec) return fail_text(ec.message());
    return {};
}

}  // namespace

Result<BackupRestoreResult> restore_workspace_backup(const fs::path& workspace, std::span<const char> tar,
                                                     std::string_view project_id, const RestoreOptions& options) {
    auto gate = [&](std::string_view change) -> Result<void> {
        if (options.before_change) return options.before_change(change);
        return {};
    };
    std::error_code ec;
    fs::path temp_root = options.temp_root.empty() ? fs::temp_directory_path(ec) : options.temp_root;
    if (ec) return fail_text(backup_unpack_error(ec.message()));
    // What restores that died left here goes first.
    recover_interrupted_restores(temp_root);
    auto unpacked_folder = OwnedFolder::create(temp_root, kRestoreUnpackPrefix, true);
    if (!unpacked_folder) return fail_text(backup_unpack_error(unpacked_folder.error()));
    {
        // Names the workspace, for the start that finds this folder left.
        using FilePtr = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;
        FilePtr f(std::fopen((unpacked_folder->path() / kRestoreUnpackWorkspaceFile).c_str(), "wb"), std::fclose);
        const std::string& named = workspace.native();
        if (!f || std::fwrite(named.data(), 1, named.size(), f.get()) != named.size())
            return fail_text(backup_unpack_error(last_errno().message()));
        if (std::fclose(f.release()) != 0) return fail_text(backup_unpack_error(last_errno().message()));
    }
    const fs::path unpacked = unpacked_folder->path() / kRestoreUnpackTreeFolder;
    fs::create_directory(unpacked, ec);
    if (ec) return fail_text(backup_unpack_error(ec.message()));
    VELMORA_TRY_VOID(unpack_backup_tar(tar, unpacked, options.member_limit));
    const std::string modid = read_workspace_modid(unpacked);

    std::vector<std::string> project_files;
    {
        fs::directory_iterator it(unpacked, ec);
        if (ec) return fail_text(backup_restore_error(ec.message()));
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            if (ec) return fail_text(backup_restore_error(ec.message()));
            if (is_project_file_name(it->path()) && is_real_file(it->path()))
                project_files.push_back(it->path().filename().native());
        }
    }
    const fs::path assets = ModWorkspace::asset_folder(modid);
    std::vector<fs::path> folders{ModWorkspace::kElementsFolder, ModWorkspace::kLicensesFolder};
    for (std::string_view kind : ModWorkspace::kAssetKinds) folders.push_back(assets / kind);
    const fs::path records_file = ModWorkspace::kAiTextureRecordsFile;
    const fs::path id_file = fs::path(ModWorkspace::kAppFolder) / ModWorkspace::kCloudIdFile;

    // From here on no other restore changes this workspace, and what one
    // that died left of it is settled.
    auto workspace_lock = VELMORA_TRY(lock_workspace_for_restore(workspace));
    std::vector<fs::path> old_projects;
    {
        fs::directory_iterator it(workspace, ec);
        if (ec) return fail_text(backup_restore_error(ec.message()));
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            if (ec) return fail_text(backup_restore_error(ec.message()));
            std::error_code type_ec;
            auto type = it->symlink_status(type_ec).type();
            if (!is_project_file_name(it->path()) || type_ec) continue;
            if (type == fs::file_type::symlink)
                return fail_text(platform::workspace_link_refusal(it->path().filename().string()));
            if (type == fs::file_type::regular) old_projects.push_back(it->path().filename());
        }
    }
    {
        std::vector<fs::path> parts = folders;
        for (const auto& name : project_files) parts.emplace_back(name);
        parts.push_back(records_file);
        parts.push_back(id_file);
        VELMORA_TRY_VOID(refuse_linked_parts(workspace, parts));
    }

    // Stage the backup's parts inside the workspace, so that swapping them in
    // is a rename on one file system.
    if (auto go = gate("stage the backup"); !go) return fail_text(backup_restore_error(go.error()));
    auto staging_folder = OwnedFolder::create(workspace, kRestoreStagingPrefix);
    if (!staging_folder) return fail_text(backup_restore_error(staging_folder.error()));
    const fs::path staged = staging_folder->path() / "new";
    fs::create_directory(staged, ec);
    if (!ec) fs::create_directory(staging_folder->path() / "old", ec);
    if (ec) return fail_text(backup_restore_error(ec.message()));

    std::uint64_t count = 0;
    for (const auto& name : project_files) {
        fs::copy_file(unpacked / name, staged / name, ec);
        if (ec) return fail_text(backup_restore_error(ec.message()));
        ++count;
    }
    std::vector<bool> staged_folder(folders.size(), false);
    for (std::size_t i = 0; i < folders.size(); ++i) {
        fs::path from = unpacked / folders[i];
        if (!is_real_dir(from)) continue;
        fs::path to = staged / ("part-" + std::to_string(i));
        count += VELMORA_TRY(copy_dir_recursive(from, to));
        staged_folder[i] = is_real_dir(to);
    }
    bool staged_records = false;
    if (fs::path records = unpacked / records_file; is_real_file(records)) {
        fs::copy_file(records, staged / "records", ec);
        if (ec) return fail_text(backup_restore_error(ec.message()));
        staged_records = true;
        ++count;
    }
    {
        using FilePtr = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;
        FilePtr f(std::fopen((staged / "cloud_id").c_str(), "wb"), std::fclose);
        if (!f || std::fwrite(project_id.data(), 1, project_id.size(), f.get()) != project_id.size())
            return fail_text(backup_restore_error(last_errno().message()));
        if (std::fclose(f.release()) != 0) return fail_text(backup_restore_error(last_errno().message()));
    }

    // The swap, in full. Each replaced part is renamed aside before its
    // successor is renamed in.
    PlanBuilder plan(workspace, staging_folder->path().filename());
    auto planned = [&]() -> Result<void> {
        for (const auto& p : old_projects) plan.set_aside(p, "remove project file");
        for (const auto& name : project_files) {
            if (is_real_dir(workspace / name)) return fail_text(name + " is a folder in the workspace");
            if (plan.exists(name)) plan.set_aside(name, "replace project file");
            plan.move_in(name, name, "copy project file");
        }
        for (const auto& part : folders)
            if (is_real_dir(workspace / part)) plan.set_aside(part, "remove folder");
        for (std::size_t i = 0; i < folders.size(); ++i) {
            if (!staged_folder[i]) continue;
            VELMORA_TRY_VOID(plan.make_dirs(folders[i].parent_path(), "create folder"));
            if (plan.exists(folders[i])) return fail_text(folders[i].string() + " is in the way");
            plan.move_in("part-" + std::to_string(i), folders[i], "copy folder");
        }
        if (staged_records) {
            if (is_real_dir(workspace / records_file)) return fail_text(records_file.string() + " is a folder");
            if (plan.exists(records_file)) plan.set_aside(records_file, "replace records");
            plan.move_in("records", records_file, "copy records");
        }
        VELMORA_TRY_VOID(plan.make_dirs(ModWorkspace::kAppFolder, "create app folder"));
        if (is_real_dir(workspace / id_file)) return fail_text("cloud_id is a folder");
        if (plan.exists(id_file)) plan.set_aside(id_file, "replace cloud id");
        plan.move_in("cloud_id", id_file, "write cloud id");
        return {};
    }();
    if (!planned) return fail_text(backup_restore_error(planned.error()));
    const SwapPlan swap = plan.take(unpacked_folder->path());

    // The journal is on disk before the first rename: whatever happens from
    // here, the next start or command finds it.
    const fs::path journal = workspace / kRestoreJournalFile;
    if (auto go = gate("write the journal"); !go) return fail_text(backup_restore_error(go.error()));
    if (auto written = platform::write_file_atomically(journal, swap_plan_text(swap)); !written)
        return fail_text(backup_restore_error(written.error()));
    staging_folder->keep();  // from here the journal says when it goes

    Result<void> swapped;
    for (const auto& step : swap.steps) {
        swapped = gate(step.change);
        if (swapped) swapped = make_step(workspace, step);
        if (!swapped) break;
    }
    if (!swapped && settle_swap(workspace, swap) == SwapOutcome::Stuck) {
        // What could not be put back stays, and so does the journal, which
        // the next command on this workspace settles again.
        return fail_text(backup_restore_error(swapped.error() + "; the replaced files are kept in " +
                                              (staging_folder->path() / "old").string()));
    }
    // A swap made: the staging folder (which holds the replaced parts) before
    // the journal. A swap undone: the journal first, as a staging folder cut
    // short in its removal would read as renames made. The unpacking folder,
    // which leads a start to the workspace, goes last.
    auto clean_up = [&](std::string_view change) {
        if (options.before_change) (void)options.before_change(change);
    };
    if (!swapped) fs::remove(journal, ec);
    clean_up("remove the staging folder");
    fs::remove_all(staging_folder->path(), ec);
    clean_up("remove the journal");
    if (!ec) fs::remove(journal, ec);
    clean_up("remove the unpacking folder");
    unpacked_folder->remove_now();
    if (!swapped) return fail_text(backup_restore_error(swapped.error()));
    return BackupRestoreResult{count, std::string(project_id)};
}

Result<BackupRestoreResult> unpack_backup_archive(std::span<const char> body, const fs::path& workspace,
                                                  std::string_view project_id, const RestoreOptions& options) {
    auto decoded = zstd_decompress_limited(body, options.decoded_limit);
    if (!decoded) return fail_text(backup_unpack_error(decoded.error()));
    return restore_workspace_backup(workspace, *decoded, project_id, options);
}

}  // namespace velmora
