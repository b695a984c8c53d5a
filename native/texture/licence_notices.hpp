#pragma once
// Licence and attribution texts for assets sampled from other authors' works;
// recorded into the workspace so that they travel with the mod.
#include <optional>
#include <string>
#include <string_view>

#include "native/common/json.hpp"
#include "native/common/result.hpp"

namespace velmora {

struct LicenceNotice {
    std::string_view licence;
    std::string_view notice;
};

// Only "vanilla", "alexsmobs" and "spartanweaponry" (exact, case-sensitive).
std::optional<LicenceNotice> license_notice_for(std::string_view source);

// Writes ".velmora-licenses/{source}-LICENSE.txt" and "-NOTICE.txt" into the
// workspace; answers {"source", "staged": true}.
Result<json> record_mod_license(const std::string& folder, const std::string& source);

}  // namespace velmora
