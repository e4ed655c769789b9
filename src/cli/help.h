#pragma once
// The help pages: the overview (--help) and one page per command (COMMAND --help, help COMMAND),
// laid out from the command table and the global options. Lines are at most HELP_WIDTH columns;
// every page ends with the same exit-status footer.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"

namespace orven {

inline constexpr std::size_t HELP_WIDTH = 80;

// The groups the pages show, in this order. A command's page shows the global options that apply
// to it (its `uses`), and --help.
inline constexpr std::string_view ARGUMENTS_GROUP = "Arguments";
inline constexpr std::string_view OPTIONS_GROUP = "Options";
inline constexpr std::string_view GLOBAL_GROUP = "Global options (before or after the command)";
// The overview's groups of commands.
inline constexpr std::string_view LINE_COMMANDS_GROUP = "Commands that go on the line";
inline constexpr std::string_view OTHER_COMMANDS_GROUP = "Other commands";

// The paragraph at the top of the overview.
std::string_view overview_description();
// The footer of every page.
std::string exit_status_help();
// The footer of a command's page (its examples, then the exit statuses), or of the overview for
// nullptr.
std::string help_footer(const Command* command);

// The page of `command`, or for nullptr the overview of `commands`.
std::string help_page(const std::vector<Command>& commands, const Command* command);
// The page of a group of commands ("rig"): its usage, what it is for and its commands.
std::string group_page(const std::vector<Command>& commands, std::string_view group);
// What a group is for, the paragraph of its page.
std::string_view group_description(std::string_view group);

// "orven-dmx [OPTIONS] NAME ARGUMENT [OPTIONAL]": how a command is called, for error lines.
std::string usage_of(const CommandSyntax& command);

}  // namespace orven
