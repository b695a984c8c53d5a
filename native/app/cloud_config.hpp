#pragma once
// Places and timings of the cloud account and chat; defaults are the values
// the product uses, tests shorten the waits and inject the stores.
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "native/platform/credential_store.hpp"

namespace velmora {

struct DeviceIdSources {
    // In the order they are tried: the board serial, the product UUID (the
    // processor id's place on Windows), then the installation's machine id.
    std::filesystem::path board_serial = "/sys/class/dmi/id/board_serial";
    std::filesystem::path product_uuid = "/sys/class/dmi/id/product_uuid";
    std::filesystem::path machine_id = "/etc/machine-id";
};

struct CloudConfig {
    std::shared_ptr<CredentialStore> credentials = system_credential_store();
    // Every service call waits at most this long for its connection.
    std::chrono::milliseconds connect_timeout{15000};
    // Token exchange, refresh, revocation and credits: each wait for data.
    std::chrono::milliseconds account_read_timeout{30000};
    // The chat's wait for each piece of its stream, and its pause between
    // attempts.
    std::chrono::milliseconds chat_read_timeout{60000};
    std::chrono::milliseconds chat_retry_pause{3000};
    // How long a cancel waits for a turn that has not registered yet.
    std::chrono::milliseconds chat_early_cancel_window{5000};
    DeviceIdSources device_id;
    // PEM roots that replace the built-in ones; only tests set this.
    std::shared_ptr<const std::string> root_certificates;
};

}  // namespace velmora
