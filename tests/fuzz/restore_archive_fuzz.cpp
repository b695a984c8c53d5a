// libFuzzer target over the restore's archive reading: the first byte picks
// whether the rest is a decoded tar stream or a compressed body, which is
// then unpacked and checked in a fresh folder. Anything but a clean refusal
// or a clean unpacking (a crash, a leak, a file outside the folder) is a
// finding.
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "native/backup/backup_restore.hpp"
#include "native/backup/zstd_codec.hpp"

namespace fs = std::filesystem;

namespace {

const fs::path& scratch() {
    static const fs::path root = [] {
        std::setlocale(LC_ALL, "C.UTF-8");
        std::string tmpl = (fs::temp_directory_path() / "velmora-fuzz-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) std::abort();
        return fs::path(tmpl);
    }();
    return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const fs::path into = scratch() / "into";
    fs::path outside = scratch() / "outside";
    fs::remove_all(into);
    fs::create_directories(into);
    std::span<const char> rest(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] & 1) {
        // Small ceiling: the limit path is exercised, memory stays bounded.
        auto decoded = velmora::zstd_decompress_limited(rest, 1 << 20);
        if (decoded) (void)velmora::unpack_backup_tar(*decoded, into);
    } else {
        (void)velmora::unpack_backup_tar(rest, into);
    }
    // Nothing may land beside the folder it was unpacked in.
    for (const auto& entry : fs::directory_iterator(scratch()))
        if (entry.path() != into) std::abort();
    return 0;
}
