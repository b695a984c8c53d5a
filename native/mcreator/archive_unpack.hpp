#pragma once
// Unpacking a downloaded runtime archive (zip or tar.gz, libarchive reads
// both) into a folder. Entry names that would land outside the folder are
// skipped, only folders and regular files are written, and the total size
// and entry count are capped.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// The entry's path below the unpack folder, or nothing for a name that holds
// a NUL, is absolute (a root, a drive "C:" or a network "\\srv" prefix), or
// climbs above the folder with "..". Both "/" and "\" separate parts.
std::optional<std::filesystem::path> enclosed_name(std::string_view name);

struct UnpackLimits {
    std::uint64_t max_bytes;
    std::uint64_t max_entries;
};

struct UnpackError {
    enum class Kind {
        Invalid,  // not a readable archive (its directory or first header)
        Entry,    // a later entry could not be read, or a cap was passed
        Io,       // writing into the folder failed
    };
    Kind kind;
    std::string text;
};

struct UnpackReport {
    std::uint64_t entries = 0;  // written (folders and files)
    std::uint64_t skipped = 0;  // unsafe names and other entry kinds
    std::uint64_t bytes = 0;
};

// Unpack `archive` into `dest` (which must exist), replacing files that are
// there. A file entry with an execute bit in its mode is made executable.
std::optional<UnpackError> unpack_archive(const std::filesystem::path& archive, const std::filesystem::path& dest,
                                          const UnpackLimits& limits, UnpackReport* report = nullptr);

}  // namespace velmora
