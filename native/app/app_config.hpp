#pragma once
// Built-in settings. Defaults come from the build (production addresses unless
// the build was configured for the local stand-ins); tests build their own.
#include <chrono>
#include <string>

#include "native/app/backup_config.hpp"
#include "native/app/bridge_config.hpp"
#include "native/app/cloud_config.hpp"
#include "native/app/texture_config.hpp"
#include "velmora_build_config.hpp"

namespace velmora {

struct AppConfig {
    // The service's API base address ("/v1/...", "/oauth/...").
    std::string api_base = VELMORA_API_BASE;
    // The service's web site (sign-in and credits pages).
    std::string site_base = VELMORA_SITE_BASE;
    // Adoptium's API, for the managed Java runtime.
    std::string adoptium_base = VELMORA_ADOPTIUM_BASE;
    // Pause between two reads of the game log while a game runs.
    std::chrono::milliseconds game_log_poll{200};
    // Engine bridge and runtime installer timings and limits.
    BridgeConfig bridge;
    // Credential store, time limits and device-id sources of the account.
    CloudConfig cloud;
    // Cloud backups: the service's read timeout, the download cap.
    BackupConfig backup;
    // Read timeouts and rate-limit pauses of the texture tools.
    TextureConfig texture;
};

// Every built-in service address pointed at one base (the stand-in service).
// A new address field above must be set here too.
inline AppConfig config_for_service(const std::string& base) {
    AppConfig config;
    config.api_base = base;
    config.site_base = base;
    config.adoptium_base = base;
    return config;
}

}  // namespace velmora
