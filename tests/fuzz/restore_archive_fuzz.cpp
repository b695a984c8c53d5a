// libFuzzer target over the restore's archive reading: the first byte picks
// whether the rest is a decoded tar stream or a compressed body, which is
// then unpacked into a fresh folder a few levels down a scratch tree. Anything
// but a clean refusal or a clean unpacking is a finding: a crash, a leak, a
// link among what was unpacked, or anything that appears, changes or goes
// away outside the folder at any level above it.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "native/backup/backup_restore.hpp"
#include "native/backup/zstd_codec.hpp"
#include "tests/fuzz/fuzz_support.hpp"

namespace fs = std::filesystem;
using velmora::fuzz::require;

namespace {

bool inside(const fs::path& path, const fs::path& folder) {
    auto rel = path.lexically_relative(folder);
    return !rel.empty() && *rel.begin() != "..";
}

// The same tree before every run: a sentinel beside each folder on the way
// down to the target, and a sibling folder holding a file of its own.
struct Layout {
    fs::path root = velmora::fuzz::scratch() / "root";
    fs::path target = root / "a" / "b" / "into";
    std::vector<fs::path> folders{root / "a", root / "a" / "b", root / "a" / "b" / "sibling"};
    std::vector<fs::path> sentinels{root / "sentinel", root / "a" / "sentinel", root / "a" / "b" / "sentinel",
                                    root / "a" / "b" / "sibling" / "elements"};

    void make() const {
        fs::remove_all(root);
        fs::create_directories(target);
        for (const auto& f : folders) fs::create_directories(f);
        for (const auto& s : sentinels) velmora::fuzz::write_file(s, "kept");
    }
    void check() const {
        for (const auto& entry : fs::directory_iterator(velmora::fuzz::scratch()))
            require(entry.path() == root, "nothing is written beside the scratch tree", entry.path().string());
        require(fs::is_directory(fs::symlink_status(target)), "the target folder stays");
        for (const auto& s : sentinels)
            require(fs::is_regular_file(fs::symlink_status(s)) && velmora::fuzz::read_file(s) == "kept",
                    "a file outside the target is left alone", s.string());
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::none, ec);
             it != fs::recursive_directory_iterator(); it.increment(ec)) {
            require(!ec, "harness: the tree can be walked", ec.message());
            const fs::path& p = it->path();
            if (inside(p, target)) {
                require(!it->is_symlink(), "nothing unpacked is a link", p.string());
                continue;
            }
            bool known = p == target;
            for (const auto& f : folders) known = known || p == f;
            for (const auto& s : sentinels) known = known || p == s;
            require(known, "nothing is written outside the target folder", p.string());
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static const Layout layout;
    layout.make();
    std::span<const char> rest(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] & 1) {
        // Small ceiling: the limit path is exercised, memory stays bounded.
        auto decoded = velmora::zstd_decompress_limited(rest, 1 << 20);
        if (decoded) (void)velmora::unpack_backup_tar(*decoded, layout.target);
    } else {
        (void)velmora::unpack_backup_tar(rest, layout.target);
    }
    layout.check();
    return 0;
}
