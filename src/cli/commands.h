#pragma once
// The companion's commands, in the order the help lists them. Each group lives in its own file:
// commands that send one frame or event (cmd_line.cpp), the firmware transfer (cmd_firmware.cpp),
// and the commands that never touch a port (cmd_info.cpp: list, modes, decode; help).

#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"

namespace orven {

const std::vector<Command>& companion_commands();
// nullptr when `name` is no command.
const Command* find_command(std::string_view name);
// "unknown command 'restat'; did you mean 'restart'?", or a pointer to the list of commands when
// no command is near.
std::string unknown_command_error(std::string_view word);

// The groups, appended to `commands` in help order.
void add_line_commands(std::vector<Command>& commands);
void add_firmware_commands(std::vector<Command>& commands);
void add_info_commands(std::vector<Command>& commands);
// monitor (cmd_monitor.cpp), listed after decode, and journal (cmd_journal.cpp) after it.
Command monitor_command();
Command journal_command();

}  // namespace orven
