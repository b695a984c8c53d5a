/*
 * Talks to the texture and model endpoints and turns their replies into JSON, raw image bytes or
 * an error text. Requests go through one sender that waits and repeats on status 429; the searches
 * and the model sample then pass through a shared JSON reader, while texture samples are
 * downloaded under a size limit. Staging builds on that download: it decodes the PNG to learn its
 * size and then stores the bytes. The coroutines hold `app` by reference, so it must outlive them,
 * whereas their strings are taken by value.
 */
#include "native/texture/service_calls.hpp"

#include "native/cloud/api_client.hpp"
#include "native/common/co_try.hpp"
#include "native/common/http_status.hpp"
#include "native/common/json_nesting.hpp"
#include "native/app/app.hpp"
#include "native/texture/png_codec.hpp"
#include "native/texture/staging.hpp"

namespace velmora {
namespace {

// Shared by the announced-length check and the running check in download_limited.
constexpr const char* kTooLarge = "that image is larger than expected";

}  // namespace

// Hands back the last reply whatever its status, so callers must still check for success. A 429
// can reach them once the attempts are used up.
Task<Result<http::Response>> send_with_rate_limit_retry_async(const App& app, std::string path, json body) {
    const auto& config = app.config.texture;
    auto pause = config.first_rate_limit_pause;
    for (int attempt = 0;; ++attempt) {
        // Path and body are passed without being moved, because a later round needs them again.
        auto sending = send_authorized_request(app, path, body, config.search_read_timeout);
        auto reply = co_await std::move(sending);
        // A failed send is returned at once; only status 429 is repeated. Even a configured count
        // of 0 sends one request.
        if (!reply || reply->status() != 429 || attempt + 1 >= config.rate_limit_attempts) co_return reply;
        // The reply is dropped unread; Retry-After plays no part.
        { http::Response dropped = std::move(*reply); }
        auto pausing = pause_for(pause);
        co_await std::move(pausing);
        // With four attempts and a first pause of P, the waits are P, 2P and 4P, and the fourth
        // reply is returned.
        pause *= 2;
    }
}

namespace {

// A successful JSON reply passes through unchanged; any other status is
// api_error_message's text.
Task<Result<json>> json_reply_async(const App& app, std::string path, json body, const char* unreadable) {
    VELMORA_CO_TRY(reply, send_with_rate_limit_retry_async(app, std::move(path), std::move(body)));
    if (!http::is_success(reply.status())) {
        auto explaining = api_error_message_async(std::move(reply));
        std::string text = co_await std::move(explaining);
        co_return fail_text(std::move(text));
    }
    auto reading = reply.read_all_async();
    auto text = co_await std::move(reading);
    // Nesting is checked before parsing, so a reply nested too deeply never reaches the parser.
    if (!text || !json_nesting_within(*text)) co_return fail_text(unreadable);
    try {
        // A parse exception is caught here and becomes the same `unreadable` error as a failed
        // read, so it does not escape the coroutine.
        co_return json::parse(*text);
    } catch (const json::exception&) {
    }
    co_return fail_text(unreadable);
}

}  // namespace

// Reads from the caller's reply by reference, so that reply must stay alive until the task
// finishes.
Task<Result<std::vector<std::uint8_t>>> download_limited(http::Response& reply, std::uint64_t limit) {
    // An announced length over the limit is refused before any of the body is read. The length may
    // be absent or too small, so the loop counts as well.
    if (auto announced = reply.content_length(); announced && *announced > limit) co_return fail_text(kTooLarge);
    std::vector<std::uint8_t> body;
    while (true) {
        auto reading = reply.next_chunk_async();
        auto chunk = co_await std::move(reading);
        if (!chunk) co_return fail_text("the image download stopped early");
        if (chunk->kind == http::ChunkKind::End) co_return body;
        if (chunk->kind != http::ChunkKind::Data) continue;
        // Tested before appending, so `body` never grows past the limit; a body of exactly `limit`
        // bytes is accepted.
        if (body.size() + chunk->bytes.size() > limit) co_return fail_text(kTooLarge);
        body.insert(body.end(), chunk->bytes.begin(), chunk->bytes.end());
    }
}

Task<Result<std::vector<std::uint8_t>>> fetch_texture_sample_async(const App& app, std::string sample_path) {
    VELMORA_CO_TRY(reply, send_with_rate_limit_retry_async(app, "/v1/textures/sample", json{{"path", sample_path}}));
    if (!http::is_success(reply.status())) {
        auto explaining = api_error_message_async(std::move(reply));
        std::string text = co_await std::move(explaining);
        co_return fail_text(std::move(text));
    }
    auto downloading = download_limited(reply, kSampleTextureLimit);
    auto bytes = co_await std::move(downloading);
    // A successful reply with no bytes becomes an error here, while a failed download passes on
    // with its own message.
    if (bytes && bytes->empty()) co_return fail_text("that sample texture came back empty");
    co_return bytes;
}

Task<Result<json>> texture_search(const App& app, std::string category, std::optional<std::string> source,
                                  std::optional<std::string> query, std::optional<std::uint32_t> limit) {
    json body = {{"category", category}};
    // Absent options are left out of the request rather than sent as null.
    if (source) body["source"] = *source;
    if (query) body["query"] = *query;
    if (limit) body["limit"] = *limit;
    auto asking =
        json_reply_async(app, "/v1/textures/search", std::move(body), "the texture search sent a reply that could not be read");
    co_return co_await std::move(asking);
}

Task<Result<json>> mod_model_search(const App& app, std::string source, std::optional<std::string> query,
                                    std::optional<std::uint32_t> limit) {
    json body = {{"source", source}};
    if (query) body["query"] = *query;
    if (limit) body["limit"] = *limit;
    auto asking =
        json_reply_async(app, "/v1/models/search", std::move(body), "the model search sent a reply that could not be read");
    co_return co_await std::move(asking);
}

Task<Result<json>> mod_model_sample(const App& app, std::string source, std::string model_name) {
    auto asking = json_reply_async(app, "/v1/models/sample", json{{"model_name", model_name}, {"source", source}},
                                   "the model sample sent a reply that could not be read");
    co_return co_await std::move(asking);
}

Task<Result<json>> texture_stage_sample(const App& app, std::string sample_path) {
    VELMORA_CO_TRY(bytes, fetch_texture_sample_async(app, sample_path));
    // The closure owns a copy of the bytes, since the originals are still needed for writing after
    // the decode.
    auto decode = [png = bytes]() -> Result<std::pair<std::uint32_t, std::uint32_t>> {
        auto image = VELMORA_TRY(decode_png_rgba(png));
        return std::pair{image.width, image.height};
    };
    auto decoding = co_blocking(std::move(decode));
    auto decoded = co_await std::move(decoding);
    // Two layers can fail: the outer result belongs to co_blocking and gets the "spawn: " prefix,
    // the inner one carries the decoder's message unchanged.
    if (!decoded) co_return fail_text("spawn: " + decoded.error());
    if (!*decoded) co_return std::unexpected(decoded->error());
    auto [width, height] = **decoded;
    // Reached only after a successful decode, so bytes that are not a readable PNG are not stored.
    // The downloaded bytes are written, not a re-encoded image.
    VELMORA_CO_TRY_NOW(path, write_generated_texture(app, bytes));
    co_return json{{"height", height}, {"path", path}, {"width", width}};
}

}  // namespace velmora
