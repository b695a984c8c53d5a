#pragma once
// The one way texture generation fails: a code from a fixed table, the state
// of the operation that goes with it, the table's own message and, when the
// service sent a valid one, its diagnostic passed on untouched.
#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "native/common/json.hpp"

namespace velmora {

enum class TextureErrorCode {
    AuthenticationRequired,
    RequestInvalid,
    GenerationUnavailable,
    RateLimited,
    OperationConflict,
    OperationPending,
    OperationUnknown,
    OperationFailed,
    ConversionFailed,
};

struct TextureGenerationDiagnostic {
    static constexpr std::size_t kNumberCount = 19;
    // Field order of the 19 optional numbers after `stage` and `reason`.
    static const std::array<const char*, kNumberCount> kNumberNames;

    std::string stage;
    std::string reason;
    std::array<std::optional<double>, kNumberCount> numbers{};
};

struct TextureGenerateErrorResponse {
    std::string code;
    std::string operation_state;
    std::string message;
    std::optional<TextureGenerationDiagnostic> diagnostic;
};

// Bodies of failed replies are read up to this many bytes.
inline constexpr std::size_t kTextureErrorBodyLimit = 8192;

TextureGenerateErrorResponse texture_error(TextureErrorCode code);

// Never fails: an unreadable or unknown reply gives the "unknown" record.
TextureGenerateErrorResponse texture_error_for_code(std::span<const std::uint8_t> body);
inline TextureGenerateErrorResponse texture_error_for_code(std::string_view body) {
    return texture_error_for_code(std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()));
}

bool diagnostic_is_valid(const TextureGenerationDiagnostic& diagnostic);

json texture_error_json(const TextureGenerateErrorResponse& error);

}  // namespace velmora
