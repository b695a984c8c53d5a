#pragma once
#include <cstdint>
#include <string_view>

#include "native/common/async.hpp"
#include "native/common/json.hpp"
#include "native/common/result.hpp"
#include "native/app/app.hpp"

namespace velmora {

struct CreditsInfo {
    std::int64_t balance = 0;
    std::int64_t lifetime_purchased = 0;
};

Result<CreditsInfo> parse_credits(std::string_view body);
ordered_json credits_json(const CreditsInfo& credits);

// Commands.
// A coroutine: the wait for the service and for a refresh holds no thread.
Task<Result<CreditsInfo>> auth_get_credits(App& app);
Result<void> open_credits_page(App& app);

}  // namespace velmora
