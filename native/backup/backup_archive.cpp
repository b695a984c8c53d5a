#include "native/backup/backup_archive.hpp"

#include <openssl/rand.h>
#include <zstd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <set>

#include "native/backup/sound_transcode.hpp"
#include "native/backup/text_rules.hpp"
#include "native/common/unicode_text.hpp"
#include "native/backup/zstd_codec.hpp"
#include "native/common/encoding.hpp"
#include "native/common/file_checks.hpp"
#include "native/common/json.hpp"
#include "native/platform/workspace_files.hpp"
#include "native/workspace/mod_workspace.hpp"

namespace velmora {
namespace fs = std::filesystem;

namespace {

using FilePtr = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

std::error_code last_errno() { return {errno, std::generic_category()}; }

FilePtr open_file(const fs::path& path, const char* mode) { return {std::fopen(path.c_str(), mode), std::fclose}; }

// The whole file, for the small files this code reads for itself.
Result<std::string> read_small_file(const fs::path& path) {
    FilePtr f = open_file(path, "rb");
    if (!f) return fail_text(last_errno().message());
    std::string out;
    char buf[8192];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0) out.append(buf, n);
    if (std::ferror(f.get())) return fail_text(last_errno().message());
    return out;
}

// `base` joined with `parts`, when every step on the way is a folder and no
// step is a link.
std::optional<fs::path> real_dir_below(const fs::path& base, const fs::path& parts) {
    fs::path at = base;
    for (const auto& part : parts) {
        at /= part;
        if (!is_real_dir(at)) return std::nullopt;
    }
    return at;
}

bool has_extension(const fs::path& file, std::string_view ext) {
    const std::string name = file.filename().native();  // the view below must not outlive it
    auto found = backup_text::name_extension(name);
    return found && *found == ext;
}

// Reads `source` whole onto the end of the open member.
Result<void> read_member(TarWriter& tar, const fs::path& source) {
    FilePtr f = open_file(source, "rb");
    if (!f) return fail_text(backup_read_error(last_errno()));
    // No stdio buffer: fread fills the tar stream directly.
    std::setvbuf(f.get(), nullptr, _IONBF, 0);
    std::size_t chunk = 64 * 1024;
    for (;;) {
        char* dst = tar.data_tail(chunk);
        std::size_t n = std::fread(dst, 1, chunk, f.get());
        tar.commit_data(n);
        if (n < chunk) break;
        chunk = std::min<std::size_t>(chunk * 2, 8 << 20);
    }
    if (std::ferror(f.get())) return fail_text(backup_read_error(last_errno()));
    return {};
}

bool reencoding_candidate(std::string_view path, std::uint64_t size) {
    return path.ends_with(".ogg") && size >= kTranscodeMinBytes;
}

// Room for the compressor, whose choices (where a block ends, which tables it
// writes) shift a little with what surrounds the data, so the parts measured
// apart need not add up to the whole.
std::uint64_t discounted(std::uint64_t bytes, std::size_t parts) {
    const std::uint64_t room = bytes / 64 + 512 * (static_cast<std::uint64_t>(parts) + 1);
    return bytes > room ? bytes - room : 0;
}

// The least one sound can add to the archive: its re-encoding's floor, or, when
// its own bytes compress to less (the re-encoding is kept only when smaller),
// those. A copy of a sound already counted that way adds nothing, since the
// compressor finds it again.
Result<std::uint64_t> least_for_sound(const fs::path& source, std::set<std::size_t>& counted_whole) {
    FilePtr f = open_file(source, "rb");
    if (!f) return fail_text(backup_read_error(last_errno()));
    auto floor = reencoded_sound_floor(f.get());
    // Not a sound the encoder takes: it may stay as it is or not.
    if (!floor) return 0;
    std::rewind(f.get());
    ZstdFrameWriter alone;
    std::vector<char> chunk(256 * 1024);
    for (;;) {
        std::size_t n = std::fread(chunk.data(), 1, chunk.size(), f.get());
        if (n > 0) {
            if (auto written = alone.write({chunk.data(), n}); !written) return fail_text("compress: " + written.error());
            if (alone.size() >= floor->archive_bytes) return floor->archive_bytes;
        }
        if (n < chunk.size()) break;
    }
    if (std::ferror(f.get())) return fail_text(backup_read_error(last_errno()));
    auto whole = alone.finish();
    if (!whole) return fail_text("compress: " + whole.error());
    if (whole->size() >= floor->archive_bytes) return floor->archive_bytes;
    if (!counted_whole.insert(std::hash<std::string>{}(*whole)).second) return 0;
    return whole->size();
}

// Whether the archive can still come under `limit`, judged before any sound is
// re-encoded (minutes for a long one): the other members compressed as they
// will be, and each sound at the least it can add, already past the limit
// means no re-encoding can help.
Result<void> refuse_what_cannot_fit(const std::vector<BackupEntry>& entries, std::uint64_t limit, std::string_view too_large) {
    std::vector<const BackupEntry*> others;
    std::uint64_t others_bytes = 0, least = 0;
    std::size_t sounds = 0;
    std::set<std::size_t> counted_whole;
    for (const auto& entry : entries) {
        std::error_code ec;
        const std::uint64_t size = fs::file_size(entry.source, ec);
        if (!ec && reencoding_candidate(entry.path, size)) {
            least += VELMORA_TRY(least_for_sound(entry.source, counted_whole));
            ++sounds;
            if (discounted(least, sounds) > limit) return fail_text(std::string(too_large));
        } else {
            others.push_back(&entry);
            others_bytes += tar_member_footprint(entry.path, ec ? 0 : size);
        }
    }
    // Nothing to decide where there is no sound, or where the others could
    // not pass the limit even left uncompressed.
    if (sounds == 0 || discounted(ZSTD_compressBound(others_bytes) + least, sounds) <= limit) return {};

    ZstdFrameWriter frame;
    TarWriter tar;
    for (const BackupEntry* entry : others) {
        if (auto begun = tar.begin(entry->path); !begun) return fail_text("bundle: " + begun.error());
        VELMORA_TRY_VOID(read_member(tar, entry->source));
        if (auto done = tar.finish(); !done) return fail_text("bundle: " + done.error());
        if (auto written = frame.write(tar.bytes()); !written) return fail_text("compress: " + written.error());
        tar.clear();
        if (discounted(frame.size() + least, sounds) > limit) return fail_text(std::string(too_large));
    }
    auto compressed = frame.finish();
    if (!compressed) return fail_text("compress: " + compressed.error());
    if (discounted(compressed->size() + least, sounds) > limit) return fail_text(std::string(too_large));
    return {};
}

}  // namespace

