#pragma once
// What the cable tells its users: how a connect ended, how a waiting send ended, and the report
// of each frame the transmitter put on the line (or could not).

#include <chrono>
#include <string>

#include "base/result.h"
#include "protocol/dmx.h"

namespace orven {

// Why Cable::connect failed: the causes a user can act on. The failure's words are the
// system's own ("cannot open /dev/ttyUSB0: Permission denied").
enum class ConnectError {
    no_such_port,       // nothing by that name (unplugged since the scan, mistyped, empty)
    permission_denied,  // the user may not open it
    busy,               // another program holds it
    not_a_serial_port,  // the device exists but is no serial port
    other,              // anything else; the words say what
};
using ConnectResult = Result<void, ConnectError>;

// The cause in plain words: "no such port", "permission denied", "busy", "not a serial port",
// "could not be opened".
// (English, marked for the catalog: the window shows it through tr.)
const char* connect_error_words(ConnectError error);
// One line for logs and the companion: "connected", or the cause and then the system's words,
// e.g. "permission denied (cannot open /dev/ttyUSB0: Permission denied)".
std::string describe(const ConnectResult& result);
// Sorts an open failure by its errno (the SerialPort contract): ENOENT/ENODEV/ENXIO/ENOTDIR,
// EACCES/EPERM, EBUSY, ENOTTY/EINVAL, else other.
ConnectError connect_error_of_errno(int error_number);

// Why a waiting send (Cable::set_cmd_data_wait) did not put its frame on the wire. (A frame
// replaced by a newer one before it went counts as sent.) The words say why in plain words.
enum class SendError {
    not_connected,  // no port was open: the frame was not kept
    line_failed,    // the write failed or timed out, or the cable was unplugged; the port is closed
    disconnected,   // the port was closed (disconnect, connect, scan) before the frame went out
    exiting,        // the transmitter stopped
};
using SendResult = Result<void, SendError>;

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
    std::string serial; // the cable's USB serial number as the port list told it; empty when unknown
    std::chrono::system_clock::time_point wall_time;    // for display
    std::chrono::steady_clock::time_point steady_time;  // for intervals
    std::string reason;  // failed, dropped: why, in plain words
};

}  // namespace orven
