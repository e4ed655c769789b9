#pragma once
// Running the companion in tests: in this process (run_companion with chosen streams, ports and
// terminal flags), as the real program with pipes, and as the real program on a user's terminal
// (a pseudo-terminal as its standard input and standard error).

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cli/companion.h"
#include "line/port_enum.h"
#include "line/serial_port.h"
#include "pty_line.h"
#include "recording_pacer.h"
#include "recording_port.h"

namespace orven::test_support {

struct RunResult {
    int code = -1;  // the exit status, or 128 + the signal that ended the program
    std::string out;
    std::string err;
};

// How the companion runs in process, set up as InProcess().with_ports(...).with_input(...).
struct InProcess {
    std::vector<PortInfo> ports;  // what the enumerator lists
    std::string input;            // standard input
    bool in_terminal = false;
    bool out_terminal = false;
    bool err_terminal = false;
    int columns = 80;             // of the terminal on standard error
    std::function<std::unique_ptr<SerialPort>()> make_port = make_serial_port;
    std::function<std::unique_ptr<Pacer>()> make_pacer;  // empty: real time
    // The journal's folder: the frames on the line are recorded there and `journal` reads it.
    // Without one nothing is recorded.
    std::optional<std::filesystem::path> journal;

    InProcess& with_ports(std::vector<PortInfo> p) { ports = std::move(p); return *this; }
    InProcess& with_input(std::string text) { input = std::move(text); return *this; }
    InProcess& stdin_terminal() { in_terminal = true; return *this; }
    InProcess& stdout_terminal() { out_terminal = true; return *this; }
    InProcess& stderr_terminal(int width) { err_terminal = true; columns = width; return *this; }
    InProcess& with_port(std::function<std::unique_ptr<SerialPort>()> f) { make_port = std::move(f); return *this; }
    InProcess& with_pacer(std::function<std::unique_ptr<Pacer>()> f) { make_pacer = std::move(f); return *this; }
    InProcess& with_journal(std::filesystem::path folder) { journal = std::move(folder); return *this; }
};

RunResult run_in_process(const std::vector<std::string>& args, const InProcess& how = {});

// The companion's port calls and pauses in one journal: its port passes every call on to the real
// port (so the bytes still reach the pseudo-terminal), its pauses are recorded and return at once.
struct Recorded {
    std::shared_ptr<Journal> journal = std::make_shared<Journal>();

    // InProcess with the pseudo-terminal as the only Config Cable, through the journal.
    InProcess on(const PseudoTerminal& pty) const;
    // The frames written (by command code) and the pauses, in order: "frame 0x31", "pause 500ms".
    std::vector<std::string> steps() const;
};

// The pseudo-terminal presented as the only Config Cable.
std::vector<PortInfo> cable_on(const PseudoTerminal& pty);

// The real binary with `args`, `input` on its standard input (a pipe), standard output to a pipe
// or, with `stdout_path`, to that file (e.g. /dev/full).
RunResult run_binary(const std::vector<std::string>& args, const std::string& input = {},
                     const char* stdout_path = nullptr);

// The real binary on a user's terminal: standard input and standard error are a pseudo-terminal
// `columns` wide (the terminal's echo and line-end translation included), standard output a pipe.
// The test reads what the program writes to the terminal and types answers.
class TerminalRun {
public:
    TerminalRun(const std::vector<std::string>& args, int columns);
    ~TerminalRun();
    TerminalRun(const TerminalRun&) = delete;
    TerminalRun& operator=(const TerminalRun&) = delete;

    // Types `text` at the terminal.
    void type(const std::string& text);
    // Waits until the terminal shows `text` (or the timeout); true when it does.
    bool wait_for(const std::string& text, std::chrono::milliseconds timeout);
    // Sends `signal` to the program.
    void signal(int signal);
    // Waits for the program to end; the terminal's text (as written, "\r\n" and all) in err.
    RunResult finish(std::chrono::milliseconds timeout = std::chrono::seconds(30));

private:
    void read_terminal();

    pid_t pid_ = -1;
    int master_ = -1;
    int out_pipe_ = -1;
    std::thread reader_;
    std::thread out_reader_;
    std::string out_text_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::string terminal_text_;
    bool closed_ = false;
};

// The real binary running beside the test: standard input a pipe the test writes to, standard
// output read line by line as it comes, standard error kept. Killed (SIGKILL) when the object
// goes while it still runs.
class LiveRun {
public:
    explicit LiveRun(const std::vector<std::string>& args);
    ~LiveRun();
    LiveRun(const LiveRun&) = delete;
    LiveRun& operator=(const LiveRun&) = delete;

    void write(const std::vector<std::uint8_t>& bytes);
    void write(const std::string& text);
    void close_input();

    // Waits until at least `count` lines have come (or the timeout); returns all lines so far.
    std::vector<std::string> wait_lines(std::size_t count,
                                        std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Waits until a line holding `text` has come.
    bool wait_for(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Waits until `count` lines holding `text` have come (a whole rig's frames, say).
    bool wait_for(const std::string& text, std::size_t count, std::chrono::milliseconds timeout);
    std::vector<std::string> lines();
    // Standard error so far.
    std::string err();

    void signal(int sig);
    // Processor time the program has used so far, user and system.
    std::chrono::milliseconds cpu_time() const;
    // The exit status, or 128 + the signal; -1 when it did not end in time.
    int finish(std::chrono::milliseconds timeout = std::chrono::seconds(10));

private:
    void read_out();

    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    int err_ = -1;
    std::thread reader_;
    std::thread err_reader_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
    std::string err_text_;
    bool closed_ = false;
};

// While it exists, the programs the test starts keep their journal in a folder of their own:
// XDG_STATE_HOME points into a private folder, and the journal is journal() in it.
class StateFolder {
public:
    StateFolder();
    ~StateFolder();
    StateFolder(const StateFolder&) = delete;
    StateFolder& operator=(const StateFolder&) = delete;

    std::filesystem::path journal() const { return root_ / "orven"; }

private:
    std::filesystem::path root_;
    std::string old_;
    bool had_old_ = false;
};

// A file in the temporary folder, removed with the object.
class TempFile {
public:
    TempFile(const std::string& name, const std::vector<std::uint8_t>& content);
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

std::vector<std::string> lines_of(const std::string& text);

// Python 3 as a peer that reads what the companion wrote: `script` run with `input` on its
// standard input. What it printed (standard output and standard error), with " (python failed)"
// after it when it did not end with status 0.
std::string run_python(const std::string& script, const std::string& input);

}  // namespace orven::test_support
