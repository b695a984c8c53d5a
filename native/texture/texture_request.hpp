#pragma once
// The checks around one generation exchange: the request body made from the
// page's arguments, and the reply headers that announce the image.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "native/common/json.hpp"
#include "native/common/result.hpp"
#include "native/texture/generated_texture_check.hpp"

namespace velmora {

// Reply headers as received, in order; names compare without regard to case.
using ReplyHeaders = std::vector<std::pair<std::string, std::string>>;

Result<json> validate_texture_request(std::string_view category, std::string_view name, std::string_view description,
                                      std::string_view operation_id, std::optional<std::uint32_t> requested_width,
                                      std::optional<std::uint32_t> requested_height);

Result<void> check_texture_size(std::uint32_t size);
Result<void> check_png_content_type(const ReplyHeaders& headers);
Result<std::string> texture_header_value(const ReplyHeaders& headers, std::string_view name);
Result<TextureMetadata> read_texture_headers(const ReplyHeaders& headers, std::string_view operation_id);

// Decimal forms the headers use: an unsigned 32-bit integer with an optional
// "+", and a floating-point number in the usual forms.
std::optional<std::uint32_t> parse_header_u32(std::string_view text);
std::optional<double> parse_header_float(std::string_view text);

}  // namespace velmora
