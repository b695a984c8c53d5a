#pragma once
// Timings and limits of the backup commands; the defaults are the product's,
// tests shorten what they must.
#include <chrono>
#include <cstdint>
#include <filesystem>

namespace velmora {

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
