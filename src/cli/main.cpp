// The command-line companion "orven-dmx".
#include <iostream>
#include <string>
#include <vector>

#include "app/journal_files.h"
#include "cli/companion.h"
#include "cli/platform.h"

int main(int argc, char** argv) {
    using namespace orven;
    prepare_standard_streams();
    const std::vector<std::string> arguments = command_line_arguments(argc, argv);
    std::vector<const char*> args;
    for (const std::string& argument : arguments) args.push_back(argument.c_str());
    args.push_back(nullptr);

    // Standard input and output straight on their descriptors: input is handed on as it arrives
    // (a live capture), and a failed write keeps its reason.
    FdInputBuffer in_buffer(STDIN_FD);
    FdOutputBuffer out_buffer(STDOUT_FD);
    std::istream in(&in_buffer);
    std::ostream out(&out_buffer);

    CompanionEnv env;
    env.in = &in;
    env.out = &out;
    env.err = &std::cerr;
    env.in_error = [&] { return in_buffer.error(); };
    env.out_error = [&] { return out_buffer.error(); };
    env.in_is_terminal = is_terminal(STDIN_FD);
    env.out_is_terminal = is_terminal(STDOUT_FD);
    env.err_is_terminal = is_terminal(STDERR_FD);
    env.err_columns = [] { return terminal_columns(STDERR_FD); };
    env.out_rows = [] { return terminal_rows(STDOUT_FD); };
    env.out_columns = [] { return terminal_columns(STDOUT_FD); };
    env.catch_interrupts = true;
    env.make_journal = [] { return open_line_journal("orven-dmx"); };
    env.journal_folder = journal_folder;
    const int status = run_companion(static_cast<int>(arguments.size()), args.data(), env);

    // Ended by Ctrl+C (or SIGTERM, SIGHUP) after saying so: end as that signal would, so a calling
    // shell sees the interrupt.
    out.flush();
    std::cerr.flush();
    end_as_signalled(status);
    return status;
}
