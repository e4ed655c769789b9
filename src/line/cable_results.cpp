// Plain words for the cable's results.

#include "line/cable_results.h"

#include <cerrno>

#include "base/words.h"

namespace orven {

const char* connect_error_words(ConnectError error) {
    switch (error) {
        case ConnectError::no_such_port: return WORDS("no such port");
        case ConnectError::permission_denied: return WORDS("permission denied");
        case ConnectError::busy: return WORDS("busy");
        case ConnectError::not_a_serial_port: return WORDS("not a serial port");
        case ConnectError::other: break;
    }
    return WORDS("could not be opened");
}

// The brackets are left out when the failure has no words, so busy without words gives just
// "busy".
std::string describe(const ConnectResult& result) {
    if (result) return "connected";
    std::string text = connect_error_words(result.kind());
    if (!result.words().empty()) text += " (" + result.words() + ")";
    return text;
}

namespace {

// Every form a reason comes in, the more particular before the more general ("{}" stands for a
// port name, a count or the system's words). The serial port's (serial_port_linux.cpp,
// serial_port_win.cpp) are written as it throws them.
constexpr const char* REASON_FORMS[] = {
    reasons::NO_PORT_OPEN,
    reasons::PORT_CLOSED,
    reasons::CABLE_LOST,
    reasons::UNPLUGGED,
    reasons::STALLED,
    reasons::WRITE_FAILED,
    reasons::CLOSING,
    reasons::NOT_RUNNING,
    reasons::NO_PORT_NAME,
    WORDS("cannot open {}: {}"),
    reasons::CANNOT_OPEN,
    WORDS("port {} is already open"),
    WORDS("port {} is busy"),
    WORDS("port not open"),
    WORDS("{} is not a serial port: {}"),
    WORDS("{} is not a serial port"),
    WORDS("cannot lock {}: {}"),
    WORDS("cannot get exclusive access to {}: {}"),
    WORDS("cannot configure {}: {}"),
    WORDS("cannot read the settings of {}: {}"),
    WORDS("cannot set {} baud on {}: {}"),
    WORDS("bad baud rate {}"),
    WORDS("{} refused {} baud (driver set {})"),
    WORDS("{} refused {} baud: {}"),
    WORDS("{} cannot send 8 data bits without parity and with two stop bits"),
    // TRANSLATORS: bytes still to send, the frame's bytes, the port.
    WORDS("{} of {} bytes were not taken by {} in time"),
    WORDS("{} did not send its last bytes in time"),
    // TRANSLATORS: the port, then the bytes still in its queue.
    WORDS("{} did not send its last {} bytes in time"),
    WORDS("waiting for output on {} failed: {}"),
    WORDS("write to {} failed: {}"),
};

}  // namespace

std::string reason_words(std::string_view reason) { return tr_made(reason, REASON_FORMS); }

// Codes that are not listed, 0 included, become other. EINVAL counts as not a serial port,
// together with ENOTTY, so it should be passed only for failures of opening a port.
ConnectError connect_error_of_errno(int error_number) {
    switch (error_number) {
        case ENOENT:
        case ENODEV:
        case ENXIO:
        case ENOTDIR:
            return ConnectError::no_such_port;
        case EACCES:
        case EPERM:
            return ConnectError::permission_denied;
        case EBUSY:
            return ConnectError::busy;
        case ENOTTY:
        case EINVAL:
            return ConnectError::not_a_serial_port;
        default:
            break;
    }
    return ConnectError::other;
}

}  // namespace orven
