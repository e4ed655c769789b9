#include "cli/companion.h"

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "app/init.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/errors.h"
#include "cli/text.h"

namespace orven {

int run_companion(int argc, const char* const* argv, const CompanionEnv& env) {
    std::istream& in = env.in ? *env.in : std::cin;
    std::ostream& out = env.out ? *env.out : std::cout;
    std::ostream& err = env.err ? *env.err : std::cerr;

    const std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
    CompanionCommandLine command_line(companion_commands());
    const ParsedCommandLine parsed = command_line.parse(args);

    Context ctx{env, parsed.line, in, out, err, [&](const Command* c) { return command_line.help(c); }};
    try {
        switch (parsed.outcome) {
            case ParsedCommandLine::Outcome::help:
                out << command_line.help(parsed.command);
                ctx.flush_output();
                return EXIT_OK;
            case ParsedCommandLine::Outcome::version:
                out << "orven-dmx " << APP_VERSION << '\n';
                ctx.flush_output();
                return EXIT_OK;
            case ParsedCommandLine::Outcome::bad_input:
                throw BadInput(parsed.error);
            case ParsedCommandLine::Outcome::run:
                break;
        }
        const int status = parsed.command->run(ctx);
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
