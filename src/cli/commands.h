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
// The same for a word after a group's: "unknown rig command 'plna'; did you mean 'plan'?".
std::string unknown_command_error(std::string_view group, std::string_view word);
// A group's word alone: "rig needs a command: plan, apply or address (orven-dmx help rig)".
std::string group_needs_command_error(std::string_view group);

// The groups, appended to `commands` in help order.
void add_line_commands(std::vector<Command>& commands);
void add_firmware_commands(std::vector<Command>& commands);
void add_info_commands(std::vector<Command>& commands);
// monitor (cmd_monitor.cpp), listed after decode, and journal (cmd_journal.cpp) after it.
Command monitor_command();
Command journal_command();
// The rig group (cmd_rig.cpp): rig plan, rig apply, rig address.
void add_rig_commands(std::vector<Command>& commands);

}  // namespace orven
