#pragma once
// TRY for coroutines: VELMORA_TRY's statement expression cannot hold a
// co_await. VELMORA_CO_TRY(name, task) awaits `task`, a Task<Result<T>>,
// co_returns its error from the enclosing coroutine when it failed, and
// otherwise declares `name`, a reference to its value (which may go unused).
// The task is named before it is awaited, as async.hpp asks, so `task` may
// build temporaries.
// VELMORA_CO_TRY_NOW does the same for a Result already in hand (no wait).
// Each is several statements: write it as a statement of its own, never as
// the body of an unbraced if.
#include <expected>
#include <utility>

#include "native/common/async.hpp"
#include "native/common/result.hpp"

#define VELMORA_CO_TRY(name, task)                                                                         \
    auto velmora_co_task_##name = (task);                                                                  \
    auto velmora_co_result_##name = co_await std::move(velmora_co_task_##name);                            \
    if (!velmora_co_result_##name) co_return std::unexpected(std::move(velmora_co_result_##name).error()); \
    [[maybe_unused]] auto& name = *velmora_co_result_##name

#define VELMORA_CO_TRY_NOW(name, expr)                                                                     \
    auto velmora_co_result_##name = (expr);                                                                \
    if (!velmora_co_result_##name) co_return std::unexpected(std::move(velmora_co_result_##name).error()); \
    [[maybe_unused]] auto& name = *velmora_co_result_##name
