#include "cli/platform.h"

// The kernel's termios2 (any rate, read back exactly); <termios.h> is not included, as the two
// declare the same names differently.
#include <asm/termbits.h>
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
        if (status == 128 + signal) {
            ::signal(signal, SIG_DFL);
            ::raise(signal);
        }
    }
}

bool is_terminal(int fd) { return ::isatty(fd) == 1; }

int terminal_columns(int fd, int fallback) {
    winsize size{};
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

int FdOutputBuffer::write_text(std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? errno : EIO;
        done += static_cast<std::size_t>(n);
    }
    text.clear();
    return 0;
}

FdInputBuffer::~FdInputBuffer() {
    if (owned_) ::close(fd_);
}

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
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return cannot_read(errno);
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
    caught_signal = 0;
    struct sigaction action {};
    action.sa_handler = on_watched_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(WATCHED); ++i) ::sigaction(WATCHED[i], &action, &previous[i]);
    watcher_ = std::thread([this] { watch(); });
}

InterruptWatch::~InterruptWatch() {
    if (!watcher_.joinable()) return;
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

// ---- the virtual cable ---------------------------------------------------------------------

namespace {

LineSetting setting_of(const termios2& tio) {
    LineSetting s;
    s.baud = tio.c_ospeed;
    switch (tio.c_cflag & CSIZE) {
        case CS5: s.data_bits = 5; break;
        case CS6: s.data_bits = 6; break;
        case CS7: s.data_bits = 7; break;
        default: s.data_bits = 8; break;
    }
    if (!(tio.c_cflag & PARENB)) {
        s.parity = 'N';
    } else if (tio.c_cflag & CMSPAR) {
        s.parity = (tio.c_cflag & PARODD) ? 'M' : 'S';
    } else {
        s.parity = (tio.c_cflag & PARODD) ? 'O' : 'E';
    }
    s.stop_bits = (tio.c_cflag & CSTOPB) ? 2 : 1;
    // What would change the bytes on their way, or hold them back.
    if (tio.c_oflag & OPOST) s.not_raw.push_back("output processing");
    if (tio.c_lflag & ICANON) s.not_raw.push_back("canonical input");
    if (tio.c_lflag & ECHO) s.not_raw.push_back("echo");
    if (tio.c_lflag & ISIG) s.not_raw.push_back("signals");
    if (tio.c_iflag & (IXON | IXOFF)) s.not_raw.push_back("software flow control");
    return s;
}

class PtyCable final : public VirtualCable {
public:
    // A failure says which step the system refused.
    static CompanionResult<std::unique_ptr<VirtualCable>> open() {
        auto cable = std::unique_ptr<PtyCable>(new PtyCable());
        if (const std::string problem = cable->set_up(); !problem.empty()) {
            return run_failed("cannot open a virtual cable: " + problem);
        }
        return std::unique_ptr<VirtualCable>(std::move(cable));
    }
    ~PtyCable() override { close_all(); }

    const std::string& device() const override { return device_; }

    bool wait(Arrival& arrival, std::chrono::milliseconds timeout) override {
        arrival.bytes.clear();
        pollfd fds[2] = {{stop_pipe_[0], POLLIN, 0}, {master_, POLLIN, 0}};
        // After a hang-up only the stop pipe is watched until the timeout, so a line without a
        // sender does not spin.
        const int n = ::poll(fds, hung_up_ ? 1 : 2, static_cast<int>(timeout.count()));
        hung_up_ = false;
        if (n < 0) return errno == EINTR || !stopped();
        if (fds[0].revents & POLLIN) return false;
        if (n == 0) return true;
        if (fds[1].revents & POLLIN) {
            // The settings first: they are the ones these bytes were sent with, or newer.
            termios2 tio{};
            if (::ioctl(master_, TCGETS2, &tio) == 0) arrival.setting = setting_of(tio);
            constexpr std::size_t MOST = 65536;
            arrival.bytes.resize(MOST);
            std::size_t got = 0;
            while (got < MOST) {
                const ssize_t r = ::read(master_, arrival.bytes.data() + got, MOST - got);
                if (r > 0) {
                    got += static_cast<std::size_t>(r);
                    continue;
                }
                if (r < 0 && errno == EINTR) continue;
                if (r < 0 && errno == EIO) hung_up_ = true;
                break;  // EAGAIN: all there is for now
            }
            arrival.bytes.resize(got);
        } else if (fds[1].revents & (POLLHUP | POLLERR)) {
            hung_up_ = true;
        }
        return true;
    }

    void stop() override {
        const char byte = 'q';
        [[maybe_unused]] const ssize_t n = ::write(stop_pipe_[1], &byte, 1);
    }

private:
    PtyCable() = default;

    // Empty when the cable is ready, else what failed and why.
    std::string set_up() {
        const auto failed = [](std::string_view what, int error) {
            return std::string(what) + ": " + system_text(error);
        };
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0) return failed("posix_openpt", errno);
        char name[256] = {};
        if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0 || ::ptsname_r(master_, name, sizeof name) != 0) {
            return failed("pseudo-terminal", errno);
        }
        device_ = name;
        // Held open for the whole run: without it the line hangs up whenever the sender closes
        // the device, and its settings are forgotten.
        slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (slave_ < 0 || ::pipe2(stop_pipe_, O_CLOEXEC | O_NONBLOCK) != 0 ||
            ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK) != 0) {
            const int error = errno;
            return failed(quote_arg(device_), error);
        }
        return {};
    }

    bool stopped() const {
        pollfd fd{stop_pipe_[0], POLLIN, 0};
        return ::poll(&fd, 1, 0) > 0;
    }

    void close_all() {
        for (int* fd : {&master_, &slave_, &stop_pipe_[0], &stop_pipe_[1]}) {
            if (*fd >= 0) ::close(*fd);
            *fd = -1;
        }
    }

    int master_ = -1;
    int slave_ = -1;
    int stop_pipe_[2] = {-1, -1};
    bool hung_up_ = false;
    std::string device_;
};

}  // namespace

CompanionResult<std::unique_ptr<VirtualCable>> open_virtual_cable() { return PtyCable::open(); }

}  // namespace orven
