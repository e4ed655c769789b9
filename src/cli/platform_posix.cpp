/*
 * Puts the POSIX calls under the command line's streams, captures and interrupts. Output and input
 * go through `write` and `read` loops that retry when a signal breaks in and hand a failure back
 * as an errno value, which the stream buffers keep. A capture is opened only after its type is
 * checked, and the resulting buffer owns the descriptor. Interrupts travel from a signal handler
 * through a pipe to a watcher thread, so the callback runs as ordinary code; handler, pipe and
 * caught signal are file-wide state, hence one watch at a time.
 */
#include "cli/platform.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "base/system_text.h"
#include "cli/text.h"

namespace orven {

void prepare_standard_streams() {}

void keep_running_on_broken_pipe() {
    // Blocked, SIGPIPE stays pending on this thread (and goes with it); the write fails with EPIPE.
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
}

std::vector<std::string> command_line_arguments(int argc, char** argv) { return {argv, argv + argc}; }

void end_as_signalled(int status) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        // A status of 130 is 128 + 2, SIGINT; the default action is put back first so that `raise`
        // ends the process instead of running a handler.
        if (status == 128 + signal) {
            ::signal(signal, SIG_DFL);
            ::raise(signal);
        }
    }
}

bool is_terminal(int fd) { return ::isatty(fd) == 1; }

int terminal_columns(int fd, int fallback) {
    winsize size{};
    // A terminal whose size was never set succeeds with 0 columns, which counts as unknown.
    if (::ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return fallback;
    return size.ws_col;
}

int terminal_rows(int fd, int fallback) {
    winsize size{};
    if (::ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_row == 0) return fallback;
    return size.ws_row;
}

// ---- standard streams -----------------------------------------------------------------------

std::string stream_error_text(int code) { return system_text(code); }

// `write` may take only part: with 8192 bytes and 5000 taken, the next round starts at 5000.
// Nothing is held back for later here, so success always empties `text`; on failure it stays
// whole, even if its beginning went out.
int FdOutputBuffer::write_text(std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // Zero bytes taken sets no errno, so EIO stands in; looping on it might never end.
        if (n <= 0) return n < 0 ? errno : EIO;
        done += static_cast<std::size_t>(n);
    }
    text.clear();
    return 0;
}

FdInputBuffer::~FdInputBuffer() {
    if (owned_) ::close(fd_);
}

// Only a failure is remembered: after a plain end of input, another call reads the descriptor
// again.
FdInputBuffer::int_type FdInputBuffer::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (error_ != 0) return traits_type::eof();
    for (;;) {
        const ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error_ = errno;
            return traits_type::eof();
        }
        if (n == 0) return traits_type::eof();
        setg(buffer_.data(), buffer_.data(), buffer_.data() + n);
        return traits_type::to_int_type(*gptr());
    }
}

namespace {

// Why a file of this type cannot be a capture, or nothing when it can.
std::optional<std::string> not_a_capture(const std::string& path, mode_t mode) {
    if (S_ISREG(mode) || S_ISFIFO(mode)) return std::nullopt;
    const std::string what = S_ISDIR(mode) ? "a folder" : S_ISCHR(mode) || S_ISBLK(mode) ? "a device" : "not a file";
    return "cannot decode " + quote_arg(path) + ": it is " + what +
           "; decode and monitor read a capture file, a pipe, or standard input (-)";
}

}  // namespace

CompanionResult<std::unique_ptr<FdInputBuffer>> open_capture(const std::string& path) {
    const auto cannot_read = [&](int error) {
        return bad_input("cannot read " + quote_arg(path) + ": " + system_text(error));
    };
    // The type is checked before opening, as opening a device can have effects of its own, and
    // again on what was opened, in case the path changed in between.
    struct stat before {};
    if (::stat(path.c_str(), &before) != 0) return cannot_read(errno);
    if (auto problem = not_a_capture(path, before.st_mode)) return bad_input(*problem);
    int fd = -1;
    do {
        // Without O_NONBLOCK, opening a named pipe waits here for a writer, and a signal can break
        // that wait.
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return cannot_read(errno);
    // From here the buffer closes the descriptor on each early return.
    auto buffer = std::make_unique<FdInputBuffer>(fd, true);
    struct stat opened {};
    if (::fstat(fd, &opened) != 0) return cannot_read(errno);
    if (auto problem = not_a_capture(path, opened.st_mode)) return bad_input(*problem);
    return buffer;
}

// ---- interrupts -----------------------------------------------------------------------------

namespace {

constexpr int WATCHED[] = {SIGINT, SIGTERM, SIGHUP};

// Shared with the signal handler: only a lock-free atomic and a pipe's write end.
std::atomic<int> caught_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);
int wake_pipe[2] = {-1, -1};
struct sigaction previous[std::size(WATCHED)];

extern "C" void on_watched_signal(int signal) {
    // The handler can land between a failed call and its errno check in the interrupted code, so
    // errno must come out unchanged.
    const int saved_errno = errno;
    int none = 0;
    if (!caught_signal.compare_exchange_strong(none, signal)) {
        // The second one: the user means it.
        ::signal(signal, SIG_DFL);
        ::raise(signal);
    }
    const char byte = 's';
    [[maybe_unused]] const ssize_t n = ::write(wake_pipe[1], &byte, 1);
    errno = saved_errno;
}

}  // namespace

InterruptWatch::InterruptWatch(std::function<void(int)> on_signal) : on_signal_(std::move(on_signal)) {
    if (::pipe2(wake_pipe, O_CLOEXEC) != 0) return;  // no descriptors left: the signals act as usual
    // Reset before the handlers go in; a value left by an earlier watch would make the first
    // signal count as the second.
    caught_signal = 0;
    struct sigaction action {};
    action.sa_handler = on_watched_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // The pipe already exists, so a signal arriving before the watcher starts leaves its byte
    // waiting there.
    for (std::size_t i = 0; i < std::size(WATCHED); ++i) ::sigaction(WATCHED[i], &action, &previous[i]);
    watcher_ = std::thread([this] { watch(); });
}

InterruptWatch::~InterruptWatch() {
    if (!watcher_.joinable()) return;
    // Handlers go back before the pipe closes, so later signals don't write to it. The stop byte
    // queues behind a signal's byte, so a caught signal is still told, and `join` waits for its
    // callback.
    for (std::size_t i = 0; i < std::size(WATCHED); ++i) ::sigaction(WATCHED[i], &previous[i], nullptr);
    const char stop = 'q';
    [[maybe_unused]] const ssize_t n = ::write(wake_pipe[1], &stop, 1);
    watcher_.join();
    ::close(wake_pipe[0]);
    ::close(wake_pipe[1]);
    wake_pipe[0] = wake_pipe[1] = -1;
}

int InterruptWatch::signal() const { return caught_signal.load(); }

void InterruptWatch::watch() {
    bool told = false;
    for (;;) {
        char byte = 0;
        const ssize_t n = ::read(wake_pipe[0], &byte, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || byte == 'q') return;
        if (!told) {
            told = true;
            on_signal_(caught_signal.load());
        }
    }
}

}  // namespace orven
