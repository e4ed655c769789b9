#pragma once
// One command of the companion: its grammar, its help, and what it does.
//
// A command is one entry in the table of commands.cpp: add the entry (and its handler) and it
// becomes a subcommand of the command line (command_line.cpp), is listed in the help and gets its
// own help page. Global options are the table in command.cpp; a handler reads them through its
// Context.

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/companion.h"

namespace orven {

// An option of the command line: "--port DEVICE", "-p DEVICE", "--yes".
struct CliOption {
    std::string_view long_name;   // without the dashes, e.g. "port"
    char short_name = 0;          // e.g. 'p'; 0 for none
    std::string_view value_name;  // e.g. "DEVICE"; empty for a flag
    std::string_view help;

    bool takes_value() const { return !value_name.empty(); }
};

// An argument of a command, in its place after the command word.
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

// A command line that has been read (command_line.h) and found sound: the command, its
// arguments and every option given.
struct CommandLine {
    const CommandSyntax* command = nullptr;
    std::vector<std::string> arguments;  // the command's arguments, in order; left-out ones missing
    // Every option given (global or the command's), by long name; flags have an empty value.
    // An option given twice appears twice, in the order given.
    std::vector<std::pair<std::string, std::string>> options;

    bool has(std::string_view long_name) const;
    // The value of the last occurrence, or nothing when the option was not given.
    std::optional<std::string> value(std::string_view long_name) const;
};

// The global options a command uses, shown in its help (every global option is accepted
// everywhere).
inline constexpr unsigned USES_PORT = 1u << 0;    // -p
inline constexpr unsigned USES_TARGET = 1u << 1;  // -t
inline constexpr unsigned USES_YES = 1u << 2;     // -y: it may ask first

struct Example {
    std::string_view command_line;  // after "orven-dmx "
    std::string_view meaning;
};

struct Context;
// Runs the command; returns the exit status. Failures are thrown (BadInput, RunFailure).
using Handler = std::function<int(Context&)>;

struct Command {
    CommandSyntax syntax;          // name, arguments, own options
    std::string_view summary;      // one line in the overview
    std::string_view description;  // the paragraph of its help
    unsigned uses = 0;             // USES_*
    bool on_the_line = true;       // sends frames (grouped so in the overview)
    std::vector<Example> examples;
    Handler run;
};

// The global options, in the order the help shows them.
const std::vector<CliOption>& global_options();

// What a handler works with: the parsed command line, the streams and the environment.
struct Context {
    const CompanionEnv& env;
    const CommandLine& line;
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
    // The help page of a command, or the overview for nullptr.
    std::function<std::string(const Command*)> help_page;

    // The command's i-th argument, or nothing when it was left out.
    std::optional<std::string> argument(std::size_t i) const;
    std::optional<std::string> option(std::string_view long_name) const { return line.value(long_name); }
    bool flag(std::string_view long_name) const { return line.has(long_name); }

    // -p: nothing when it was not given (the first Config Cable found is used); an empty name is
    // bad input.
    std::optional<std::string> port() const;
    // -t, "all" when it was not given.
    int target() const;

    // Flushes standard output: RunFailure when it could not be written (a full disk, a closed
    // pipe), so the failure is an error and not a silent loss.
    void flush_output() const;

    // Asks before a command that changes every tube. `question` says what would happen. With
    // --yes nothing is asked. On a terminal the answer "y" or "yes" goes on, anything else
    // cancels (RunFailure, nothing sent). Not on a terminal, --yes is needed (BadInput).
    void confirm(std::string_view command, std::string_view question) const;
};

}  // namespace orven
