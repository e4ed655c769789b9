#include "cli/commands.h"

#include <algorithm>

namespace orven {

const std::vector<Command>& companion_commands() {
    static const std::vector<Command> commands = [] {
        std::vector<Command> all;
        add_line_commands(all);
        add_firmware_commands(all);
        add_info_commands(all);
        return all;
    }();
    return commands;
}

const Command* find_command(std::string_view name) {
    const auto& commands = companion_commands();
    const auto it = std::find_if(commands.begin(), commands.end(), [&](const Command& c) { return c.syntax.name == name; });
    return it == commands.end() ? nullptr : &*it;
}

}  // namespace orven
