#pragma once
// Timings and limits of the engine bridge and its installers. The defaults are
// the values the product runs with; tests build shorter ones.
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace velmora {

struct BridgeTimings {
    using ms = std::chrono::milliseconds;
    // Reply timeouts by command class (see command_timeout).
    ms long_reply{std::chrono::seconds(5400)};  // run_game, ensure_target, create_*, update_element
    ms compile_reply{std::chrono::seconds(900)};
    ms listing_reply{std::chrono::seconds(120)};  // list_*
    ms other_reply{std::chrono::seconds(30)};
    // The ready handshake.
    ms ready_timeout{std::chrono::seconds(120)};
    // How often a waiting exchange asks whether the engine has exited. A reply
    // that arrives is taken at once; these only bound the exit checks.
    ms reply_poll{20};
    ms ready_poll{100};
    // init_bridge's progress ticker.
    ms ticker_interval{300};
    ms ticker_span{std::chrono::seconds(60)};
    // Bound on a Java launcher's "-version" run; the child is killed after it.
    ms java_probe_timeout{std::chrono::seconds(20)};
};

struct DownloadLimits {
    using ms = std::chrono::milliseconds;
    // Managed Java runtime archive.
    std::uint64_t jdk_max_bytes = 536'870'912;
    ms jdk_idle_timeout{std::chrono::seconds(30)};
    // Engine runtime package: some 55 MB; the cap only keeps a runaway
    // download from filling the disk.
    std::uint64_t backend_max_bytes = 1ull << 30;
    ms backend_idle_timeout{std::chrono::seconds(600)};
    // Caps on what one archive may unpack to, so a small archive cannot fill
    // the disk.
    std::uint64_t max_unpacked_bytes = 4ull << 30;
    std::uint64_t max_entries = 200'000;
};

// The longest line an engine may write: far beyond any real reply (the
// largest, a resource file read, carries one texture, sound or model file as
// base64), and small enough that a runaway line ends the engine rather than
// the application's memory.
inline constexpr std::size_t kMaxEngineLineBytes = 256u << 20;

struct BridgeConfig {
    BridgeTimings timings;
    DownloadLimits limits;
    std::size_t max_line_bytes = kMaxEngineLineBytes;
};

}  // namespace velmora
