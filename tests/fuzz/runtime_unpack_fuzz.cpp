// libFuzzer target over the unpacking of the runtime package and the Java
// archive (zip and tar.gz from the service). Whatever the names, links and
// sizes, nothing may appear, change or go away outside the target folder at
// any depth above it, the target folder itself stays, nothing inside it is a
// link, and the caps hold. The Java runtime's search of the unpacked tree
// must stay inside it too.
//
// Input: a flag byte (bit 0: the rest is gzip-compressed before unpacking,
// so tar bodies can be mutated in the clear), then the archive.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "native/mcreator/archive_unpack.hpp"
#include "native/mcreator/managed_jdk.hpp"
#include "tests/fuzz/fuzz_support.hpp"

using namespace velmora;
using velmora::fuzz::require;
namespace fs = std::filesystem;

namespace {

constexpr UnpackLimits kLimits{1u << 20, 200};

bool inside(const fs::path& path, const fs::path& folder) {
    auto rel = path.lexically_relative(folder);
    return !rel.empty() && *rel.begin() != "..";
}

// The same layout before every run: sentinels beside each folder on the way
// down to the target, and a link inside a sibling that would lead out.
struct Layout {
    fs::path root = velmora::fuzz::scratch() / "root";
    fs::path target = root / "runtime" / "backend.partial";
    std::vector<fs::path> sentinels{root / "sentinel", root / "runtime" / "sentinel", root / "runtime" / "backend" / "lib"};

    void make() const {
        fs::remove_all(root);
        fs::create_directories(target);
        fs::create_directories(root / "runtime" / "backend");
        for (const auto& s : sentinels) velmora::fuzz::write_file(s, "kept");
    }
    void check() const {
        require(fs::is_directory(target) && !fs::is_symlink(target), "the target folder stays");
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
            bool known = p == target || p == root / "runtime" || p == root / "runtime" / "backend" || p == root / "archive";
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
    std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
    const fs::path archive = layout.root / "archive";
    velmora::fuzz::write_file(archive, (data[0] & 1) ? velmora::fuzz::gzip(body) : std::string(body));

    UnpackReport report;
    auto failure = unpack_archive(archive, layout.target, kLimits, &report);
    layout.check();
    if (!failure) {
        require(report.bytes <= kLimits.max_bytes, "the size cap holds");
        require(report.entries <= kLimits.max_entries, "the entry cap holds");
        if (auto found = find_extracted_root(layout.target))
            require(inside(*found, layout.target), "the Java launcher search stays in the unpacked tree", found->string());
    }
    return 0;
}
