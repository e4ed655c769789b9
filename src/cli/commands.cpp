/*
 * Builds the command table on first use and finds commands in it by exact name. The table is not
 * changed afterwards, so pointers into it stay valid while the program runs.
 */
#include "cli/commands.h"

#include <algorithm>

#include "base/matching.h"
#include "cli/text.h"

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

std::string unknown_command_error(std::string_view word) {
    // These are views of the names in the table, not copies; they are collected afresh for each
    // error.
    std::vector<std::string_view> names;
    for (const Command& c : companion_commands()) names.push_back(c.syntax.name);
    const std::string hint = did_you_mean(word, names);
    return "unknown command " + quote_arg(word) +
           (hint.empty() ? std::string(" (orven-dmx --help lists the commands)") : hint);
}

}  // namespace orven
