#pragma once
// One command of the companion: its grammar, its help, and what it does.
//
// A command is one entry in the table of commands.cpp: add the entry (and its handler) and the
// command line (command_line.cpp) knows its word, its arguments and its options, the help lists it
// and gives it its own page (help.cpp). Global options are the table in command.cpp; a handler
// reads them through its Context.

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/arguments.h"
#include "cli/companion.h"
#include "cli/errors.h"

namespace orven {

// An argument of a command, in its place after the command word.
struct CliArgument {
    std::string_view name;  // e.g. "NEW"
    std::string_view help;
    bool required = true;
};

struct CommandSyntax {
    std::string_view name;  // one word, or a group's word and the command's ("rig plan")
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
// Runs the command: its exit status, or the failure to tell.
using Handler = std::function<CompanionResult<int>(Context&)>;

struct Command {
    CommandSyntax syntax;          // name, arguments, own options
    std::string_view summary;      // one line in the overview
    std::string_view description;  // the paragraph of its help
    unsigned uses = 0;             // USES_*
    bool on_the_line = true;       // sends frames (grouped so in the overview)
    std::vector<Example> examples;
    Handler run;
};

// The group of a command of two words ("rig" for "rig plan"); empty for a command of one.
std::string_view command_group(const Command& command);
// The command's own word ("plan" for "rig plan", "restart" for "restart").
std::string_view command_word(const Command& command);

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
    // The help page of a group of commands ("rig").
    std::function<std::string(std::string_view)> group_page;

    // The command's i-th argument, or nothing when it was left out.
    std::optional<std::string> argument(std::size_t i) const;
    std::optional<std::string> option(std::string_view long_name) const { return line.value(long_name); }
    bool flag(std::string_view long_name) const { return line.has(long_name); }

    // -p: nothing when it was not given (the first Config Cable found is used); an empty name is
    // bad input.
    CompanionResult<std::optional<std::string>> port() const;
    // -t, "all" when it was not given.
    CompanionResult<int> target() const;

    // --verbose: every frame printed on standard error as it goes out; --quiet: nothing but
    // errors. run_companion refuses both at once.
    bool verbose() const { return line.has("verbose"); }
    bool quiet() const { return line.has("quiet"); }

    // A command on the line succeeded: one short confirmation on standard output, "restart → all
    // tubes on /dev/ttyUSB0", when standard output is a terminal and --quiet was not given.
    CompanionResult<> done(std::string_view what, int target, const std::string& port) const;

    // Flushes standard output: a failure when it could not be written (a full disk), so the
    // failure is an error and not a silent loss. (A closed pipe ends the program by SIGPIPE
    // before that, as `| head` expects.)
    CompanionResult<> flush_output() const;

    // Asks before a command that changes every tube. `question` says what would happen. With
    // --yes nothing is asked. On a terminal the answer "y" or "yes" goes on, anything else
    // cancels (failed, nothing sent). Not on a terminal, --yes is needed (bad input); `why` says
    // why the command asks ("rig apply changes many tubes, so it asks first").
    CompanionResult<> confirm(std::string_view command, std::string_view question, std::string_view why = {}) const;
};

}  // namespace orven
