#pragma once
// Failures are values: every fallible step returns Result<T>, and the error is
// the one sentence the caller reports (or wraps as "step: cause"). A failure
// left unread is a mistake the compiler names (-Werror=unused-result); a call
// whose failure truly does not matter says so with (void) and why.
#include <expected>
#include <string>
#include <type_traits>
#include <utility>

namespace velmora {

template <class T>
class [[nodiscard]] Result : public std::expected<T, std::string> {
public:
    using std::expected<T, std::string>::expected;

    // Two results compare as expecteds; without this the library would take
    // one of them for a value of the other's type. A template, so that a
    // value compared with a Result is never first converted into one.
    template <class Other>
        requires std::is_same_v<Other, Result>
    friend bool operator==(const Result& a, const Other& b) {
        return static_cast<const std::expected<T, std::string>&>(a) == static_cast<const std::expected<T, std::string>&>(b);
    }
};

inline std::unexpected<std::string> fail_text(std::string text) { return std::unexpected(std::move(text)); }

}  // namespace velmora

// TRY(expr): evaluate a Result, return its error from the enclosing function
// when it failed, otherwise yield its value (GNU statement expression).
#define VELMORA_TRY(expr)                                                                         \
    ({                                                                                            \
        auto&& velmora_try_result_ = (expr);                                                      \
        if (!velmora_try_result_) return std::unexpected(std::move(velmora_try_result_).error()); \
        std::move(velmora_try_result_).value();                                                   \
    })

// Same as TRY for Result<void>.
#define VELMORA_TRY_VOID(expr)                                                                    \
    do {                                                                                          \
        auto&& velmora_try_result_ = (expr);                                                      \
        if (!velmora_try_result_) return std::unexpected(std::move(velmora_try_result_).error()); \
    } while (0)
