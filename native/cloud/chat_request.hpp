#pragma once
// The body of one chat turn, checked against the service's limits before
// anything is sent. JSON values in, the body or the first failed check's
// text out.
#include <optional>
#include <string>

#include "native/common/json.hpp"
#include "native/common/result.hpp"

namespace velmora {

inline constexpr std::size_t kMaxChatMessages = 40;
inline constexpr std::size_t kMaxChatParts = 32;
inline constexpr std::size_t kMaxChatPartText = 8000;
inline constexpr std::size_t kMaxChatTotalText = 48000;
inline constexpr std::size_t kMaxChatBody = 131072;

Result<json> build_chat_request(const json& messages, std::optional<json> project, const std::optional<json>& settings,
                                const std::optional<std::string>& request_mode);

std::string chat_request_body_error(const std::string& writer_error);

}  // namespace velmora
