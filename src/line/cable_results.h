#pragma once
// What the cable tells its users: how a connect ended, how a waiting send ended, and the report
// of each frame the transmitter put on the line (or could not).

#include <chrono>
#include <string>

#include "protocol/dmx.h"

namespace orven {

// How Cable::connect ended. The kind sorts the causes a user can act on; os_text is the
// system's own words (empty on success).
struct [[nodiscard]] ConnectResult {
    enum class Kind {
        ok,
        no_such_port,       // nothing by that name (unplugged since the scan, mistyped, empty)
        permission_denied,  // the user may not open it
        busy,               // another program holds it
        not_a_serial_port,  // the device exists but is no serial port
        other,              // anything else; os_text says what
    };
    Kind kind = Kind::ok;
    std::string os_text;

    bool ok() const { return kind == Kind::ok; }
    explicit operator bool() const { return ok(); }
};

// The cause in plain words: "no such port", "permission denied", "busy", "not a serial port",
// "could not be opened"; "connected" for ok.
const char* connect_kind_words(ConnectResult::Kind kind);
// One line for logs and the companion: the cause, then the system's words,
// e.g. "permission denied (cannot open /dev/ttyUSB0: Permission denied)".
std::string describe(const ConnectResult& result);
// Sorts an open failure by its errno (the SerialPort contract): ENOENT/ENODEV/ENXIO/ENOTDIR,
// EACCES/EPERM, EBUSY, ENOTTY/EINVAL, else other.
ConnectResult::Kind connect_kind_of_errno(int error_number);

// How a waiting send (Cable::set_cmd_data_wait) ended.
struct [[nodiscard]] SendResult {
    enum class Kind {
        sent,           // on the wire (this frame, or a newer one that replaced it before it went)
        not_connected,  // no port was open: the frame was not kept
        line_failed,    // the write failed or timed out, or the cable was unplugged; the port is closed
        disconnected,   // the port was closed (disconnect, connect, scan) before the frame went out
        exiting,        // the transmitter stopped
    };
    Kind kind = Kind::sent;
    std::string reason;  // empty when sent

    bool ok() const { return kind == Kind::sent; }
    explicit operator bool() const { return ok(); }
};

// One frame's fate on the line, as the cable reports it.
struct SendReport {
    enum class Outcome {
        sent,     // written and drained: it is on the wire
        failed,   // the transmitter tried and the line failed (reason says how); the port is closed
        dropped,  // never tried: no port open when posted, or the port closed (disconnect,
                  // cable lost) while it was pending
    };
    Outcome outcome = Outcome::sent;
    Frame frame{};      // the exact bytes written (or that were to be written)
    std::string port;   // the port's name as connected; empty when none was open
    std::chrono::system_clock::time_point wall_time;    // for display
    std::chrono::steady_clock::time_point steady_time;  // for intervals
    std::string reason;  // failed, dropped: why, in plain words
};

}  // namespace orven
