#pragma once
// The command-line companion "orven-dmx": the same frames, cable and firmware transfer as the
// window, for scripting and production lines.

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>

#include "app/journal.h"
#include "app/pacer.h"
#include "line/port_enum.h"
#include "line/serial_port.h"

namespace orven {

// Everything the companion touches outside itself, so tests can stand in for it.
struct CompanionEnv {
    std::function<std::unique_ptr<PortEnumerator>()> make_enumerator = make_system_port_enumerator;
    std::function<std::unique_ptr<SerialPort>()> make_port = make_serial_port;
    // The pauses between the frames of one command; empty for real time (tests record them).
    std::function<std::unique_ptr<Pacer>()> make_pacer;
    // The journal the frames on the line are recorded in (the user's state folder: main sets
    // open_line_journal); empty for none. `journal` reads the folder journal_folder gives.
    std::function<std::shared_ptr<LineJournal>()> make_journal;
    std::function<Result<std::filesystem::path, JournalError>()> journal_folder;
    std::istream* in = nullptr;   // standard input (decode without a file, answers to questions)
    std::ostream* out = nullptr;  // standard output
    std::ostream* err = nullptr;  // standard error
    // Why reading standard input or writing standard output failed (the system's text), or empty.
    std::function<std::string()> in_error;
    std::function<std::string()> out_error;

    bool in_is_terminal = false;   // questions are asked (else commands that ask need --yes)
    bool out_is_terminal = false;  // an empty `list` explains itself
    bool err_is_terminal = false;  // progress bar instead of plain lines
    // Width of the terminal on standard error, asked at every redraw of the progress bar.
    std::function<int()> err_columns = [] { return 80; };
    // Height and width of the terminal on standard output (the monitor's rig table).
    std::function<int()> out_rows = [] { return 24; };
    std::function<int()> out_columns = [] { return 80; };
    // Ctrl+C (SIGINT, SIGTERM, SIGHUP) during a firmware transfer stops it with a message saying
    // what state the tubes are in; the program then exits with 128 + the signal number.
    bool catch_interrupts = false;
};

// Parses the command line and runs it; returns the process exit code.
int run_companion(int argc, const char* const* argv, const CompanionEnv& env);

}  // namespace orven
