#pragma once
// What the Communicator needs from a view (the window, the companion's console, a test's fake),
// and the command events a view raises.
//
// A command event is a name followed by its arguments. The names exist only as the constants in
// `events` below, each with the shape of its arguments, so a misspelt event does not compile.

#include <array>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.h"
#include "line/cable_results.h"
#include "line/port_enum.h"

namespace orven {

class LineJournal;

using EventArg = std::variant<bool, int, std::string>;
using EventArgs = std::vector<EventArg>;
using EventCallback = std::function<void(const std::string& name, const EventArgs& args)>;

// The arguments an event carries. A target is an int: a tube address 1..512, or ALL_TUBES.
enum class ArgShape {
    none,           // no arguments
    flag,           // bool
    text,           // std::string
    target,         // target
    target_number,  // target, int
    target_text,    // target, std::string
};

struct EventName {
    std::string_view name;
    ArgShape shape;
};

// True when `args` has exactly the types `shape` asks for.
bool args_fit(ArgShape shape, const EventArgs& args);

namespace events {
inline constexpr EventName SCAN{"scan", ArgShape::flag};                            // auto_connect
inline constexpr EventName SCAN_ALL{"scan_all", ArgShape::flag};                    // auto_connect
inline constexpr EventName CONNECT{"connect", ArgShape::text};                      // port name
inline constexpr EventName LIVE_MODE{"live_mode", ArgShape::target};
inline constexpr EventName CONFIG_MODE{"config_mode", ArgShape::target};
inline constexpr EventName TEST_MODE{"test_mode", ArgShape::target};
inline constexpr EventName LED_MODE{"led_mode", ArgShape::target_text};             // LED mode name
inline constexpr EventName TUBE_ADDRESS{"tube_address", ArgShape::target_number};   // new address 1..512
inline constexpr EventName RESTART{"restart", ArgShape::target};
inline constexpr EventName SIGNALIZE_ADDRESS{"signalize_address", ArgShape::target};
inline constexpr EventName SYNC{"sync", ArgShape::target};
inline constexpr EventName SIGNALIZE_FIRMWARE{"signalize_firmware", ArgShape::target};
inline constexpr EventName AUTO_BLACKOUT{"auto_blackout", ArgShape::target_text};   // blackout label
inline constexpr EventName ENTER_BOOTLOADER{"enter_bootloader", ArgShape::target};
inline constexpr EventName START_FW_UPDATE{"start_fw_update", ArgShape::target_text};  // firmware file path
inline constexpr EventName EXIT_BOOTLOADER{"exit_bootloader", ArgShape::target};
// Stops the running firmware transfer before its next chunk (it then ends as cancelled, told
// through fw_update_failed); nothing when no transfer runs.
inline constexpr EventName CANCEL_FW_UPDATE{"cancel_fw_update", ArgShape::none};
// Stops the running sequence (SequenceRequest) before its next frame (it then ends as cancelled);
// nothing when none runs.
inline constexpr EventName CANCEL_SEQUENCE{"cancel_sequence", ArgShape::none};
inline constexpr EventName RESTORE_TUBE_ADDRESS{"restore_tube_address", ArgShape::target};
inline constexpr EventName FACTORY_RESET{"factory_reset", ArgShape::target};
// Whether a Config Cable that appears while nothing is connected is connected by itself (the
// window: "Auto Connect" on and "List all Cable Ports" off), raised once at start and whenever it
// changes. A scan's flag sets it too; while every port is listed nothing connects by itself.
inline constexpr EventName AUTO_CONNECT{"auto_connect", ArgShape::flag};            // on

inline constexpr std::array<EventName, 21> ALL{
    SCAN,    SCAN_ALL,          CONNECT, LIVE_MODE,          CONFIG_MODE,   TEST_MODE,
    LED_MODE, TUBE_ADDRESS,     RESTART, SIGNALIZE_ADDRESS,  SYNC,          SIGNALIZE_FIRMWARE,
    AUTO_BLACKOUT, ENTER_BOOTLOADER, START_FW_UPDATE, EXIT_BOOTLOADER, CANCEL_FW_UPDATE,
    CANCEL_SEQUENCE, RESTORE_TUBE_ADDRESS, FACTORY_RESET, AUTO_CONNECT};
}  // namespace events

// How far a firmware transfer has got, counted from the frames on the wire.
struct FirmwareSent {
    std::size_t size = 0;         // bytes in the image
    std::size_t chunks = 0;       // chunks the image makes (64 bytes each, the last one shorter)
    std::size_t chunks_sent = 0;  // data chunks on the wire so far
    std::size_t bytes_sent = 0;   // the data bytes they carried
    // Once the transfer has completed: the SHA-256 of the data sent, as 64 lower-case hex digits.
    // Empty before.
    std::string sha256;
};

// One frame of a sequence (a rig's plan), and the pause after it is on the wire.
struct SequenceFrame {
    Frame frame{};
    std::chrono::milliseconds pause_after{0};
};

// How a sequence ended.
struct SequenceEnd {
    enum class How {
        completed,  // every frame is on the wire
        cancelled,  // cancel_sequence stopped it between two frames
        failed,     // the line failed or no port was open: `words` say why
        exiting,    // the tool is closing
    };
    How how = How::completed;
    std::size_t sent = 0;  // frames on the wire, from the first: every prefix is what the line got
    std::string words;     // failed: why the next frame did not go out
};

// A procedure of many frames that a view asks the Communicator to send as one: a rig's plan, a
// bench tube's set-address, settings and Signalize Address. A plan does not fit a command event
// (its frames are built by the app layer, each with its pause), so it has this typed path beside
// the events. The Communicator sends the frames in order on a worker thread of its own, each once
// the one before is on the wire and its pause is over, recorded in the journal under `job`.
// `sent` and `ended` are told on the GUI thread (View::post_to_gui), in order: `sent(i)` once
// frame i is on the wire, then `ended` once, last.
struct SequenceRequest {
    std::string job;  // the journal's name for the run ("rig apply", "rig address"); may be empty
    std::vector<SequenceFrame> frames;
    std::function<void(std::size_t index)> sent;
    std::function<void(const SequenceEnd& end)> ended;
};

// Why a sequence was not started; nothing was sent. The words are for the user.
enum class SequenceRefusal {
    busy,           // another procedure (a firmware transfer, a sequence) is running
    not_connected,  // no Config Cable is connected
    exiting,        // the tool is closing
};
// Asked on the GUI thread; answers at once (the frames go out afterwards).
using SequenceCallback = std::function<Result<void, SequenceRefusal>(SequenceRequest request)>;

// Everything runs on the GUI thread except where a comment says otherwise.
class View {
public:
    virtual ~View() = default;

