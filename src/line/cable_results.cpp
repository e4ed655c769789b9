// Plain words for the cable's results.

#include "line/cable_results.h"

#include <cerrno>

namespace orven {

const char* connect_kind_words(ConnectResult::Kind kind) {
    switch (kind) {
        case ConnectResult::Kind::ok: return "connected";
        case ConnectResult::Kind::no_such_port: return "no such port";
        case ConnectResult::Kind::permission_denied: return "permission denied";
        case ConnectResult::Kind::busy: return "busy";
        case ConnectResult::Kind::not_a_serial_port: return "not a serial port";
        case ConnectResult::Kind::other: break;
    }
    return "could not be opened";
}

std::string describe(const ConnectResult& result) {
    std::string text = connect_kind_words(result.kind);
    if (!result.os_text.empty()) text += " (" + result.os_text + ")";
    return text;
}

ConnectResult::Kind connect_kind_of_errno(int error_number) {
    switch (error_number) {
        case ENOENT:
        case ENODEV:
        case ENXIO:
        case ENOTDIR:
            return ConnectResult::Kind::no_such_port;
        case EACCES:
        case EPERM:
            return ConnectResult::Kind::permission_denied;
        case EBUSY:
            return ConnectResult::Kind::busy;
        case ENOTTY:
        case EINVAL:
            return ConnectResult::Kind::not_a_serial_port;
        default:
            break;
    }
    return ConnectResult::Kind::other;
}

}  // namespace orven
