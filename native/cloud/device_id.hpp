#pragma once
// A fixed-length identifier of this machine, sent with the sign-in so that
// the service can tell devices apart without learning any hardware serial.
#include <optional>
#include <string>
#include <string_view>

#include "native/app/cloud_config.hpp"

namespace velmora {

// True for the filler values vendors leave in serial fields ("To Be Filled By
// O.E.M.", "0", sixteen "f", ...), compared after trimming, ASCII letters in
// either case.
bool is_placeholder_identifier(std::string_view trimmed);

// The digest of the first usable candidate: the board serial, the product
// UUID, then the machine id. None when no candidate is usable.
std::optional<std::string> compute_device_id(const DeviceIdSources& sources);

}  // namespace velmora
