/*
 * Joins the subsystems' command rows into one table, keeping the order of the parts and of the
 * rows within each.
 */
#include "native/app/command_table.hpp"

namespace velmora {

std::vector<CommandRow> build_command_table() {
    std::vector<CommandRow> table;
    for (auto part :
         {shell_commands(), mcreator_commands(), workspace_commands(), cloud_commands(), texture_commands(), backup_commands()})
        for (auto& row : part) table.push_back(std::move(row));
    return table;
}

}  // namespace velmora
