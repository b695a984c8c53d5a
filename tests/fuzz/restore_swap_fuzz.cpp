// libFuzzer target over the whole restore: the rest of the input, as a tar
// stream (or a compressed body, by the first byte's low bit), is restored into
// a fresh workspace, with a failure injected at the change the second byte
// picks (0: none). Anything but one of two ends is a finding: refused, and the
// workspace byte for byte as it was; or restored, and each replaced part of
// the workspace exactly the backup's, the rest as it was, the backup project
// id written. Either way no journal, staging or unpacking folder is left, and
// nothing outside the workspace changes.
#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "native/backup/backup_archive.hpp"
#include "native/backup/backup_restore.hpp"
#include "native/backup/text_rules.hpp"
#include "native/backup/zstd_codec.hpp"
#include "native/workspace/mod_workspace.hpp"
#include "tests/fuzz/fuzz_support.hpp"

namespace fs = std::filesystem;
using velmora::fuzz::require;

namespace {

// Relative path -> content ("/" after a folder's name, "-> " before a link's
// target); empty when `root` is no folder.
std::map<std::string, std::string> tree(const fs::path& root) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    if (fs::symlink_status(root, ec).type() != fs::file_type::directory) return out;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        std::string rel = it->path().lexically_relative(root).generic_string();
        auto type = it->symlink_status().type();
        if (type == fs::file_type::symlink) out[rel] = "-> " + fs::read_symlink(it->path()).string();
        else if (type == fs::file_type::directory) out[rel + "/"] = "";
        else out[rel] = velmora::fuzz::read_file(it->path());
    }
    require(!ec, "harness: the tree can be walked", ec.message());
    return out;
}

const fs::path& root() {
    static const fs::path path = velmora::fuzz::scratch() / "swap";
    return path;
}
fs::path workspace() { return root() / "workspace"; }
fs::path temp() { return root() / "temp"; }
fs::path expected() { return root() / "expected"; }
fs::path outside() { return root() / "outside"; }

const std::string kAssets = "src/main/resources/assets/";

// The workspace before each run: every part a restore replaces, something of
// each that it keeps, and a file outside it.
void make_layout() {
    std::error_code ec;
    fs::remove_all(root(), ec);
    const fs::path ws = workspace();
    auto put = [&](const std::string& rel, std::string_view data) {
        fs::create_directories((ws / rel).parent_path());
        velmora::fuzz::write_file(ws / rel, data);
    };
    put("demo.mcreator", R"({"workspaceSettings":{"modid":"m"}})");
    put("second.mcreator", "{}");
    put("elements/a.mod.json", "{\"a\":1}");
    put(".velmora-licenses/x.LICENSE.txt", "licence");
    put(kAssets + "m/textures/item/t.png", "png");
    put(kAssets + "m/lang/en_us.json", "{}");
    put(kAssets + "m/blockstates/kept.json", "kept");
    put(kAssets + "other/textures/kept.png", "kept");
    put("ai-texture-records.json", "[]");
    put(".velmora_ai/cloud_id", "previous");
    put(".velmora_ai/other.json", "kept");
    put("elements-layout.json", "{}");
    put("build.gradle", "kept");
    fs::create_directories(ws / "folder.mcreator");
    fs::create_directories(temp());
    fs::create_directories(outside());
    velmora::fuzz::write_file(outside() / "sentinel", "kept");
}

bool is_project_file(const std::string& rel) {
    if (rel.find('/') != std::string::npos) return false;
    auto ext = velmora::backup_text::name_extension(rel);
    return ext && *ext == velmora::ModWorkspace::kProjectFileExtension;
}

