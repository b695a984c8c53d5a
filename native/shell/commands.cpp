// The shell's own command rows.
#include "native/shell/command_table.hpp"

namespace velmora {

std::string greet(const std::string& name) {
    return "Hello, " + name + "! You've been greeted from the Velmora AI back end.";
}

std::vector<CommandRow> shell_commands() {
    return {
        {"greet", CommandKind::Sync, {{"name", ArgKind::Text}},
         [](App&, const CommandArgs& a) -> CommandReply { return json(greet(a.text("name"))); }},
    };
}

}  // namespace velmora