    // Stores the callback that receives command events.
    virtual void set_event_cb(EventCallback cb) = 0;
    // Stores the callback that starts a sequence (SequenceRequest). A view that sends none
    // passes it over.
    virtual void set_sequence_cb(SequenceCallback cb) { static_cast<void>(cb); }
    // The journal the frames are recorded in (told once, at start, when there is one): a view
    // that reads the journal back flushes it first (LineJournal::flush), so it finds every frame
    // it has seen reported.
    virtual void set_journal(std::shared_ptr<LineJournal> journal) { static_cast<void>(journal); }
    // Runs the GUI until the user quits (may raise a scan first); returns afterwards.
    virtual void start() = 0;

    virtual void cable_scan_start() = 0;
    virtual void cable_scan_stop(const std::vector<std::string>& cables) = 0;
    virtual void cable_connected() = 0;
    virtual void cable_disconnected() = 0;
    // A connect succeeded on `port` (the name given to connect). A view that shows or remembers
    // the port overrides this; the default shows the state alone (cable_connected).
    virtual void cable_connected_to(const std::string& port) {
        static_cast<void>(port);
        cable_connected();
    }
    // The port a scan with auto-connect should prefer when it lists it (the cable connected last);
    // empty for none, and then the first port found is connected.
    virtual std::string preferred_port() { return {}; }

    // Modal; (r, g, b) each 0..255, or (-1, -1, -1) when cancelled.
    virtual std::array<int, 3> show_color_dialog_rgb() = 0;
    // Modal; white level 0..255.
    virtual int show_color_dialog_w() = 0;
    // Modal; (level, balance) each 0..255.
    virtual std::array<int, 2> show_color_dialog_tw() = 0;

    virtual void show_fw_update_dlg() = 0;
    // Progress 0..100. Called from the firmware worker thread.
    virtual void set_fw_update_progress(double value) = 0;
    // The firmware transfer ended early (failed or cancelled); `reason` says what happened and
    // what went out. Called from the firmware worker thread.
    virtual void fw_update_failed(const std::string& reason) = 0;
    // The size frame, and then each chunk, is on the wire: the counts so far. Called from the
    // firmware worker thread, before the progress value of the same chunk. A view that shows
    // bytes and chunks overrides it.
    virtual void fw_update_sent(const FirmwareSent& sent) { static_cast<void>(sent); }
    // The transfer completed (after progress 100): every chunk is on the wire, and `sent.sha256`
    // is the digest of what was sent. Called from the firmware worker thread.
    virtual void fw_update_completed(const FirmwareSent& sent) { static_cast<void>(sent); }
    // The cable was lost while connected: a write failed, the line stopped taking data ("the
    // line stopped taking data: ..."), or the device was unplugged. The port is closed; the
    // view shows not connected. Called from the transmitter thread or the device watcher's.
    virtual void cable_lost(const std::string& reason) = 0;

    // A connect failed: `result` says why (no such port, permission denied, busy, not a serial
    // port, other) with the system's words. The connection state is unchanged (not connected).
    virtual void cable_connect_failed(const std::string& port, const ConnectResult& result) = 0;

    // What went out, for the status bar, the line monitor and the companion's --verbose: one
    // report per frame, in the order the line saw them.
    //   sent     on the wire: report.frame holds the exact bytes written, report.wall_time and
    //            steady_time when its drain completed, report.port where;
    //   failed   the line failed while sending it (reason); cable_lost follows;
    //   dropped  never sent (reason): posted while no port was open, or still pending when the
    //            port closed (disconnect, scan, cable lost).
    // Called on the transmitter thread (sent, failed) or on the thread that dropped the frame
    // (the GUI thread for a disconnect or scan, the device watcher's for an unplug). It runs in
    // the transmitter's time: hand the report over (CallAfter, a bounded queue) and return; never
    // block, never call back into the Communicator.
    virtual void line_report(const SendReport& report) = 0;

    // The journal of the line cannot be written (journal.h): `words` name the file and give the
    // system's reason. Told once a run, on the GUI thread; the frames still go out. A view that
    // does not show it passes it over.
    virtual void journal_failed(const std::string& words) { static_cast<void>(words); }

    // The system's serial ports changed (a device was plugged in or removed): the ports a scan
    // of the last kind (Config Cables only, or every port) finds now, with their descriptions.
    // The connection is unchanged unless cable_connected or cable_lost say otherwise.
    virtual void cables_changed(const std::vector<PortInfo>& cables) = 0;

    // Runs `task` on the GUI thread after the handler in progress, in the order posted (the
    // window: CallAfter). Callable from any thread. Tasks posted after the GUI has ended may be
    // dropped.
    virtual void post_to_gui(std::function<void()> task) = 0;
};

}  // namespace orven
