#include <iostream>

#include <unistd.h>

#include "companion.h"

// Hands the standard streams and a terminal check to run_companion() and exits with its result.
int main(int argc, char** argv) {
    CompanionEnv env;
    env.in = &std::cin;
    env.out = &std::cout;
    env.err = &std::cerr;
    env.err_is_terminal = ::isatty(STDERR_FILENO) == 1;
    return run_companion(argc, argv, env);
}
