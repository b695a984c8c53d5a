#pragma once
#include <array>
#include <string_view>
#include <vector>

#include "native/shell/command.hpp"

namespace velmora {

// Each subsystem lists its own rows in its commands.cpp.
std::vector<CommandRow> shell_commands();
std::vector<CommandRow> mcreator_commands();
std::vector<CommandRow> workspace_commands();
std::vector<CommandRow> cloud_commands();
std::vector<CommandRow> texture_commands();
std::vector<CommandRow> backup_commands();

struct CommandOrderEntry {
    std::string_view name;
    CommandKind kind;
};
// The contract's 61 commands in their order; build_command_table sorts by it.
extern const std::array<CommandOrderEntry, 61> kCommandOrder;

std::vector<CommandRow> build_command_table();

}  // namespace velmora
