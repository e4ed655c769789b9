/*
 * Gives the code under test a real terminal device and collects what it writes, stamped with
 * arrival times. A reader thread polls the master and appends to bytes_ and times_ under mutex_;
 * the wait functions sleep on arrived_ and return the bytes, whole or cut into fixed-size sends.
 * Other threads steer the reader through a pipe: 'c' makes it close the master, and another byte
 * ends it. While the reader runs, it alone closes the master, so it can poll and read without
 * holding the lock.
 */
#include "pty_line.h"

#include <asm/termbits.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace orven::test_support {

namespace {
constexpr std::size_t SEND_SIZE = 1 + FRAME_SIZE;
}

PseudoTerminal::PseudoTerminal(Master master) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
        throw std::runtime_error(std::string("posix_openpt: ") + std::strerror(errno));
    }
    char name[256] = {};
    if (::ptsname_r(master_, name, sizeof name) != 0) {
        throw std::runtime_error(std::string("ptsname_r: ") + std::strerror(errno));
    }
    slave_name_ = name;
    // Held open here so that the master does not report a hang-up whenever the code under test
    // closes its own descriptor.
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) throw std::runtime_error(std::string("open slave: ") + std::strerror(errno));
    // The slave is left in its default (cooked) mode: the code under test must make it raw
    // itself, which the tests check.
    if (::pipe2(stop_pipe_, O_CLOEXEC) != 0) {
        throw std::runtime_error(std::string("pipe2: ") + std::strerror(errno));
    }
    last_arrival_ = std::chrono::steady_clock::now();
    if (master == Master::read) thread_ = std::thread([this] { reader(); });
}

