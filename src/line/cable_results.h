#pragma once
// What the cable tells its users: how a connect ended, how a waiting send ended, and the report
// of each frame the transmitter put on the line (or could not).

#include <chrono>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/words.h"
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

// The cable's reasons (a SendReport's reason, the words of a SendResult or a ConnectResult) are
// English: the journal keeps them and the companion prints them as they are. These are the forms
// the cable puts them in; the serial port's own words (serial_port.h) are listed with them in
// cable_results.cpp.
namespace reasons {
inline constexpr const char* NO_PORT_OPEN = WORDS("no port is open");
inline constexpr const char* PORT_CLOSED = WORDS("the port was closed before it went out");
inline constexpr const char* CABLE_LOST = WORDS("the cable was lost before it went out");
// {} is the device that went away ("/dev/ttyUSB0").
inline constexpr const char* UNPLUGGED = WORDS("the cable was unplugged ({} was removed)");
// {} is the serial port's words about it.
inline constexpr const char* STALLED = WORDS("the line stopped taking data: {}");
inline constexpr const char* WRITE_FAILED = WORDS("write failed");
inline constexpr const char* CLOSING = WORDS("the tool is closing");
inline constexpr const char* NOT_RUNNING = WORDS("the transmitter is not running");
inline constexpr const char* NO_PORT_NAME = WORDS("no port name given");
inline constexpr const char* CANNOT_OPEN = WORDS("cannot open {}");
}  // namespace reasons

// A reason of the cable or its serial port, as reasons:: and the serial port make them, in the
// program's language (base/words.h): for the window, which shows it. The system's own words in
// it ("Permission denied") stay as the system gave them.
std::string reason_words(std::string_view reason);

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
