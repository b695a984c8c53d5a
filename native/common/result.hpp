#pragma once
// Failures are values: every fallible step returns Result<T>, and the error is
// the one sentence the caller reports (or wraps as "step: cause").
#include <expected>
#include <string>
#include <utility>

namespace velmora {

template <class T>
using Result = std::expected<T, std::string>;

inline std::unexpected<std::string> fail_text(std::string text) { return std::unexpected(std::move(text)); }

}  // namespace velmora

// TRY(expr): evaluate a Result, return its error from the enclosing function
// when it failed, otherwise yield its value (GNU statement expression).
#define VELMORA_TRY(expr)                                                   \
    ({                                                                      \
        auto&& velmora_try_result_ = (expr);                                \
        if (!velmora_try_result_) return std::unexpected(std::move(velmora_try_result_).error()); \
        std::move(velmora_try_result_).value();                             \
    })

// Same as TRY for Result<void>.
#define VELMORA_TRY_VOID(expr)                                              \
    do {                                                                    \
        auto&& velmora_try_result_ = (expr);                                \
        if (!velmora_try_result_) return std::unexpected(std::move(velmora_try_result_).error()); \
    } while (0)
