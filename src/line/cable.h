#pragma once
// The Config Cable: finds and opens its serial port and runs the transmitter thread that turns
// posted frames into DMX transmissions (a break, then the frame at 250000 baud).
//
// Frames go through two single-slot mailboxes (configuration frames and DMX data frames); a
// frame not yet taken by the transmitter is replaced by a newer one. The transmitter sleeps on
// a condition variable: it wakes when a frame is posted, a port opens, or exit is asked.
//
// A frame is only ever sent on the port that was open when it was posted: a frame posted while
// no port is open is not kept, and a pending frame is dropped when the port closes (disconnect,
// a new connect, the cable lost). Every send has a deadline derived from its wire time; a line
// that stops taking data is treated like an unplugged cable.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "line/cable_results.h"
#include "line/device_events.h"
#include "line/port_enum.h"
#include "line/serial_port.h"
#include "protocol/dmx.h"

namespace orven {

class Cable {
public:
    // Line timing of one send: break byte at BREAK_BAUD, pause, frame at DMX_BAUD, pause.
    static constexpr int BREAK_BAUD = 19200;
    static constexpr int DMX_BAUD = 250000;
    static constexpr auto BREAK_PAUSE = std::chrono::milliseconds(1);
    static constexpr auto FRAME_PAUSE = std::chrono::milliseconds(5);

    // The cable was lost while connected: a write failed or timed out, or the device was
    // removed. The port is closed and waiting producers are released by then. The argument says
    // what happened in plain words. Called on the transmitter thread (a failed or stuck write)
    // or on the device watcher's thread (a removal).
    using UnplugCallback = std::function<void(const std::string& reason)>;
    // One frame's fate (SendReport). Sent and failed frames are reported on the transmitter
    // thread, a sent one right after its drain and before waiting producers are released;
    // dropped frames on the thread that dropped them (the poster, or whoever closed the port).
    // Must only hand the report over: it runs in the transmitter's time.
    using ReportCallback = std::function<void(const SendReport& report)>;
    // A device came or went. Called on the device watcher's thread, after the cable has dealt
    // with the removal of its own port.
    using DeviceCallback = std::function<void(const DeviceEvent& event)>;

    // `device_events` may be null: no hot-plug (as the null source).
    Cable(std::shared_ptr<PortEnumerator> enumerator, std::unique_ptr<SerialPort> port,
          std::unique_ptr<DeviceEventSource> device_events = nullptr);
    // Asks the transmitter to stop and waits for it (the port is closed when it ends).
    ~Cable();
    Cable(const Cable&) = delete;
    Cable& operator=(const Cable&) = delete;

    // Starts the transmitter thread and the device watcher (once). Set the callbacks first.
    void start();

    // Device names of the ports whose address text contains "ORVEN", in enumeration order.
    std::vector<std::string> scan();
    // Every port's device name.
    std::vector<std::string> scan_all();
    // The full port records behind scan() (filtered) or scan_all().
    std::vector<PortInfo> list_ports(bool all);
    // Result of the last scan.
    std::vector<std::string> ports() const;

    // Opens the port (closing one that is open first, which drops its pending frames). The
    // result says why it failed: no such port (also for an empty name), permission denied,
    // busy, not a serial port, or other, with the system's words. The reports of the frames sent
    // on it carry its USB serial number when the port list tells one (the last scan's list, or
    // the system's when the port is not in it).
    [[nodiscard]] ConnectResult connect(const std::string& port);
    // Closes the port and drops pending frames; closing a port that is not open does nothing.
    void disconnect();
    bool is_connected() const;

    // Stops the device watcher and the transmitter: it ends within one pass; a frame still
    // pending is not sent.
    void exit();
    // Waits for the transmitter thread to end (after exit()).
    void join();