bool is_backup_project_id(std::string_view id) {
    if (id.empty() || id.size() > 64) return false;
    return std::ranges::all_of(id, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

std::string sanitize_modid(std::string_view text) {
    std::string out;
    for (char c : text)
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-') out += c;
    return out;
}

std::string read_workspace_modid(const fs::path& workspace) {
    std::error_code ec;
    fs::directory_iterator it(workspace, ec);
    if (ec) return "mod";
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        if (!has_extension(it->path(), ModWorkspace::kProjectFileExtension)) continue;
        // A linked project file could point anywhere; only the workspace's
        // own file names the mod.
        if (it->symlink_status(ec).type() != fs::file_type::regular) continue;
        auto text = read_small_file(it->path());
        if (!text || !is_valid_utf8(*text)) continue;
        json project = json::parse(*text, nullptr, false);
        if (project.is_discarded() || !project.is_object()) continue;
        auto settings = project.find("workspaceSettings");
        if (settings == project.end() || !settings->is_object()) continue;
        auto modid = settings->find("modid");
        if (modid == settings->end() || !modid->is_string()) continue;
        std::string clean = sanitize_modid(modid->get<std::string>());
        return clean.empty() ? "mod" : clean;
    }
    return "mod";
}

Result<std::string> load_or_create_cloud_id(const fs::path& workspace) {
    // The id file is the program's own: reached without following a link, so
    // a link planted there neither names the backup nor is overwritten.
    auto app_dir = platform::WorkspaceFolder::open(workspace, ModWorkspace::kAppFolder, /*create=*/true);
    if (!app_dir) return fail_text("cloud id: " + app_dir.error());
    constexpr std::size_t kMaxCloudIdFileBytes = 4096;  // an id is at most 64 characters
    if (auto text = app_dir->read(ModWorkspace::kCloudIdFile, kMaxCloudIdFileBytes); text && *text && is_valid_utf8(**text)) {
        std::string_view id = trim_unicode_space(**text);
        if (is_backup_project_id(id)) return std::string(id);
    }
    std::uint8_t bytes[8];
    if (RAND_bytes(bytes, sizeof bytes) != 1) return fail_text("cloud id: the system random source failed");
    std::string id = hex_lower(std::span<const std::uint8_t>(bytes));
    if (auto written = app_dir->replace(ModWorkspace::kCloudIdFile, id); !written)
        return fail_text("cloud id: " + written.error());
    return id;
}

Result<void> collect_files_recursive(const fs::path& root, std::vector<fs::path>& files) {
    std::vector<fs::path> stack{root};
    while (!stack.empty()) {
        fs::path dir = std::move(stack.back());
        stack.pop_back();
        std::error_code ec;
        fs::directory_iterator it(dir, ec);
        if (ec) return fail_text("scan: " + ec.message());
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            if (ec) return fail_text("scan: " + ec.message());
            std::error_code type_ec;
            auto type = it->symlink_status(type_ec).type();
            if (type_ec) continue;
            if (type == fs::file_type::directory) stack.push_back(it->path());
            else if (type == fs::file_type::regular) files.push_back(it->path());
            // Links, devices, sockets: not part of a mod.
        }
    }
    return {};
}

