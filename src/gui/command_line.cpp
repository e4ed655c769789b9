// Read with the reader the companion uses too (base/arguments.h): getopt_long's conventions, the
// same words for what is wrong, arguments quoted short and escaped.

#include "gui/command_line.h"

#include <array>

#include "base/arguments.h"
#include "base/text.h"

namespace orven {

namespace {

// Anything added here also needs its own branch in parse_window_options(), which handles every
// option other than help and version as --port, and its own text in window_usage() and
// window_help(), which don't read this table.
constexpr std::array<CliOption, 3> OPTIONS{{
    {"port", 'p', "DEVICE", "List DEVICE as a Config Cable on every scan"},
    {"help", 'h', "", "Print this help message and exit"},
    {"version", 0, "", "Print the version and exit"},
}};

// Starts from fresh options, so devices collected before the error are dropped.
WindowOptions bad(std::string error) {
    WindowOptions options;
    options.action = WindowOptions::Action::bad_usage;
    options.error = std::move(error);
    return options;
}

}  // namespace

WindowOptions parse_window_options(int argc, const char* const* argv) {
    std::vector<std::string> args;
    // Skips the program name; a null entry becomes an empty string because std::string can't be
    // built from a null pointer.
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i] != nullptr ? argv[i] : "");

    WindowOptions options;
    CliArgumentReader reader(args, OPTIONS);
    while (!reader.done()) {
        const CliArgumentResult read = reader.next();
        if (!read) return bad(read.words());
        if (!read->option) return bad("unexpected argument " + quote(read->value));
        const std::string_view name = read->option->long_name;
        if (name == "help" || name == "version") {
            // Returning at once makes order matter: "--help x" gives help, while "x --help" is bad
            // usage.
            options.action = name == "help" ? WindowOptions::Action::help : WindowOptions::Action::version;
            return options;
        }
        // Only --port gets this far; "--port=" is refused here, so no empty device name enters the
        // list.
        if (read->value.empty()) return bad("--port needs a device name, not an empty text");
        options.ports.push_back(read->value);
    }
    // The action is still run here, and "-p a --port=b" has left ports as {a, b}.
    return options;
}

std::string window_usage() { return "Usage: orven-dmx-config [--port DEVICE]... [--help] [--version]"; }

std::string window_help() {
    return "Configures ORVEN DMX LED tubes through the Config Cable: the window.\n" + window_usage() +
           "\n"
           "\n"
           "Options:\n"
           "  -h,--help            Print this help message and exit\n"
           "  --version            Print the version and exit\n"
           "  -p,--port DEVICE     List DEVICE as a Config Cable on every scan, ahead of the ports\n"
           "                       found (any serial device or pseudo-terminal); repeatable\n";
}

}  // namespace orven
