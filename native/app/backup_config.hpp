#pragma once
// Timings and limits of the backup commands; the defaults are the product's,
// tests shorten what they must.
#include <chrono>
#include <cstdint>
#include <filesystem>

namespace velmora {

// The most members a backup may hold, on both sides: a backup is refused
// when it is made rather than found unrestorable later. A real workspace's
// parts number in the hundreds to a few thousands (elements, textures,
// sounds, models, lang files); unpacking costs a file creation per member,
// about 0.15 ms, so the cap keeps the worst archive near 8 s, where the
// decoded limit alone lets 150,000 empty members through (over 20 s).
inline constexpr std::uint64_t kBackupMemberLimit = 50000;

struct BackupConfig {
    // Each wait for data from the service during an upload, list, delete or
    // download.
    std::chrono::milliseconds read_timeout{120000};
    // The longest download a restore accepts; reading stops there.
    std::uint64_t download_limit = 5242880;
    // Where restores make their unpacking folder; empty: the system's
    // temporary folder.
    std::filesystem::path temp_root;
};

}  // namespace velmora
