#pragma once
// The command line's grammar: global options (anywhere), one command word, the command's own
// arguments and options (after the command word).
//
//   orven-dmx [GLOBAL OPTIONS] COMMAND [ARGUMENTS, COMMAND OPTIONS, GLOBAL OPTIONS]
//
// Options as getopt_long takes them: "--port DEVICE", "--port=DEVICE", "-p DEVICE", "-pDEVICE",
// flags bundled ("-yt 7"); an option that takes a value takes the next argument whatever it is.
// "--" ends the options; "-" alone is an argument. Option names and the command word are matched
// exactly; an unknown one is reported with the nearest known one.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orven {

struct CliOption {
    std::string_view long_name;   // without the dashes, e.g. "port"
    char short_name = 0;          // e.g. 'p'; 0 for none
    std::string_view value_name;  // e.g. "DEVICE"; empty for a flag
    std::string_view help;

    bool takes_value() const { return !value_name.empty(); }
};

struct CliArgument {
    std::string_view name;  // e.g. "NEW"
    std::string_view help;
    bool required = true;
};

struct CommandSyntax {
    std::string_view name;
    std::vector<CliArgument> arguments;
    std::vector<CliOption> options;
};

// What the command line holds, sorted.
struct CommandLine {
    const CommandSyntax* command = nullptr;  // none given, or an unknown word
    bool command_unknown = false;            // the command word is no command
    std::vector<std::string> arguments;      // the command's arguments, in order
    // Every option given (global or the command's), by long name, in order; flags have an empty
    // value.
    std::vector<std::pair<std::string_view, std::string>> options;
    // The first problem met (quoted and ready for the error line); parsing carries on past it so
    // that --help and --version still count.
    std::optional<std::string> error;

    bool has(std::string_view long_name) const;
    // The value of the last occurrence, or nothing when the option was not given.
    std::optional<std::string> value(std::string_view long_name) const;
};

// Looks a command word up; nullptr when it is no command.
using CommandLookup = std::function<const CommandSyntax*(std::string_view word)>;

// Sorts `args` (the program name left out). `command_names` are offered as suggestions for an
// unknown command word. A missing required argument is an error; so are extra arguments.
CommandLine parse_command_line(std::span<const std::string> args, const std::vector<CliOption>& globals,
                               const CommandLookup& lookup, const std::vector<std::string_view>& command_names);

}  // namespace orven