// The reader must be joined before the descriptors go, since it polls the master and the pipe.
// Once it is joined, close_master() finds no thread to ask and closes the master itself.
PseudoTerminal::~PseudoTerminal() {
    if (stop_pipe_[1] >= 0) {
        char c = 'x';
        [[maybe_unused]] auto n = ::write(stop_pipe_[1], &c, 1);
    }
    if (thread_.joinable()) thread_.join();
    close_master();
    close_slave();
    for (int& fd : stop_pipe_) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

void PseudoTerminal::reader() {
    std::uint8_t buf[4096];
    for (;;) {
        int master;
        {
            std::lock_guard lock(mutex_);
            master = master_;
        }
        pollfd fds[2] = {{stop_pipe_[0], POLLIN, 0}, {master, POLLIN, 0}};
        int n = ::poll(fds, master >= 0 ? 2 : 1, 20);
        if (n < 0 && errno == EINTR) continue;
        // The pipe is checked before the master, so a close request wins over input still unread,
        // which is then lost.
        if (fds[0].revents & POLLIN) {
            char c = 0;
            [[maybe_unused]] auto got = ::read(stop_pipe_[0], &c, 1);
            if (c != 'c') break;
            // close_master(): closed here, by the only thread that polls the master, so the
            // close takes effect at once (a poll in progress would keep the device alive and
            // delay the hang-up of the slave).
            std::lock_guard lock(mutex_);
            if (master_ >= 0) ::close(master_);
            master_ = -1;
            arrived_.notify_all();
            continue;
        }
        if (master < 0) continue;
        if (fds[1].revents & POLLIN) {
            ssize_t got = ::read(master, buf, sizeof buf);
            if (got > 0) {
                auto now = std::chrono::steady_clock::now();
                std::lock_guard lock(mutex_);
                bytes_.insert(bytes_.end(), buf, buf + got);
                // One time per byte keeps times_ index for index with bytes_; bytes from the same
                // read share a time.
                times_.insert(times_.end(), static_cast<std::size_t>(got), now);
                last_arrival_ = now;
                arrived_.notify_all();
                continue;
            }
        }
        // POLLHUP with no slave open, or POLLNVAL after close_master(): nothing to read now.
        if (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            // A hang-up makes poll() return at once, so without this pause the loop would spin.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    std::lock_guard lock(mutex_);
    reader_done_ = true;
    arrived_.notify_all();
}

// Linux answers this request on the master with the slave's settings, so it shows what the code
// under test set on its own descriptor. Throws once the master is closed.
LineSettings PseudoTerminal::slave_settings() const {
    termios2 tio{};
    if (::ioctl(master_, TCGETS2, &tio) != 0) {
        throw std::runtime_error(std::string("TCGETS2: ") + std::strerror(errno));
    }
    LineSettings s;
    s.ispeed = tio.c_ispeed;
    s.ospeed = tio.c_ospeed;
    // The speed field is a code, not separate flags, so it is masked and compared whole.
    s.custom_rate = (tio.c_cflag & CBAUD) == BOTHER;
    switch (tio.c_cflag & CSIZE) {
        case CS5: s.data_bits = 5; break;
        case CS6: s.data_bits = 6; break;
        case CS7: s.data_bits = 7; break;
        default: s.data_bits = 8; break;
    }
    s.two_stop_bits = (tio.c_cflag & CSTOPB) != 0;
    s.parity = (tio.c_cflag & PARENB) != 0;
    s.hw_flow = (tio.c_cflag & CRTSCTS) != 0;
    s.sw_flow = (tio.c_iflag & (IXON | IXOFF)) != 0;
    s.output_processing = (tio.c_oflag & OPOST) != 0;
    s.echo = (tio.c_lflag & ECHO) != 0;
    s.canonical = (tio.c_lflag & ICANON) != 0;
    s.clocal = (tio.c_cflag & CLOCAL) != 0;
    s.cread = (tio.c_cflag & CREAD) != 0;
    s.c_iflag = tio.c_iflag;
    s.c_oflag = tio.c_oflag;
    s.c_cflag = tio.c_cflag;
    s.c_lflag = tio.c_lflag;
    return s;
}

std::vector<std::uint8_t> PseudoTerminal::wait_bytes(std::size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    arrived_.wait_for(lock, timeout, [&] { return bytes_.size() >= count || reader_done_; });
    return bytes_;
}

std::vector<std::uint8_t> PseudoTerminal::bytes() const {
    std::lock_guard lock(mutex_);
    return bytes_;
}

// Needs mutex_ held, as both lists must match. Send i starts at byte i * SEND_SIZE, so its time is
// that of its first byte.
std::vector<LineSend> PseudoTerminal::split_locked() const {
    std::vector<LineSend> sends = split_sends(bytes_);
    for (std::size_t i = 0; i < sends.size(); ++i) sends[i].arrived = times_[i * SEND_SIZE];
    return sends;
}

std::vector<LineSend> PseudoTerminal::wait_sends(std::size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    arrived_.wait_for(lock, timeout, [&] { return bytes_.size() >= count * SEND_SIZE || reader_done_; });
    return split_locked();
}

std::vector<LineSend> PseudoTerminal::sends_after_quiet(std::chrono::milliseconds quiet,
                                                        std::chrono::milliseconds timeout) {
    // Quiet counts from the call as well as from the last arrival: bytes the sender wrote just
    // before the call may still be waiting for the reader thread, however long ago the previous
    // ones arrived. Bytes still unread on the master are never quiet.
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + timeout;
    std::unique_lock lock(mutex_);
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline || reader_done_) break;
        // With a quiet of 50 ms, a call at 1000 ms whose last arrival was at 200 ms sees quiet no
        // sooner than 1050 ms; a byte at 1030 ms moves that to 1080 ms.
        const auto quiet_since = std::max(last_arrival_, start);
        int unread = 0;
        if (master_ >= 0 && ::ioctl(master_, FIONREAD, &unread) != 0) unread = 0;
        if (now - quiet_since >= quiet && unread == 0) break;
        // The 5 ms floor matters when quiet has passed but bytes are still unread: the end of
        // quiet then lies in the past and the loop would spin. Waiting releases mutex_, which the
        // reader needs to store those bytes.
        arrived_.wait_until(lock, std::min(deadline, std::max(quiet_since + quiet, now + std::chrono::milliseconds(5))));
    }
    return split_locked();
}

void PseudoTerminal::close_master() {
    std::unique_lock lock(mutex_);
    if (master_ < 0) return;
    if (thread_.joinable() && !reader_done_) {
        // Let the reader close it and wait: when this returns, the slave has been hung up.
        char c = 'c';
        [[maybe_unused]] auto n = ::write(stop_pipe_[1], &c, 1);
        // The wait releases mutex_, which the reader takes to close the master. If the reader has
        // ended instead, the close is done below.
        arrived_.wait(lock, [&] { return master_ < 0 || reader_done_; });
        if (master_ < 0) return;
    }
    ::close(master_);
    master_ = -1;
}

void PseudoTerminal::close_slave() {
    if (slave_ >= 0) ::close(slave_);
    slave_ = -1;
}

std::vector<LineSend> split_sends(const std::vector<std::uint8_t>& bytes) {
    std::vector<LineSend> sends;
    // Steps by SEND_SIZE with no search for a frame start, so one extra or missing byte shifts
    // every later send. An incomplete tail is left out: two whole sends and 3 more bytes give two.
    for (std::size_t at = 0; at + SEND_SIZE <= bytes.size(); at += SEND_SIZE) {
        LineSend s;
        s.break_byte = bytes[at];
        std::memcpy(s.frame.data(), bytes.data() + at + 1, FRAME_SIZE);
        sends.push_back(s);
    }
    return sends;
}

}  // namespace orven::test_support
