#pragma once
// The texture tools' calls to the service: searches and samples with their
// waits after "too many requests", the sample download, and reading a reply
// body up to a limit.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "native/common/http_client.hpp"
#include "native/common/json.hpp"
#include "native/common/result.hpp"

namespace velmora {

struct App;

inline constexpr std::uint64_t kSampleTextureLimit = 4194304;

// The whole body, refused as soon as it is known to pass `limit` (announced
// or received): "that image is larger than expected"; a body that breaks off:
// "the image download stopped early".
Result<std::vector<std::uint8_t>> download_limited(http::Response& reply, std::uint64_t limit);

// POST through ApiClient, sent again after each 429 (pauses of
// first_rate_limit_pause * 2^n) up to the configured attempts; the last reply
// comes back whatever its status.
Result<http::Response> send_with_rate_limit_retry(const App& app, const std::string& path, const json& body);

// The PNG bytes of one sample (1 to 4 MiB); nothing checks them.
Result<std::vector<std::uint8_t>> fetch_texture_sample(const App& app, const std::string& sample_path);

Result<json> texture_search(const App& app, const std::string& category, const std::optional<std::string>& source,
                            const std::optional<std::string>& query, std::optional<std::uint32_t> limit);
Result<json> mod_model_search(const App& app, const std::string& source, const std::optional<std::string>& query,
                              std::optional<std::uint32_t> limit);
Result<json> mod_model_sample(const App& app, const std::string& source, const std::string& model_name);
// {"height", "path", "width"} of the staged copy.
Result<json> texture_stage_sample(const App& app, const std::string& sample_path);

}  // namespace velmora
