#include "native/texture/service_calls.hpp"

#include <thread>

#include "native/cloud/api_client.hpp"
#include "native/common/json_nesting.hpp"
#include "native/common/pools.hpp"
#include "native/shell/app.hpp"
#include "native/texture/png_codec.hpp"
#include "native/texture/staging.hpp"

namespace velmora {
namespace {

constexpr const char* kTooLarge = "that image is larger than expected";

bool is_success(long status) { return status >= 200 && status <= 299; }

// A successful JSON reply passes through unchanged; any other status is
// api_error_message's text.
Result<json> json_reply(const App& app, const std::string& path, const json& body, const char* unreadable) {
    http::Response reply = VELMORA_TRY(send_with_rate_limit_retry(app, path, body));
    if (!is_success(reply.status())) return fail_text(api_error_message(std::move(reply)));
    auto text = reply.read_all();
    if (!text || !json_nesting_within(*text)) return fail_text(unreadable);
    try {
        return json::parse(*text);
    } catch (const json::exception&) {
        return fail_text(unreadable);
    }
}

}  // namespace

Result<std::vector<std::uint8_t>> download_limited(http::Response& reply, std::uint64_t limit) {
    if (auto announced = reply.content_length(); announced && *announced > limit) return fail_text(kTooLarge);
    std::vector<std::uint8_t> body;
    while (true) {
        auto chunk = reply.next_chunk();
        if (!chunk) return fail_text("the image download stopped early");
        if (chunk->kind == http::ChunkKind::End) return body;
        if (chunk->kind != http::ChunkKind::Data) continue;
        if (body.size() + chunk->bytes.size() > limit) return fail_text(kTooLarge);
        body.insert(body.end(), chunk->bytes.begin(), chunk->bytes.end());
    }
}

Result<http::Response> send_with_rate_limit_retry(const App& app, const std::string& path, const json& body) {
    const auto& config = app.config.texture;
    auto pause = config.first_rate_limit_pause;
    for (int attempt = 0;; ++attempt) {
        http::Response reply = VELMORA_TRY(send_authorized_request(app, path, body, config.search_read_timeout));
        if (reply.status() != 429 || attempt + 1 >= config.rate_limit_attempts) return reply;
        // The reply is dropped unread; Retry-After plays no part.
        { http::Response dropped = std::move(reply); }
        std::this_thread::sleep_for(pause);
        pause *= 2;
    }
}

Result<std::vector<std::uint8_t>> fetch_texture_sample(const App& app, const std::string& sample_path) {
    http::Response reply = VELMORA_TRY(send_with_rate_limit_retry(app, "/v1/textures/sample", json{{"path", sample_path}}));
    if (!is_success(reply.status())) return fail_text(api_error_message(std::move(reply)));
    auto bytes = VELMORA_TRY(download_limited(reply, kSampleTextureLimit));
    if (bytes.empty()) return fail_text("that sample texture came back empty");
    return bytes;
}

Result<json> texture_search(const App& app, const std::string& category, const std::optional<std::string>& source,
                            const std::optional<std::string>& query, std::optional<std::uint32_t> limit) {
    json body = {{"category", category}};
    if (source) body["source"] = *source;
    if (query) body["query"] = *query;
    if (limit) body["limit"] = *limit;
    return json_reply(app, "/v1/textures/search", body, "the texture search sent a reply that could not be read");
}

Result<json> mod_model_search(const App& app, const std::string& source, const std::optional<std::string>& query,
                              std::optional<std::uint32_t> limit) {
    json body = {{"source", source}};
    if (query) body["query"] = *query;
    if (limit) body["limit"] = *limit;
    return json_reply(app, "/v1/models/search", body, "the model search sent a reply that could not be read");
}

Result<json> mod_model_sample(const App& app, const std::string& source, const std::string& model_name) {
    return json_reply(app, "/v1/models/sample", json{{"model_name", model_name}, {"source", source}},
                      "the model sample sent a reply that could not be read");
}

Result<json> texture_stage_sample(const App& app, const std::string& sample_path) {
    auto bytes = VELMORA_TRY(fetch_texture_sample(app, sample_path));
    auto decoded = run_blocking([&bytes]() -> Result<std::pair<std::uint32_t, std::uint32_t>> {
        auto image = VELMORA_TRY(decode_png_rgba(bytes));
        return std::pair{image.width, image.height};
    });
    if (!decoded) return fail_text("spawn: " + decoded.error());
    auto [width, height] = VELMORA_TRY(std::move(*decoded));
    std::string path = VELMORA_TRY(write_generated_texture(app, bytes));
    return json{{"height", height}, {"path", path}, {"width", width}};
}

}  // namespace velmora