    // Posts a configuration frame and returns at once; a pending frame is replaced. False when
    // no port is open: the frame is not kept (and is reported as dropped).
    [[nodiscard]] bool set_cmd_data(const Frame& data);
    // Posts, then waits until the transmitter has sent this frame (or a newer one that replaced
    // it). Returns at once when no port is open (the frame is not kept); otherwise when the
    // frame is on the wire, the line failed, the port was closed or exit was asked.
    [[nodiscard]] SendResult set_cmd_data_wait(const Frame& data);
    // If the port is open: posts the frame `loops` times, each time waiting until it is sent.
    // Sent when every copy went out; otherwise how the first failing copy ended.
    [[nodiscard]] SendResult set_cmd_data_loop(int loops, const Frame& data);
    // DMX data frame: zero start code, `length` bytes of data, zero up to 513. False (ignored)
    // when length > 512 or data holds fewer than `length` bytes, and when no port is open.
    [[nodiscard]] bool set_dmx_data(std::size_t length, std::span<const std::uint8_t> data);

    void set_unplug_cb(UnplugCallback cb);
    void set_report_cb(ReportCallback cb);
    void set_device_cb(DeviceCallback cb);

    // A device event, as the watcher hands it over: the removal of the open port ends the
    // connection as a failed write does (the unplug callback says so); then the device
    // callback is told. Waits for a send in progress to end (bounded by its deadline).
    void device_event(const DeviceEvent& event);

    // Whether a configuration frame waits in the mailbox (posted, not yet taken for sending).
    bool cmd_pending() const;

private:
    void run();
    // Break + frame with their pauses, each step with its deadline; called with port_mutex_
    // held. A failure is line_failed, with what went wrong in plain words.
    Result<void, SendError> send_frame(const Frame& frame);
    // Every waiting producer is released with this outcome; mutex_ held.
    void fail_waiters_locked(SendError kind, const std::string& reason);
    // Empties both mailboxes; the frames that were pending, as dropped reports. mutex_ held.
    std::vector<SendReport> take_pending_locked(const std::string& reason);
    // Marks the port closed (port_mutex_ and mutex_ held): releases waiters, empties the
    // mailboxes. Returns the dropped frames to report once the locks are released.
    std::vector<SendReport> close_locked(SendError kind, const std::string& reason);
    void deliver(const std::vector<SendReport>& reports);
    SendReport report_of(SendReport::Outcome outcome, const Frame& frame, std::string port, std::string serial,
                         std::string reason) const;
    // The USB serial number of `port` as the port list gives it (the last scan's, else the
    // system's list now); empty when it is not listed or tells none.
    std::string serial_of(const std::string& port);
    // Whether `node` names the open port (as given to connect, or the device it resolves to).
    bool is_open_port_locked(const std::string& node) const;

    std::shared_ptr<PortEnumerator> enumerator_;
    std::unique_ptr<SerialPort> ser_;
    std::unique_ptr<DeviceEventSource> device_events_;

    // Lock order: port_mutex_ before mutex_. The transmitter holds port_mutex_ for the writes
    // and drains of a send, so open/close never overlap a write; producers only take mutex_.
    mutable std::mutex port_mutex_;
    mutable std::mutex mutex_;       // mailboxes, flags, ports, callbacks
    std::condition_variable wake_;   // transmitter: a frame posted, a port opened, exit
    std::condition_variable sent_;   // producers: a frame went out or failed

    bool alive_ = true;
    bool started_ = false;
    bool running_ = false;           // the transmitter thread is in its loop
    bool open_ = false;              // mirrors ser_->is_open() under mutex_
    std::string port_name_;          // as given to connect, while open
    std::string port_device_;        // the device it resolves to (links followed), while open
    std::string port_serial_;        // its USB serial number from the port list, while open
    std::vector<std::string> ports_;
    std::vector<PortInfo> listed_;   // the records behind ports_

    Frame dmx_data_{};
    Frame cmd_data_{};
    bool tx_dmx_ = false;
    bool tx_cmd_ = false;
    std::uint64_t cmd_posted_seq_ = 0;  // sequence number of the newest posted frame
    std::uint64_t cmd_wire_seq_ = 0;    // the newest frame written and drained
    std::uint64_t cmd_sent_seq_ = 0;    // the newest frame done (on the wire and its pause over)
    std::uint64_t cmd_failed_seq_ = 0;  // frames up to here will never be sent (failure, close)
    SendError fail_kind_ = SendError::disconnected;
    std::string fail_reason_;

    UnplugCallback unplug_cb_;
    ReportCallback report_cb_;
    DeviceCallback device_cb_;
    std::thread thread_;
};

}  // namespace orven
