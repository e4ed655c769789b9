/*
 * Takes the program from its arguments to its exit status: picks the streams, reads the command
 * line, runs what it asks for and reports a failure. Failures travel up as results, and
 * run_companion prints the final error line in one place.
 */
#include "cli/companion.h"

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "app/init.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/errors.h"
#include "cli/help.h"
#include "cli/text.h"

namespace orven {

namespace {

// What the line asks for: a page, the version, or the command.
CompanionResult<int> run_parsed(Context& ctx, const ParsedCommandLine& parsed) {
    switch (parsed.outcome) {
        case ParsedCommandLine::Outcome::help:
            // "rig --help" names a group without a command and gets the group's page; a null
            // command otherwise gives the overview.
            ctx.out << (!parsed.command && !parsed.group.empty() ? ctx.group_page(parsed.group)
                                                                  : ctx.help_page(parsed.command));
            break;
        case ParsedCommandLine::Outcome::version:
            ctx.out << "orven-dmx " << APP_VERSION << '\n';
            break;
        case ParsedCommandLine::Outcome::bad_input:
            return bad_input(parsed.error);
        case ParsedCommandLine::Outcome::run: {
            // Checked only when a command is to run, so help and version still work with both
            // flags given.
            if (ctx.verbose() && ctx.quiet()) {
                return bad_input("--verbose and --quiet cannot be used together: choose one");
            }
            const CompanionResult<int> status = parsed.command->run(ctx);
            if (!status) return status;
            // Output that could not be written turns even a successful run into a failure; without
            // this the exit status would hide the loss.
            if (const auto flushed = ctx.flush_output(); !flushed) return flushed.error();
            return status;
        }
    }
    if (const auto flushed = ctx.flush_output(); !flushed) return flushed.error();
    return EXIT_OK;
}

}  // namespace

int run_companion(int argc, const char* const* argv, const CompanionEnv& env) {
    std::istream& in = env.in ? *env.in : std::cin;
    std::ostream& out = env.out ? *env.out : std::cout;
    std::ostream& err = env.err ? *env.err : std::cerr;

    const std::vector<Command>& commands = companion_commands();
    // With argc 0 the range is empty instead of starting past its end; with argc 3 it holds the
    // two words after the program name.
    const std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
    const ParsedCommandLine parsed = read_command_line(args, commands);

    // The context keeps references to the environment, the parsed line and the streams, so these
    // must outlive it.
    Context ctx{env,
                parsed.line,
                in,
                out,
                err,
                [&](const Command* c) { return help_page(commands, c); },
                [&](std::string_view group) { return group_page(commands, group); }};
    const CompanionResult<int> result = run_parsed(ctx, parsed);
    if (result) return result.value();
    err << error_line(result.words()) << std::flush;
    return result.kind() == CompanionError::bad_input ? EXIT_BAD_INPUT : EXIT_FAILED;
}

}  // namespace orven
