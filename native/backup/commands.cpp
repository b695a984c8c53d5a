// Command rows of this subsystem.
#include "native/shell/command_table.hpp"

namespace velmora {

std::vector<CommandRow> backup_commands() {
    return {};
}

}  // namespace velmora
