#pragma once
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

// Every subsystem's rows: each subsystem's in the order it lists them.
std::vector<CommandRow> build_command_table();

}  // namespace velmora