std::optional<std::string> archive_path(const fs::path& workspace, const fs::path& file) {
    fs::path base = workspace;
    if (!base.has_filename() && base != base.root_path()) base = base.parent_path();  // trailing separator
    auto f = file.begin();
    for (auto w = base.begin(); w != base.end(); ++w, ++f)
        if (f == file.end() || *w != *f) return std::nullopt;
    std::string out;
    for (; f != file.end(); ++f) {
        const std::string& part = f->native();
        if (part.empty() || part == "." || part == ".." || part == "/" || !is_valid_utf8(part)) return std::nullopt;
        if (!out.empty()) out += '/';
        out += part;
    }
    if (out.empty()) return std::nullopt;
    return out;
}

std::string backup_read_error(const std::error_code& error) { return "read: " + error.message(); }

Result<std::vector<BackupEntry>> pack_workspace_backup(const fs::path& workspace, std::string_view modid) {
    std::vector<fs::path> files;

    std::error_code ec;
    fs::directory_iterator it(workspace, ec);
    if (ec) return fail_text("scan: " + ec.message());
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::error_code type_ec;
        if (it->symlink_status(type_ec).type() != fs::file_type::regular || type_ec) continue;
        if (has_extension(it->path(), ModWorkspace::kProjectFileExtension)) files.push_back(it->path());
    }

    if (auto elements = real_dir_below(workspace, ModWorkspace::kElementsFolder)) {
        std::vector<fs::path> found;
        VELMORA_TRY_VOID(collect_files_recursive(*elements, found));
        for (auto& f : found)
            if (has_extension(f, "json")) files.push_back(std::move(f));
    }
    for (std::string_view kind : ModWorkspace::kAssetKinds)
        if (auto dir = real_dir_below(workspace, ModWorkspace::asset_folder(modid) / kind))
            VELMORA_TRY_VOID(collect_files_recursive(*dir, files));
    if (auto licenses = real_dir_below(workspace, ModWorkspace::kLicensesFolder))
        VELMORA_TRY_VOID(collect_files_recursive(*licenses, files));

    std::vector<BackupEntry> entries;
    entries.reserve(files.size() + 1);
    for (auto& f : files)
        if (auto path = archive_path(workspace, f)) entries.push_back({std::move(*path), std::move(f)});
    if (fs::path records = workspace / ModWorkspace::kAiTextureRecordsFile; is_real_file(records))
        entries.push_back({std::string(ModWorkspace::kAiTextureRecordsFile), records});

    bool project = std::ranges::any_of(entries, [](const BackupEntry& e) { return e.path.ends_with(".mcreator"); });
    bool elements = std::ranges::any_of(entries, [](const BackupEntry& e) { return e.path.starts_with("elements/"); });
    if (!project || !elements) return fail_text("this folder does not look like a mod workspace");

    // std::string compares as unsigned bytes (char_traits<char>::compare).
    std::ranges::stable_sort(entries, {}, &BackupEntry::path);
    return entries;
}

