#pragma once
#include <functional>
#include <span>
#include <string_view>

#include "native/app/command.hpp"

namespace velmora {

// Exactly one reply goes through it; hosts make it safe to call from any
// thread.
using Responder = std::function<void(CommandReply)>;

// The full table of the application's commands, in a fixed order.
std::span<const CommandRow> command_table();

// Find a row by its exact name (byte for byte, case-sensitive).
const CommandRow* find_command(std::string_view name);

// Take one invocation from the host. Returns false, without replying, for a
// name that is not in the table; the host then rejects the call itself.
// Sync commands reply before this returns; async ones reply from the worker
// pool when their task ends.
bool invoke_dispatch(App& app, std::string_view name, const json& args, Responder respond);

// Run one row as invoke_dispatch does: arguments read by the row, sync on
// the calling thread, async on the worker pool; a handler that throws still
// replies once, with the command's failure. `row` must outlive the call.
void dispatch_row(const CommandRow& row, App& app, const json& args, Responder respond);

// Text a host rejects an unregistered command with.
std::string unknown_command_text(std::string_view name);

}  // namespace velmora
