#include "gui/command_line.h"

#include <cstdio>
#include <string_view>

namespace orven {

namespace {

constexpr std::size_t MAX_QUOTED = 40;

// An argument as an error line shows it: at most a short prefix, every byte that is not
// printable ASCII written as \xNN, so nothing typed can reach the terminal as a control sequence.
std::string quoted(std::string_view arg) {
    std::string out = "\"";
    for (std::size_t i = 0; i < arg.size() && i < MAX_QUOTED; ++i) {
        const auto byte = static_cast<unsigned char>(arg[i]);
        if (byte < 0x20 || byte >= 0x7F || byte == '"' || byte == '\\') {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            out += escaped;
        } else {
            out += static_cast<char>(byte);
        }
    }
    if (arg.size() > MAX_QUOTED) out += "...";
    return out + "\"";
}

WindowOptions bad(std::string error) {
    WindowOptions options;
    options.action = WindowOptions::Action::bad_usage;
    options.error = std::move(error);
    return options;
}

}  // namespace

WindowOptions parse_window_options(int argc, const char* const* argv) {
    WindowOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i] != nullptr ? argv[i] : "";
        if (arg == "-h" || arg == "--help") {
            options.action = WindowOptions::Action::help;
            return options;
        }
        if (arg == "--version") {
            options.action = WindowOptions::Action::version;
            return options;
        }
        std::string_view device;
        if (arg == "--port" || arg == "-p") {
            if (i + 1 >= argc || argv[i + 1] == nullptr) return bad(std::string(arg) + " needs a device name");
            device = argv[++i];
        } else if (arg.starts_with("--port=")) {
            device = arg.substr(7);
        } else if (arg.starts_with("-")) {
            return bad("unknown option " + quoted(arg));
        } else {
            return bad("unexpected argument " + quoted(arg));
        }
        if (device.empty()) return bad("--port needs a device name, not an empty text");
        options.ports.emplace_back(device);
    }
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
