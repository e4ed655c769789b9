#pragma once
// The help texts, built from the command table: the overview (--help) and one page per command
// (COMMAND --help, help COMMAND). Lines are at most HELP_WIDTH columns; every page ends with the
// same exit-status footer.

#include <cstddef>
#include <string>
#include <vector>

#include "cli/command.h"

namespace orven {

inline constexpr std::size_t HELP_WIDTH = 80;

std::string overview_help(const std::vector<Command>& commands);
std::string command_help(const Command& command);
// The footer of every page.
std::string exit_status_help();

}  // namespace orven
