// The command-line companion "orven-dmx".
#include <unistd.h>

#include <iostream>

#include "cli/companion.h"

int main(int argc, char** argv) {
    orven::CompanionEnv env;
    env.in = &std::cin;
    env.out = &std::cout;
    env.err = &std::cerr;
    env.err_is_terminal = ::isatty(STDERR_FILENO) == 1;
    return orven::run_companion(argc, argv, env);
}
