// The window program: the Communicator runs the window and the cable until the user quits.
#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>

#include "app/init.h"
#include "gui/command_line.h"
#include "gui/console.h"
#include "gui/language.h"
#include "gui/program.h"
#include "gui/window_system.h"
#include "line/device_events.h"
#include "services/settings.h"

namespace {

// Writes `text` to standard output; 0 when it all arrived, else 1 (a full disk, a closed pipe).
int print(const std::string& text) {
    std::cout << text << std::flush;
    return std::cout.good() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace orven;
    attach_parent_console();
    // Before anything of the window system: --help and --version need no display.
    const WindowOptions options = parse_window_options(argc, argv);
    switch (options.action) {
        case WindowOptions::Action::help: return print(window_help());
        case WindowOptions::Action::version: return print(std::string(APP_VERSION) + "\n");
        case WindowOptions::Action::bad_usage:
            std::cerr << "orven-dmx-config: " << options.error << "\n" << window_usage() << std::endl;
            return 2;
        case WindowOptions::Action::run: break;
    }

    // No display (or one that refuses the toolkit) is the one failure expected at start.
    WindowSystem window_system;
    if (const WindowSystemResult started = window_system.start(); !started) {
        std::cerr << "orven-dmx-config: " << started.words() << std::endl;
        return 1;
    }

    // The language stored in the settings (the desktop's by default), before anything is built.
    use_language(read_language_setting(config_path()));

    try {
        const std::unique_ptr<Communicator> program =
            make_window_program(options.ports, make_system_port_enumerator(), make_device_event_source(), nullptr,
                                nullptr, open_window_journal());
        program->run();
    } catch (const std::exception& error) {
        std::cerr << "orven-dmx-config: " << error.what() << std::endl;
        return 1;
    }
    std::cout << "Main Exit" << std::endl;
    return 0;
}