// What of `all` lies below the relative folder `part` (keys relative to it).
std::map<std::string, std::string> below(const std::map<std::string, std::string>& all, const std::string& part) {
    std::map<std::string, std::string> out;
    const std::string prefix = part + "/";
    for (const auto& [path, data] : all)
        if (path.starts_with(prefix) && path.size() > prefix.size()) out[path.substr(prefix.size())] = data;
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    velmora::fuzz::Bytes bytes(data, size);
    const bool compressed = bytes.byte() & 1;
    const int fail_at = bytes.byte();
    std::string_view rest = bytes.rest();
    make_layout();
    const auto before = tree(workspace());
    const auto outside_before = tree(outside());

    velmora::RestoreOptions options;
    options.temp_root = temp();
    options.decoded_limit = 1 << 20;
    // Small, so that the cap's path is reached and a run stays short.
    options.member_limit = 64;
    int changes = 0;
    options.before_change = [&](std::string_view change) -> velmora::Result<void> {
        if (++changes != fail_at) return {};
        return velmora::fail_text("injected at " + std::string(change));
    };
    std::span<const char> body(rest.data(), rest.size());
    auto result = compressed ? velmora::unpack_backup_archive(body, workspace(), "fuzz-id", options)
                             : velmora::restore_workspace_backup(workspace(), body, "fuzz-id", options);

    const auto after = tree(workspace());
    require(tree(outside()) == outside_before, "nothing outside the workspace changes");
    require(fs::is_empty(temp()), "no unpacking folder is left");
    for (const auto& [path, content] : after)
        require(!path.starts_with(".velmora-restore"), "no journal or staging folder is left", path);

    if (!result) {
        require(after == before, "a refused restore leaves the workspace as it was", result.error());
        return 0;
    }
    // What the backup holds, unpacked on its own.
    std::error_code ec;
    fs::create_directories(expected(), ec);
    if (compressed) {
        auto decoded = velmora::zstd_decompress_limited(body, options.decoded_limit);
        require(bool(decoded), "a restored body decodes");
        require(bool(velmora::unpack_backup_tar(*decoded, expected(), options.member_limit)), "a restored tar unpacks");
    } else {
        require(bool(velmora::unpack_backup_tar(body, expected(), options.member_limit)), "a restored tar unpacks");
    }
    const auto backup = tree(expected());
    const std::string modid = velmora::read_workspace_modid(expected());
    std::vector<std::string> replaced{"elements", ".velmora-licenses"};
    for (std::string_view kind : velmora::ModWorkspace::kAssetKinds)
        replaced.push_back(kAssets + modid + "/" + std::string(kind));
    for (const auto& part : replaced) require(below(after, part) == below(backup, part), "a replaced part is the backup's", part);

    auto kept = [&](const std::string& path) {
        if (is_project_file(path)) return false;
        if (path == "ai-texture-records.json" || path == ".velmora_ai/cloud_id") return false;
        for (const auto& part : replaced)
            if (path == part + "/" || path.starts_with(part + "/")) return false;
        return true;
    };
    std::uint64_t files = 0;
    for (const auto& [path, content] : backup) {
        if (is_project_file(path)) {
            require(after.contains(path) && after.at(path) == content, "the backup's project files are in", path);
            ++files;
        }
    }
    for (const auto& [path, content] : after) {
        if (is_project_file(path)) require(backup.contains(path), "the workspace's own project files are gone", path);
        else if (kept(path) && !path.ends_with("/")) require(before.contains(path), "nothing else appears", path);
    }
    for (const auto& [path, content] : before)
        if (kept(path) && !path.ends_with("/"))
            require(after.contains(path) && after.at(path) == content, "what a restore keeps is unchanged", path);
    for (const auto& part : replaced)
        for (const auto& [path, content] : below(backup, part)) files += !path.ends_with("/");
    const bool records = fs::is_regular_file(fs::symlink_status(expected() / "ai-texture-records.json"));
    if (records) {
        require(after.at("ai-texture-records.json") == backup.at("ai-texture-records.json"), "the records are the backup's");
        ++files;
    } else {
        require(after.at("ai-texture-records.json") == "[]", "without records in the backup the workspace's stay");
    }
    require(after.contains(".velmora_ai/cloud_id") && after.at(".velmora_ai/cloud_id") == "fuzz-id",
            "the backup project id is written");
    require(result->files_restored == files, "every restored file is counted");
    return 0;
}
