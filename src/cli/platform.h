#pragma once
// What the companion needs from the operating system around it: whether a descriptor is a
// terminal and how wide it is, standard streams that keep the reason of a failed read or write,
// the command line as UTF-8, Ctrl+C during a firmware transfer, and the monitor's virtual cable.
// The portable part in platform.cpp; POSIX in platform_posix.cpp, Windows in platform_win.cpp;
// the virtual cable in virtual_cable_linux.cpp and virtual_cable_win.cpp.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include "cli/errors.h"
#include "cli/monitor.h"

namespace orven {

// The descriptors of standard input, output and error.
inline constexpr int STDIN_FD = 0;
inline constexpr int STDOUT_FD = 1;
inline constexpr int STDERR_FD = 2;

// Readies the standard streams before anything is read or written: on Windows they are binary
// (no line-end or Ctrl+Z translation) and standard error writes through FdOutputBuffer, so text
// reaches a console as the UTF-8 it is. Nothing to do on POSIX.
void prepare_standard_streams();

// The program's arguments as UTF-8 text (on Windows taken from the wide command line, since
// `argv` there is in the ANSI code page and loses every character outside it).
std::vector<std::string> command_line_arguments(int argc, char** argv);

// Writes to a pipe whose reader has gone fail with an error on the calling thread instead of
// ending the process by SIGPIPE (POSIX; nothing to do on Windows). For the thread that writes
// standard error during a command: a reader that went away must not end a firmware transfer
// half-way. Standard output keeps the conventional silent end, for `| head`.
void keep_running_on_broken_pipe();

// Called with the exit status before the program returns it: a status of 128 + a signal number
// that the companion reports for an interrupt ends the process as that signal would (POSIX), so a
// calling shell sees the interrupt. Returns otherwise (and always on Windows, where the status is
// the exit code).
void end_as_signalled(int status);

bool is_terminal(int fd);
// The width of the terminal on `fd` in columns, or `fallback` when it is no terminal or does
// not say.
int terminal_columns(int fd, int fallback = 80);
// The height of the terminal on `fd` in lines, or `fallback`.
int terminal_rows(int fd, int fallback = 24);

// The system's words for an error code the standard streams keep: errno, or on Windows
// GetLastError's.
std::string stream_error_text(int code);

// Output to a descriptor, buffered; a failed write makes every later output fail and keeps the
// reason. The descriptor is not closed. (On Windows a console gets the text as UTF-16, so UTF-8
// shows as written whatever the console's code page.)
class FdOutputBuffer : public std::streambuf {
public:
    explicit FdOutputBuffer(int fd) : fd_(fd) { setp(buffer_.data(), buffer_.data() + buffer_.size()); }
    ~FdOutputBuffer() override { sync(); }
    FdOutputBuffer(const FdOutputBuffer&) = delete;
    FdOutputBuffer& operator=(const FdOutputBuffer&) = delete;

    // Why the first failed write failed (the system's text), or empty.
    std::string error() const;

protected:
    int_type overflow(int_type ch) override;
    int sync() override;

private:
    bool write_out();
    // The system's part: writes `text` to the descriptor, all of it but what must wait for more
    // (a console: the start of a character cut by the buffer's end), which stays in `text`.
    // Returns 0, or the system's error code.
    int write_text(std::string& text);

    int fd_;
    int error_ = 0;  // errno, or on Windows the system's error code
    std::array<char, 8192> buffer_{};
    std::string pending_;  // what write_text left for the next write
};

// Input from a descriptor: each refill is one read(2), so bytes are handed on as soon as they
// arrive (a live capture through a pipe). A failed read ends the input and keeps the reason.
class FdInputBuffer : public std::streambuf {
public:
    // With `owned`, the descriptor is closed with the buffer.
    explicit FdInputBuffer(int fd, bool owned = false) : fd_(fd), owned_(owned) {}
    ~FdInputBuffer() override;
    FdInputBuffer(const FdInputBuffer&) = delete;
    FdInputBuffer& operator=(const FdInputBuffer&) = delete;

    std::string error() const;

protected:
    int_type underflow() override;

private:
    int fd_;
    bool owned_;
    int error_ = 0;
    std::array<char, 16384> buffer_{};
};

// Opens a capture for reading: a regular file or a named pipe (which may wait for its writer).
// Anything else (a folder, a device, a socket) and a path that cannot be opened is bad input with
// a plain message; nothing is opened that is not a file or a pipe.
CompanionResult<std::unique_ptr<FdInputBuffer>> open_capture(const std::string& path);

// While it exists, SIGINT, SIGTERM and SIGHUP no longer end the process: the first one calls
// `on_signal` (on a thread of its own, with the signal number); a second one ends the process as
// the signal would. The previous handlers come back when it is destroyed. One at a time. (Should
// the system refuse what the watch needs, the signals keep their usual effect.)
// On Windows the console's Ctrl+C (SIGINT), Ctrl+Break (SIGBREAK) and closing the console window
// or logging off (SIGTERM) stand for them; after a close Windows ends the process within seconds
// whatever it does.
class InterruptWatch {
public:
    explicit InterruptWatch(std::function<void(int signal)> on_signal);
    ~InterruptWatch();
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

    // The signal that arrived, or 0.
    int signal() const;

private:
    void watch();

    std::function<void(int)> on_signal_;
    std::thread watcher_;  // not joinable when the watch could not be set up
};

// The monitor's virtual cable: a pseudo-terminal whose other end (the device) a sender opens as
// it would a Config Cable. The monitor keeps the device open itself, so a sender closing and
// opening it again does not end the line.
class VirtualCable {
public:
    virtual ~VirtualCable() = default;
    // The device a sender opens, e.g. /dev/pts/7.
    virtual const std::string& device() const = 0;

    struct Arrival {
        std::vector<std::uint8_t> bytes;  // empty when nothing arrived in time
        LineSetting setting;              // the line settings in force when they arrived
    };
    // Waits up to `timeout` for bytes; false once stop() was called.
    virtual bool wait(Arrival& arrival, std::chrono::milliseconds timeout) = 0;
    // Ends the wait; safe from any thread.
    virtual void stop() = 0;
};

// Fails when the system gives no pseudo-terminal (bad input on Windows, which has none).
CompanionResult<std::unique_ptr<VirtualCable>> open_virtual_cable();

}  // namespace orven
