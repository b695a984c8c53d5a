#pragma once
// The texture tools' calls to the service: searches and samples with their
// waits after "too many requests", the sample download, and reading a reply
// body up to a limit.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "native/common/async.hpp"
#include "native/net/http_client.hpp"
#include "native/common/json.hpp"
#include "native/common/result.hpp"

namespace velmora {

struct App;

inline constexpr std::uint64_t kSampleTextureLimit = 4194304;

// The whole body, refused as soon as it is known to pass `limit` (announced
// or received): "that image is larger than expected"; a body that breaks off:
// "the image download stopped early".
Task<Result<std::vector<std::uint8_t>>> download_limited(http::Response& reply, std::uint64_t limit);

// POST through ApiClient, sent again after each 429 (pauses of
// first_rate_limit_pause * 2^n) up to the configured attempts; the last reply
// comes back whatever its status. The pauses are timers and the exchanges
// are awaited: a search in back-off holds no thread.
Task<Result<http::Response>> send_with_rate_limit_retry_async(const App& app, std::string path, json body);

// The PNG bytes of one sample (1 to 4 MiB); nothing checks them.
Task<Result<std::vector<std::uint8_t>>> fetch_texture_sample_async(const App& app, std::string sample_path);

// Commands; each holds no thread while it waits for the service.
Task<Result<json>> texture_search(const App& app, std::string category, std::optional<std::string> source,
                                  std::optional<std::string> query, std::optional<std::uint32_t> limit);
Task<Result<json>> mod_model_search(const App& app, std::string source, std::optional<std::string> query,
                                    std::optional<std::uint32_t> limit);
Task<Result<json>> mod_model_sample(const App& app, std::string source, std::string model_name);
// {"height", "path", "width"} of the staged copy.
Task<Result<json>> texture_stage_sample(const App& app, std::string sample_path);

}  // namespace velmora
