#include "native/app/command_table.hpp"

#include <algorithm>

namespace velmora {

std::vector<CommandRow> build_command_table() {
    std::vector<CommandRow> table;
    for (auto part : {shell_commands(), mcreator_commands(), workspace_commands(), cloud_commands(),
                      texture_commands(), backup_commands()})
        for (auto& row : part) table.push_back(std::move(row));
    // The contract lists every synchronous command before the asynchronous
    // ones, each group in the subsystems' order, as each subsystem lists its
    // own rows.
    std::ranges::stable_partition(table, [](const CommandRow& row) { return row.kind == CommandKind::Sync; });
    return table;
}

}  // namespace velmora