Result<BackupTarCounts> write_backup_tar(const std::vector<BackupEntry>& entries, const SoundTranscoder& transcode,
                                         TarWriter& tar, const TarSink& sink) {
    BackupTarCounts counts;
    auto pass_on = [&]() -> Result<void> {
        VELMORA_TRY_VOID(sink(tar.bytes()));
        tar.clear();
        return {};
    };
    for (const auto& entry : entries) {
        if (auto begun = tar.begin(entry.path); !begun) return fail_text("bundle: " + begun.error());
        VELMORA_TRY_VOID(read_member(tar, entry.source));
        if (reencoding_candidate(entry.path, tar.current_data().size())) {
            auto data = tar.current_data();
            auto transcoded = transcode(std::span<const char>(data.data(), data.size()));
            if (!transcoded)
                return fail_text("the sound " + entry.path + " is too long for cloud backup (" + transcoded.error() + ")");
            if (auto& smaller = *transcoded) {
                tar.truncate_data(0);
                std::copy(smaller->begin(), smaller->end(), tar.data_tail(smaller->size()));
                tar.commit_data(smaller->size());
                ++counts.sounds_transcoded;
            }
        }
        if (auto done = tar.finish(); !done) return fail_text("bundle: " + done.error());
        ++counts.files;
        VELMORA_TRY_VOID(pass_on());
    }
    tar.close();
    VELMORA_TRY_VOID(pass_on());
    return counts;
}

Result<BackupArchive> build_backup_archive(const fs::path& workspace, const BackupArchiveOptions& options) {
    constexpr std::string_view kTooLarge = "this project is too large for cloud backup even compressed";
    BackupArchive archive;
    archive.modid = read_workspace_modid(workspace);
    auto entries = VELMORA_TRY(pack_workspace_backup(workspace, archive.modid));
    if (entries.size() > options.member_limit)
        return fail_text("this project has more than " + std::to_string(options.member_limit) +
                         " files, more than a cloud backup can restore");
    // Only a folder that passed the shape check gets an id file.
    archive.project_id = VELMORA_TRY(load_or_create_cloud_id(workspace));
    VELMORA_TRY_VOID(refuse_what_cannot_fit(entries, options.size_limit, kTooLarge));

    // The tar stream goes through the compressor member by member: one frame
    // in one pass, while only the member being read is held uncompressed.
    SoundTranscoder transcode = options.transcode;
    if (!transcode)
        transcode = [limit = options.size_limit](std::span<const char> data) { return transcode_sounds_for_backup(data, limit); };
    ZstdFrameWriter frame;
    TarWriter tar;
    auto counts = VELMORA_TRY(write_backup_tar(entries, transcode, tar, [&](std::span<const char> bytes) -> Result<void> {
        if (auto written = frame.write(bytes); !written) return fail_text("compress: " + written.error());
        // Compressed output never shrinks: past the limit the answer is known.
        if (frame.size() > options.size_limit) return fail_text(std::string(kTooLarge));
        return {};
    }));
    auto compressed = frame.finish();
    if (!compressed) return fail_text("compress: " + compressed.error());
    if (compressed->size() > options.size_limit) return fail_text(std::string(kTooLarge));
    archive.bytes = std::move(*compressed);
    archive.files = counts.files;
    archive.sounds_transcoded = counts.sounds_transcoded;
    return archive;
}

}  // namespace velmora
