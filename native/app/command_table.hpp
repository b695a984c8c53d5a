#pragma once
#include <array>
#include <string_view>
#include <vector>

#include "native/app/command.hpp"

namespace velmora {

// Each subsystem lists its own rows in its commands.cpp.
std::vector<CommandRow> shell_commands();
std::vector<CommandRow> mcreator_commands();
std::vector<CommandRow> workspace_commands();
std::vector<CommandRow> cloud_commands();
std::vector<CommandRow> texture_commands();
std::vector<CommandRow> backup_commands();

// The launch callback URL, answered once (null afterwards); the shell keeps
// it, the row stands with the other sign-in commands.
CommandReply auth_initial_callback(App& app);
// A request the engine answers without changing anything; the bridge's own.
Task<Result<json>> ping_mcreator(App& app);

// Every subsystem's rows, in the contract's order.
std::vector<CommandRow> build_command_table();

}  // namespace velmora
