#pragma once
// The command-line companion "orven-dmx": the same frames, cable and firmware transfer as the
// window, for scripting and production lines.

#include <functional>
#include <iosfwd>
#include <memory>

#include "line/port_enum.h"
#include "line/serial_port.h"

namespace orven {

struct CompanionEnv {
    std::function<std::unique_ptr<PortEnumerator>()> make_enumerator = make_system_port_enumerator;
    std::function<std::unique_ptr<SerialPort>()> make_port = make_serial_port;
    std::istream* in = nullptr;   // standard input (decode without a file)
    std::ostream* out = nullptr;  // standard output
    std::ostream* err = nullptr;  // standard error
    bool err_is_terminal = false; // progress bar instead of plain lines
};

// Parses the command line and runs it; returns the process exit code.
int run_companion(int argc, const char* const* argv, const CompanionEnv& env);

}  // namespace orven
