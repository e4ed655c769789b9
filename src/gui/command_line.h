#pragma once
// The window program's command line, read before the window system is touched, so --help and
// --version work without a display:
//
//   orven-dmx-config [--port DEVICE]... [--help] [--version]

#include <string>
#include <vector>

namespace orven {

struct WindowOptions {
    enum class Action { run, help, version, bad_usage };
    Action action = Action::run;
    // Devices listed as Config Cables on every scan, in the order given.
    std::vector<std::string> ports;
    // For bad_usage: what is wrong, one line (an argument is quoted short and escaped, as base's
    // quote does).
    std::string error;
};

// argv[0] is the program; the rest are its arguments, read as getopt_long reads them (-p DEVICE,
// --port=DEVICE, an option's value taken whatever it looks like, "--" ends the options). --help
// or --version ends the reading (whatever follows); the first argument that is not understood
// makes it bad usage.
WindowOptions parse_window_options(int argc, const char* const* argv);

// The text --help prints.
std::string window_help();
// The one usage line printed after an error.
std::string window_usage();

}  // namespace orven
