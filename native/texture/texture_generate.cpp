/*
 * Runs one generation from arguments to staged file, choosing each error by how far the operation
 * may have got. Failures before the first send are reported as not started, and a send without a
 * reply as unknown. After a successful status, bad headers, a broken download or a failed write
 * give "pending", while an image that fails its checks is terminal. A 401 leads to one session
 * refresh and one resend of the same body under the same operation id.
 */
#include "native/texture/texture_generate.hpp"

#include "native/cloud/api_client.hpp"
#include "native/cloud/session.hpp"
#include "native/common/encoding.hpp"
#include "native/app/app.hpp"
#include "native/texture/generated_texture_check.hpp"
#include "native/texture/service_calls.hpp"
#include "native/texture/staging.hpp"
#include "native/texture/texture_request.hpp"

namespace velmora {
namespace {

constexpr const char* kGeneratePath = "/v1/textures/generate";
constexpr std::uint64_t kGeneratedImageLimit = 8ull * 1024 * 1024;

// Wrapped in std::unexpected so that co_return fills the error side of the outcome.
std::unexpected<TextureGenerateErrorResponse> failed(TextureErrorCode code) { return std::unexpected(texture_error(code)); }

// Repeated headers stay separate entries in reply order; the lookup in find_header then takes the
// first match.
ReplyHeaders headers_of(const http::Response& reply) {
    ReplyHeaders out;
    for (const auto& h : reply.headers()) out.emplace_back(h.name, h.value);
    return out;
}

}  // namespace

// ordered_json keeps insertion order, so the order of these statements is the member order callers
// see.
ordered_json texture_generate_result_json(const TextureGenerateResult& result) {
    ordered_json out;
    out["path"] = result.path;
    out["width"] = result.width;
    out["height"] = result.height;
    out["confidence"] = result.confidence;
    out["visible_pixels"] = result.visible_pixels;
    out["colors"] = result.colors;
    out["operation_id"] = result.operation_id;
    return out;
}

Task<TextureGenerateOutcome> texture_generate(const App& app, TextureGenerateArgs args) {
    // The error record carries no operation id, so a caller that wants to resume after "pending"
    // has to supply its own id rather than leave it to be generated.
    const std::string operation_id = args.operation_id ? *args.operation_id : random_url_token(24);
    // The specific text of a refused argument is dropped; the caller sees just the RequestInvalid
    // record.
    auto body = validate_texture_request(args.category, args.name, args.description, operation_id, args.requested_width,
                                         args.requested_height);
    if (!body) co_return failed(TextureErrorCode::RequestInvalid);
    // Must come before the token is read, which dereferences app.state.
    if (!app.state) co_return failed(TextureErrorCode::RequestInvalid);
    auto client = http::Client::create(api_client_options(app, app.config.texture.generate_read_timeout));
    if (!client) co_return failed(TextureErrorCode::RequestInvalid);
    auto token = session_access_token(*app.state);
    if (!token) co_return failed(TextureErrorCode::AuthenticationRequired);

    // Once sent, the service may have started the operation: a failure to
    // get a reply is "unknown", never a reason to start another.
    auto sending = post_json_authorized(app, *client, *token, kGeneratePath, *body);
    auto reply = co_await std::move(sending);
    if (!reply) co_return failed(TextureErrorCode::OperationUnknown);
    if (reply->status() == 401) {
        {
            // Moving the reply into this inner scope ends the rejected response before the refresh
            // is awaited, instead of keeping it until `reply` is assigned again.
            http::Response rejected = std::move(*reply);
        }
        auto refreshing = refresh_session(app, *token, nullptr);
        auto refreshed = co_await std::move(refreshing);
        if (!refreshed) co_return failed(TextureErrorCode::RequestInvalid);
        if (!refreshed->authenticated) co_return failed(TextureErrorCode::AuthenticationRequired);
        // Read again from the session, because the local copy is still the token that was just
        // rejected.
        token = session_access_token(*app.state);
        if (!token) co_return failed(TextureErrorCode::AuthenticationRequired);
        auto resending = post_json_authorized(app, *client, *token, kGeneratePath, *body);
        // A second 401 is not retried; it falls through to the status check below and is mapped
        // from its body.
        reply = co_await std::move(resending);
        if (!reply) co_return failed(TextureErrorCode::OperationUnknown);
    }

    if (reply->status() < 200 || reply->status() > 299) {
        auto reading = download_limited(*reply, kTextureErrorBodyLimit);
        auto error_body = co_await std::move(reading);
        // An error body that is too long or breaks off is passed on as an empty span, which maps
        // to the "unknown" record.
        co_return std::unexpected(
            texture_error_for_code(error_body ? std::span<const std::uint8_t>(*error_body) : std::span<const std::uint8_t>()));
    }
    // Headers are checked before the download, so a wrong type or operation id costs no image
    // transfer.
    const ReplyHeaders headers = headers_of(*reply);
    if (!check_png_content_type(headers)) co_return failed(TextureErrorCode::OperationPending);
    auto metadata = read_texture_headers(headers, operation_id);
    if (!metadata) co_return failed(TextureErrorCode::OperationPending);
    auto downloading = download_limited(*reply, kGeneratedImageLimit);
    auto image = co_await std::move(downloading);
    if (!image) co_return failed(TextureErrorCode::OperationPending);

    auto stats = check_generated_texture(*image);
    if (!stats) co_return failed(TextureErrorCode::ConversionFailed);
    if (!check_texture_quality(*stats, *metadata, args.requested_width, args.requested_height))
        co_return failed(TextureErrorCode::ConversionFailed);
    auto path = write_generated_texture(app, *image);
    if (!path) co_return failed(TextureErrorCode::OperationPending);

    TextureGenerateResult result;
    result.path = std::move(*path);
    // Size, visible pixels and colors come from the checked image itself; confidence is known only
    // from the headers.
    result.width = stats->width;
    result.height = stats->height;
    result.confidence = metadata->confidence;
    result.visible_pixels = stats->visible_pixels;
    result.colors = stats->colors;
    result.operation_id = operation_id;
    co_return result;
}

}  // namespace velmora
