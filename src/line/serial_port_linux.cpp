// The serial port on Linux: termios2 with BOTHER, so that any rate (250000 for DMX, 19200 for
// the break byte) can be set and read back.
//
// <asm/termbits.h> and <termios.h> declare the same names differently; only the kernel's
// header is used here.

#include <asm/termbits.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "line/deadline_call_linux.h"
#include "line/serial_port.h"

namespace orven {

namespace {

std::string os_text(const std::string& what, int error_number) {
    return what + ": " + std::strerror(error_number);
}

[[noreturn]] void throw_os(const std::string& what, int error_number) {
    throw SerialError(SerialError::Kind::os, os_text(what, error_number), error_number);
}

// Milliseconds until `deadline` for poll(), rounded up so that a poll never ends before it;
// 0 once it has passed.
int poll_ms_until(Deadline deadline) {
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return 0;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return static_cast<int>(std::min<long long>(ms, 60 * 60 * 1000));
}

// A rate read back within this share of the asked one is what the driver could make of it
// (some drivers report the divisor's actual rate); anything further off counts as refused.
constexpr double RATE_TOLERANCE = 0.03;

class LinuxSerialPort final : public SerialPort {
public:
    ~LinuxSerialPort() override { close(); }

    void open(const std::string& name) override {
        if (name.empty()) throw SerialError(SerialError::Kind::caller, "no port name given");
        if (fd_ >= 0) throw SerialError(SerialError::Kind::caller, "port " + name_ + " is already open");

        // Non-blocking so that a modem line without carrier cannot hold the open, and so that
        // writes can wait on poll() with a deadline.
        int fd = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) throw_os("cannot open " + name, errno);

        try {
            termios2 tio{};
            if (::ioctl(fd, TCGETS2, &tio) != 0) throw_os(name + " is not a serial port", errno);

            // Exclusive access: TIOCEXCL keeps other openers out (except privileged ones), the
            // advisory lock also tells a second copy of this tool run with privileges.
            if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
                int e = errno;
                if (e == EWOULDBLOCK) throw SerialError(SerialError::Kind::os, "port " + name + " is busy", EBUSY);
                throw_os("cannot lock " + name, e);
            }
            if (::ioctl(fd, TIOCEXCL) != 0) throw_os("cannot get exclusive access to " + name, errno);
            excl_ = true;

