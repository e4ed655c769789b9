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

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "line/serial_port.h"

namespace orven {

namespace {

std::string os_text(const std::string& what, int error_number) {
    return what + ": " + std::strerror(error_number);
}

[[noreturn]] void throw_os(const std::string& what, int error_number) {
    throw SerialError(SerialError::Kind::os, os_text(what, error_number), error_number);
}

// A rate read back within this share of the asked one is what the driver could make of it
// (some drivers report the divisor's actual rate); anything further off counts as refused.
constexpr double RATE_TOLERANCE = 0.03;

class PosixSerialPort final : public SerialPort {
public:
    ~PosixSerialPort() override { close(); }

    void open(const std::string& name) override {
        if (name.empty()) throw SerialError(SerialError::Kind::caller, "no port name given");
        if (fd_ >= 0) throw SerialError(SerialError::Kind::caller, "port " + name_ + " is already open");

        // Non-blocking so that a modem line without carrier cannot hold the open; switched to
        // blocking I/O once the line is set up.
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

            int flags = ::fcntl(fd, F_GETFL);
            if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
                throw_os("cannot configure " + name, errno);
            }
        } catch (...) {
            if (excl_) ::ioctl(fd, TIOCNXCL);
            excl_ = false;
            ::close(fd);
            throw;
        }
        fd_ = fd;
        name_ = name;
    }

    void close() noexcept override {
        if (fd_ < 0) return;
        // The exclusive flag belongs to the terminal, not to this descriptor: clear it, or the
        // device stays locked for as long as anyone else holds it open.
        if (excl_) ::ioctl(fd_, TIOCNXCL);
        excl_ = false;
        ::close(fd_);  // also drops the advisory lock
        fd_ = -1;
        name_.clear();
    }

    bool is_open() const override { return fd_ >= 0; }

    void set_baud_rate(int baud) override {
        require_open();
        if (baud <= 0) throw SerialError(SerialError::Kind::caller, "bad baud rate " + std::to_string(baud));
        drain();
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
    }

    void write_all(std::span<const std::uint8_t> data) override {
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
            if (e == EAGAIN || e == EWOULDBLOCK) {
                pollfd p{fd_, POLLOUT, 0};
                int r = ::poll(&p, 1, -1);
                if (r < 0 && errno != EINTR) throw_os("write to " + name_ + " failed", errno);
                if (r > 0 && (p.revents & (POLLERR | POLLNVAL))) throw_os("write to " + name_ + " failed", EIO);
                continue;
            }
            throw_os("write to " + name_ + " failed", e);
        }
    }

    void drain() override {
        require_open();
        // TCSBRK with a non-zero argument is tcdrain(): wait for the output, send no break.
        while (::ioctl(fd_, TCSBRK, 1) != 0) {
            if (errno != EINTR) throw_os("waiting for output on " + name_ + " failed", errno);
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
    bool excl_ = false;
    std::string name_;
};

}  // namespace

std::unique_ptr<SerialPort> make_serial_port() { return std::make_unique<PosixSerialPort>(); }

}  // namespace orven
