#pragma once
// The help pages: the overview (--help) and one page per command (COMMAND --help, help COMMAND),
// laid out by a CLI11 formatter from the command line's own options, arguments and subcommands.
// Lines are at most HELP_WIDTH columns; every page ends with the same exit-status footer.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"

namespace CLI {
class FormatterBase;
}

namespace orven {

inline constexpr std::size_t HELP_WIDTH = 80;

// The groups the pages show, in this order. An option or argument in no group ("") is accepted
// but not shown: a global option that does not apply to a command, for instance.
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

// The formatter for the command line's pages. `commands` gives each command's one-line summary
// for the overview; everything else comes from the command line itself.
std::shared_ptr<CLI::FormatterBase> make_help_formatter(const std::vector<Command>& commands);

// "orven-dmx [OPTIONS] NAME ARGUMENT [OPTIONAL]": how a command is called, for error lines.
std::string usage_of(const CommandSyntax& command);

}  // namespace orven
