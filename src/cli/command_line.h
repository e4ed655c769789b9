#pragma once
// The companion's command line, read over the command table by the reader both programs share
// (base/arguments.h, getopt_long's conventions):
//
//   orven-dmx [GLOBAL OPTIONS] COMMAND [ARGUMENTS, COMMAND OPTIONS, GLOBAL OPTIONS]
//
// A command of a group is two words, the group's and its own ("rig plan"); global options may
// stand between them.
//
// The global options are known everywhere, before and after the command word; a command's own
// options once its word has been read. The first word is the command; the words after it are its
// arguments, in order.
//
// Why a reader of our own and not CLI11: scripts rely on the line being read as getopt reads it,
// and CLI11, used as it is designed, reads it otherwise ("--port=" takes the next argument, "-3"
// is a word, a flag takes "--yes=true", "--" before the command word does not hold for the
// command's part, "++" ends a subcommand); bending it took markers, reversed arguments, a second
// reading and its internals. The reader is some hundred lines over the table we have anyway, and
// the window (which links no CLI11) reads its options with the same one.
//
// The error names the first problem met, left to right, then a missing argument, then a missing
// command. --help and --version win over any problem but an unknown command (whose help there is
// none of): a user can always ask.

#include <span>
#include <string>
#include <vector>

#include "cli/command.h"

namespace orven {

struct ParsedCommandLine {
    enum class Outcome {
        run,        // run `command` with `line`
        help,       // show the help of `command`, or the overview for nullptr
        version,    // show the program name and version
        bad_input,  // `error` says what is wrong (arguments quoted, ready for the error line)
    };
    Outcome outcome = Outcome::bad_input;
    const Command* command = nullptr;
    // The group word given ("rig"), also when no command of the group followed (its help then
    // lists them).
    std::string group;
    CommandLine line;
    std::string error;
};

// Reads `args` (the program name left out) over `commands`, which must outlive the result.
ParsedCommandLine read_command_line(std::span<const std::string> args, const std::vector<Command>& commands);

}  // namespace orven
