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

std::string describe(const ConnectResult& result) {
    if (result) return "connected";
    std::string text = connect_error_words(result.kind());
    if (!result.words().empty()) text += " (" + result.words() + ")";
    return text;
}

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
