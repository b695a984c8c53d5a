/*
 * Reads the colour palette of a PNG and recolours it, for a texture fetched by path or one handed
 * over as base64. Each command packs its inputs into a lambda, runs that through co_blocking and
 * turns the outcome into JSON after the await. A palette read yields a token computed from the
 * source string and the palette; a recolour computes it afresh and goes ahead only on a match, so
 * both calls need the same path and an image that gives the same palette. Both recolours end in
 * finish_recolor, which writes the new PNG.
 */
#include "native/texture/palette_commands.hpp"

#include "native/common/encoding.hpp"
#include "native/common/async.hpp"
#include "native/common/co_try.hpp"
#include "native/common/unicode_text.hpp"
#include "native/app/app.hpp"
#include "native/texture/palette_extract.hpp"
#include "native/texture/palette_token.hpp"
#include "native/texture/png_codec.hpp"
#include "native/texture/service_calls.hpp"
#include "native/texture/staging.hpp"

namespace velmora {
namespace {

constexpr const char* kStateNotFound = "state not found";
constexpr const char* kUnreadable = "the texture came back unreadable";

struct PaletteRead {
    TexturePalette palette;
    std::string token;
};

// The span only borrows the bytes, so the lambda that calls this has to own them until it returns.
Result<PaletteRead> palette_job(std::span<const std::uint8_t> png, const std::string& source) {
    RgbaImage image = VELMORA_TRY(decode_png_rgba(png));
    // Fails for an image without a visible pixel, so a token is only ever computed for a palette
    // with at least one colour.
    TexturePalette palette = VELMORA_TRY(extract_palette(image));
    std::string token = compute_palette_token(source, palette);
    return PaletteRead{std::move(palette), std::move(token)};
}

// Decoded once: the token check and the recolour use the same image and
// the same palette.
Result<RecoloredImage> recolor_job(std::span<const std::uint8_t> png, const std::string& source, const std::string& token,
                                   const std::vector<RecolorRequest>& colors, const std::string& out_of_date) {
    RgbaImage image = VELMORA_TRY(decode_png_rgba(png));
    TexturePalette palette = VELMORA_TRY(extract_palette(image));
    // Compared before the colours are parsed: a stale token is reported even when the requested
    // colours are malformed too.
    if (compute_palette_token(source, palette) != token) return fail_text(out_of_date);
    auto targets = VELMORA_TRY(parse_recolor_targets(colors));
    return apply_recolor(image, palette.groups, targets);
}

// Canonical base64 only: the bits that padding leaves over in the last
// character must be zero, as a strict reader demands.
bool has_clean_tail(const std::string& text) {
    static constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::size_t pads = text.ends_with("==") ? 2 : text.ends_with("=") ? 1 : 0;
    // The size test keeps the index below from wrapping around: a lone "=" has one pad and nothing
    // before it.
    if (pads == 0 || text.size() < pads + 1) return true;
    auto value = kAlphabet.find(text[text.size() - pads - 1]);
    if (value == std::string_view::npos) return true;  // the decoder refuses it anyway
    // With two pads the last character carries two data bits, so its low four must be zero; with
    // one pad it carries four, so its low two must be. "QQ==" passes (Q is 16, 16 & 15 = 0), while
    // "QR==" is refused (R is 17, leaving 1).
    return (value & (pads == 2 ? 0x0f : 0x03)) == 0;
}

Result<std::vector<std::uint8_t>> decode_base64_png(const std::string& trimmed) {
    auto bytes = base64_decode(trimmed);
    if (!bytes || !has_clean_tail(trimmed)) return fail_text(kUnreadable);
    return std::move(*bytes);
}

json palette_result(const PaletteRead& read, const std::string* sample_path) {
    json groups = json::array();
    for (const auto& g : read.palette.groups) groups.push_back(palette_group_json(g));
    json out = {{"colors", read.palette.colors},
                {"groups", std::move(groups)},
                {"height", read.palette.height},
                {"palette_token", read.token},
                {"visible_pixels", read.palette.visible_pixels},
                {"width", read.palette.width}};
    // A null pointer leaves the key out altogether, as for a texture that came as base64.
    if (sample_path) out["sample_path"] = *sample_path;
    return out;
}

// The job's own failure text, or "spawn: {}" when it did not complete.
template <class T>
Result<T> joined(Result<Result<T>> outcome) {
    if (!outcome) return fail_text("spawn: " + outcome.error());
    return std::move(*outcome);
}

// Trimming also matters to has_clean_tail, which looks at the very end of the text: a newline
// after "==" would hide the padding from it.
std::string trimmed_base64(const std::string& text) { return std::string(trim_unicode_space(text)); }

}  // namespace

Task<Result<json>> texture_palette(const App& app, std::string sample_path) {
    if (!app.state) co_return fail_text(kStateNotFound);
    VELMORA_CO_TRY(png, fetch_texture_sample_async(app, sample_path));
    // The path is copied, not moved, because palette_result still reads it after the await.
    auto job = [png = std::move(png), sample_path] { return palette_job(png, sample_path); };
    auto running = co_blocking(std::move(job));
    auto ran = co_await std::move(running);
    VELMORA_CO_TRY_NOW(read, joined(std::move(ran)));
    co_return palette_result(read, &sample_path);
}

Task<Result<json>> texture_palette_png(const App&, std::string png_base64, std::string path) {
    // Only the trimming happens here, in the capture; base64 and PNG decoding both run inside the
    // job.
    auto job = [text = trimmed_base64(png_base64), path]() -> Result<PaletteRead> {
        auto png = VELMORA_TRY(decode_base64_png(text));
        return palette_job(png, path);
    };
    auto running = co_blocking(std::move(job));
    VELMORA_CO_TRY_NOW(read, joined(co_await std::move(running)));
    co_return palette_result(read, nullptr);
}

Task<Result<json>> texture_recolor(const App& app, std::string sample_path, std::string token,
                                   std::vector<RecolorRequest> colors) {
    if (!app.state) co_return fail_text(kStateNotFound);
    // Checked ahead of the fetch, so a refused count costs no request, and ahead of the move that
    // empties the vector.
    if (auto counted = check_recolor_count(colors.size()); !counted) co_return std::unexpected(counted.error());
    VELMORA_CO_TRY(png, fetch_texture_sample_async(app, sample_path));
    std::string out_of_date = "that palette is out of date, so read the palette for `" + sample_path + "` again";
    auto job = [png = std::move(png), sample_path, token, colors = std::move(colors), out_of_date] {
        return recolor_job(png, sample_path, token, colors, out_of_date);
    };
    auto running = co_blocking(std::move(job));
    auto ran = co_await std::move(running);
    VELMORA_CO_TRY_NOW(recolored, joined(std::move(ran)));
    co_return finish_recolor(app, std::move(recolored));
}

Task<Result<json>> texture_recolor_png(const App& app, std::string png_base64, std::string path, std::string token,
                                       std::vector<RecolorRequest> colors) {
    if (auto counted = check_recolor_count(colors.size()); !counted) co_return std::unexpected(counted.error());
    // The path is not used to fetch anything here; it only feeds the token.
    auto job = [text = trimmed_base64(png_base64), path, token, colors = std::move(colors)]() -> Result<RecoloredImage> {
        auto png = VELMORA_TRY(decode_base64_png(text));
        return recolor_job(png, path, token, colors,
                           "that palette is out of date, so read the texture's palettes again with view_texture_palette");
    };
    auto running = co_blocking(std::move(job));
    VELMORA_CO_TRY_NOW(recolored, joined(co_await std::move(running)));
    co_return finish_recolor(app, std::move(recolored));
}

Result<json> finish_recolor(const App& app, RecoloredImage recolored) {
    // Written first, so a failed write returns its error and no JSON is built. The path reported
    // is the one this call returns, not that of the source texture.
    std::string path = VELMORA_TRY(write_generated_texture(app, recolored.encoded));
    json applied = json::array();
    for (const auto& m : recolored.applied) applied.push_back(recolor_mapping_json(m));
    json kept = json::array();
    for (const auto& k : recolored.kept) kept.push_back(kept_group_json(k));
    return json{{"applied", std::move(applied)}, {"colors", recolored.colors}, {"height", recolored.height},
                {"kept", std::move(kept)},       {"path", std::move(path)},    {"width", recolored.width}};
}

}  // namespace velmora
