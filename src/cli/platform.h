#pragma once
// What the companion needs from the operating system around it: whether a descriptor is a
// terminal and how wide it is, standard streams that keep the reason of a failed read or write,
// and Ctrl+C during a firmware transfer. POSIX implementation in platform_posix.cpp.

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <streambuf>
#include <string>
#include <thread>

namespace orven {

bool is_terminal(int fd);
// The width of the terminal on `fd` in columns, or `fallback` when it is no terminal or does
// not say.
int terminal_columns(int fd, int fallback = 80);

// Output to a descriptor, buffered; a failed write makes every later output fail and keeps the
// reason. The descriptor is not closed.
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

    int fd_;
    int errno_ = 0;
    std::array<char, 8192> buffer_{};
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
    int errno_ = 0;
    std::array<char, 16384> buffer_{};
};

// Opens a capture for reading: a regular file or a named pipe (which may wait for its writer).
// Anything else (a folder, a device, a socket) and a path that cannot be opened is BadInput with
// a plain message; nothing is opened that is not a file or a pipe.
std::unique_ptr<FdInputBuffer> open_capture(const std::string& path);

// While it exists, SIGINT, SIGTERM and SIGHUP no longer end the process: the first one calls
// `on_signal` (on a thread of its own, with the signal number); a second one ends the process as
// the signal would. The previous handlers come back when it is destroyed. One at a time.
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
    std::thread watcher_;
};

}  // namespace orven
