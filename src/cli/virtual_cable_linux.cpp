// The monitor's virtual cable on Linux: a pseudo-terminal whose device end a sender opens as its
// serial port. The line settings the sender chose are read through the master end with the
// kernel's termios2 (any rate, read back exactly); <termios.h> is not included, as the two
// declare the same names differently.

#include <asm/termbits.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/system_text.h"
#include "cli/platform.h"
#include "cli/text.h"

namespace orven {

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
        if (const auto ready = cable->set_up(); !ready) {
            return run_failed("cannot open a virtual cable: " + ready.words());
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

    // Opens the pseudo-terminal's two ends and the stop pipe; a failure says which step the
    // system refused, and why.
    Result<void, int> set_up() {
        const auto failed = [](std::string_view what, int error) {
            return fail(error, std::string(what) + ": " + system_text(error));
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
