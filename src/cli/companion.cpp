#include "cli/companion.h"

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "app/init.h"
#include "cli/args.h"
#include "cli/commands.h"
#include "cli/errors.h"
#include "cli/help.h"
#include "cli/text.h"

namespace orven {

int run_companion(int argc, const char* const* argv, const CompanionEnv& env) {
    std::istream& in = env.in ? *env.in : std::cin;
    std::ostream& out = env.out ? *env.out : std::cout;
    std::ostream& err = env.err ? *env.err : std::cerr;

    const std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
    const auto& commands = companion_commands();
    std::vector<std::string_view> names;
    for (const Command& c : commands) names.push_back(c.syntax.name);
    const CommandLine line = parse_command_line(
        args, global_options(),
        [](std::string_view word) -> const CommandSyntax* {
            const Command* c = find_command(word);
            return c ? &c->syntax : nullptr;
        },
        names);
    const Command* command = line.command ? find_command(line.command->name) : nullptr;

    Context ctx{env, line, in, out, err};
    try {
        // --help and --version win over the rest of the line, unless the command itself is
        // unknown.
        if (line.has("help") && !line.command_unknown) {
            out << (command ? command_help(*command) : overview_help(commands));
            ctx.flush_output();
            return EXIT_OK;
        }
        if (line.has("version") && !line.command_unknown) {
            out << "orven-dmx " << APP_VERSION << '\n';
            ctx.flush_output();
            return EXIT_OK;
        }
        if (line.error) throw BadInput(*line.error);
        if (!command) throw BadInput("no command given (orven-dmx --help lists the commands)");
        const int status = command->run(ctx);
        ctx.flush_output();
        return status;
    } catch (const BadInput& e) {
        err << error_line(e.what()) << std::flush;
        return EXIT_BAD_INPUT;
    } catch (const std::exception& e) {
        err << error_line(e.what()) << std::flush;
        return EXIT_FAILED;
    }
}

}  // namespace orven