            // Raw: no input translation or flow control, no output processing, no echo, no
            // line editing or signals.
            tio.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                                  IXON | IXOFF | IXANY | INPCK | IUCLC | IMAXBEL);
            tio.c_oflag &= ~static_cast<tcflag_t>(OPOST);
            tio.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN);
            // 8 data bits, no parity, two stop bits, no modem control, receiver on.
            tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CRTSCTS);
            tio.c_cflag |= CS8 | CSTOPB | CLOCAL | CREAD;
            // Nothing is read; a read would return at once.
            tio.c_cc[VMIN] = 0;
            tio.c_cc[VTIME] = 0;
            set_rate_bits(tio, DEFAULT_RATE);
            if (::ioctl(fd, TCSETS2, &tio) != 0) throw_os("cannot configure " + name, errno);
        } catch (...) {
            if (excl_) ::ioctl(fd, TIOCNXCL);
            excl_ = false;
            ::close(fd);
            throw;
        }
        fd_ = fd;
        name_ = name;
        rate_ = static_cast<int>(DEFAULT_RATE);
    }

    void close() noexcept override {
        if (fd_ < 0) return;
        // Output the driver still holds is dropped: it would otherwise hold the close until it
        // has left (up to its closing wait, 30 s by default) on a line that has stopped. Only
        // then: on a pseudo-terminal a flush would also take back what the other side has not
        // read yet, though it is already "on the wire".
        int queued = 0;
        if (::ioctl(fd_, TIOCOUTQ, &queued) == 0 && queued > 0) ::ioctl(fd_, TCFLSH, TCOFLUSH);
        // The exclusive flag belongs to the terminal, not to this descriptor: clear it, or the
        // device stays locked for as long as anyone else holds it open.
        if (excl_) ::ioctl(fd_, TIOCNXCL);
        excl_ = false;
        ::close(fd_);  // also drops the advisory lock
        fd_ = -1;
        name_.clear();
    }

    bool is_open() const override { return fd_ >= 0; }

    void set_baud_rate(int baud, Deadline deadline) override {
        require_open();
        if (baud <= 0) throw SerialError(SerialError::Kind::caller, "bad baud rate " + std::to_string(baud));
        drain(deadline);
        termios2 tio{};
        if (::ioctl(fd_, TCGETS2, &tio) != 0) throw_os("cannot read the settings of " + name_, errno);
        set_rate_bits(tio, static_cast<unsigned>(baud));
        if (::ioctl(fd_, TCSETS2, &tio) != 0) throw_os("cannot set " + std::to_string(baud) + " baud on " + name_, errno);
        termios2 back{};
        if (::ioctl(fd_, TCGETS2, &back) != 0) throw_os("cannot read the settings of " + name_, errno);
        double off = std::abs(static_cast<double>(back.c_ospeed) - baud) / baud;
        if (off > RATE_TOLERANCE) {
            throw SerialError(SerialError::Kind::unsupported,
                              name_ + " refused " + std::to_string(baud) + " baud (driver set " +
                                  std::to_string(back.c_ospeed) + ")");
        }
        rate_ = baud;
    }

    void write_all(std::span<const std::uint8_t> data, Deadline deadline) override {
        require_open();
        std::size_t done = 0;
        while (done < data.size()) {
            ssize_t n = ::write(fd_, data.data() + done, data.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            int e = n < 0 ? errno : EAGAIN;
            if (e == EINTR) continue;
            if (e != EAGAIN && e != EWOULDBLOCK) throw_os("write to " + name_ + " failed", e);
            // The line takes no more for now: wait until it does, or the deadline.
            for (;;) {
                pollfd p{fd_, POLLOUT, 0};
                const int r = ::poll(&p, 1, poll_ms_until(deadline));
                if (r < 0) {
                    if (errno == EINTR) continue;
                    throw_os("write to " + name_ + " failed", errno);
                }
                if (r > 0) {
                    // Hung up (unplugged, the far side of a pseudo-terminal closed) or broken.
                    if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) throw_os("write to " + name_ + " failed", EIO);
                    break;
                }
                if (std::chrono::steady_clock::now() >= deadline) {
                    throw SerialError(SerialError::Kind::timeout,
                                      std::to_string(data.size() - done) + " of " + std::to_string(data.size()) +
                                          " bytes were not taken by " + name_ + " in time");
                }
            }
        }
    }

    void drain(Deadline deadline) override {
        require_open();
        // The driver's output queue first, watched with a deadline: TCSBRK (tcdrain) itself has
        // no timeout.
        for (;;) {
            int queued = 0;
            if (::ioctl(fd_, TIOCOUTQ, &queued) != 0) throw_os("waiting for output on " + name_ + " failed", errno);
            if (queued <= 0) break;
            const auto now = std::chrono::steady_clock::now();
            if (now >= deadline) {
                throw SerialError(SerialError::Kind::timeout,
                                  name_ + " did not send its last " + std::to_string(queued) + " bytes in time");
            }
            // About the time the queued bytes take on the wire, at least a fraction of a
            // millisecond, never past the deadline.
            const auto nap = std::clamp<std::chrono::steady_clock::duration>(
                wire_time(static_cast<std::size_t>(queued), rate_), std::chrono::microseconds(200),
                std::chrono::milliseconds(20));
            std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(nap, deadline - now));
        }
        // Then what the hardware still holds (a few bytes of its FIFO): TCSBRK with a non-zero
        // argument is tcdrain(), which waits for them and sends no break. It has no timeout of
        // its own, and a stuck adapter would hold it (and the cable's port lock) for ever: it is
        // cut short at the deadline.
        if (call_with_deadline([this] { return ::ioctl(fd_, TCSBRK, 1); }, deadline) != 0) {
            if (errno == ETIMEDOUT) {
                throw SerialError(SerialError::Kind::timeout, name_ + " did not send its last bytes in time");
            }
            throw_os("waiting for output on " + name_ + " failed", errno);
        }
    }

private:
    // The line's rate from opening until the first send sets its own.
    static constexpr unsigned DEFAULT_RATE = 250000;

    static void set_rate_bits(termios2& tio, unsigned baud) {
        tio.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
        tio.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
        tio.c_ispeed = baud;
        tio.c_ospeed = baud;
    }

    void require_open() const {
        if (fd_ < 0) throw SerialError(SerialError::Kind::caller, "port not open");
    }

    int fd_ = -1;
    int rate_ = static_cast<int>(DEFAULT_RATE);  // the line's rate now
    bool excl_ = false;
    std::string name_;
};

}  // namespace

std::unique_ptr<SerialPort> make_serial_port() { return std::make_unique<LinuxSerialPort>(); }

}  // namespace orven
