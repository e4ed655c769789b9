// The command-line companion "orven-dmx".
#include <signal.h>
#include <unistd.h>

#include <iostream>

#include "cli/companion.h"
#include "cli/platform.h"

int main(int argc, char** argv) {
    using namespace orven;
    // Standard input and output straight on their descriptors: input is handed on as it arrives
    // (a live capture), and a failed write keeps its reason.
    FdInputBuffer in_buffer(STDIN_FILENO);
    FdOutputBuffer out_buffer(STDOUT_FILENO);
    std::istream in(&in_buffer);
    std::ostream out(&out_buffer);

    CompanionEnv env;
    env.in = &in;
    env.out = &out;
    env.err = &std::cerr;
    env.in_error = [&] { return in_buffer.error(); };
    env.out_error = [&] { return out_buffer.error(); };
    env.in_is_terminal = is_terminal(STDIN_FILENO);
    env.out_is_terminal = is_terminal(STDOUT_FILENO);
    env.err_is_terminal = is_terminal(STDERR_FILENO);
    env.err_columns = [] { return terminal_columns(STDERR_FILENO); };
    env.catch_interrupts = true;
    const int status = run_companion(argc, argv, env);

    // Ended by Ctrl+C (or SIGTERM, SIGHUP) after saying so: end as that signal would, so a calling
    // shell sees the interrupt.
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        if (status == 128 + signal) {
            out.flush();
            std::cerr.flush();
            ::signal(signal, SIG_DFL);
            ::raise(signal);
        }
    }
    return status;
}
