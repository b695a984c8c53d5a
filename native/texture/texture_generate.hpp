#pragma once
// texture_generate: one generation operation at the service, checked and
// staged. Every failure is a TextureGenerateErrorResponse, never a text.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "native/common/async.hpp"
#include "native/common/json.hpp"
#include "native/texture/texture_errors.hpp"

namespace velmora {

struct App;

struct TextureGenerateArgs {
    std::string category;
    std::string name;
    std::string description;
    std::optional<std::string> operation_id;  // none: a fresh one
    std::optional<std::uint32_t> requested_width;
    std::optional<std::uint32_t> requested_height;
};

struct TextureGenerateResult {
    std::string path;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    double confidence = 0;
    std::uint32_t visible_pixels = 0;
    std::uint64_t colors = 0;
    std::string operation_id;
};

// Members in field order: path, width, height, confidence, visible_pixels,
// colors, operation_id.
ordered_json texture_generate_result_json(const TextureGenerateResult& result);

// A coroutine: the exchange, a refresh and the image download hold no thread.
using TextureGenerateOutcome = std::expected<TextureGenerateResult, TextureGenerateErrorResponse>;
Task<TextureGenerateOutcome> texture_generate(const App& app, TextureGenerateArgs args);

}  // namespace velmora
