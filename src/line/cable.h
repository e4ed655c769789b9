#pragma once
// The Config Cable: finds and opens its serial port and runs the transmitter thread that turns
// posted frames into DMX transmissions (a break, then the frame at 250000 baud).
//
// Frames go through two single-slot mailboxes (configuration frames and DMX data frames); a
// frame not yet taken by the transmitter is replaced by a newer one. The transmitter sleeps on
// a condition variable: it wakes when a frame is posted, a port opens, or exit is asked.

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

    // Called on the transmitter thread when a write fails (the cable was unplugged); the port
    // is closed by then. The argument says what happened.
    using UnplugCallback = std::function<void(const std::string& reason)>;

    Cable(std::shared_ptr<PortEnumerator> enumerator, std::unique_ptr<SerialPort> port);
    // Asks the transmitter to stop and waits for it (the port is closed when it ends).
    ~Cable();
    Cable(const Cable&) = delete;
    Cable& operator=(const Cable&) = delete;

    // Starts the transmitter thread (once).
    void start();

    // Device names of the ports whose address text contains "ORVEN", in enumeration order.
    std::vector<std::string> scan();
    // Every port's device name.
    std::vector<std::string> scan_all();
    // The full port records behind scan() (filtered) or scan_all().
    std::vector<PortInfo> list_ports(bool all);
    // Result of the last scan.
    std::vector<std::string> ports() const;

    // Opens the port; false on any failure (no such port, busy, access denied, empty name).
    bool connect(const std::string& port);
    // Closes the port; closing a port that is not open does nothing.
    void disconnect();
    bool is_connected() const;
    // Why the last connect failed (empty after a success), or why the last write failed (set
    // before waiting producers are released).
    std::string last_error() const;

    // Stops the transmitter: it ends within one pass; a frame still pending is not sent.
    void exit();
    // Waits for the transmitter thread to end (after exit()).
    void join();

    // Posts a configuration frame and returns at once; a pending frame is replaced.
    void set_cmd_data(const Frame& data);
    // Posts, then waits until the transmitter has sent this frame (or a newer one that replaced
    // it): true once it is on the wire. False at once if the port is not open (the frame stays
    // pending), and false when the write failed, the port was closed or exit was asked.
    bool set_cmd_data_wait(const Frame& data);
    // If the port is open: posts the frame `loops` times, each time waiting until it is sent.
    // True when every copy went out.
    bool set_cmd_data_loop(int loops, const Frame& data);
    // DMX data frame: zero start code, `length` bytes of data, zero up to 513. Ignored (false)
    // when length > 512 or data holds fewer than `length` bytes.
    bool set_dmx_data(std::size_t length, std::span<const std::uint8_t> data);

    void set_unplug_cb(UnplugCallback cb);

    // Whether a configuration frame waits in the mailbox (posted, not yet taken for sending).
    bool cmd_pending() const;

private:
    void run();
    // Break + frame, with pauses; called with port_mutex_ held. Empty on success, else what
    // went wrong.
    std::string send_frame(const Frame& frame);
    // Every waiting producer gets false (port closed, write failed); mutex_ held.
    void fail_waiters_locked();

    std::shared_ptr<PortEnumerator> enumerator_;
    std::unique_ptr<SerialPort> ser_;

    // Lock order: port_mutex_ before mutex_. The transmitter holds port_mutex_ for a whole send,
    // so open/close never overlap a write; producers only ever take mutex_.
    mutable std::mutex port_mutex_;
    mutable std::mutex mutex_;       // mailboxes, flags, ports, callback
    std::condition_variable wake_;   // transmitter: a frame posted, a port opened, exit
    std::condition_variable sent_;   // producers: a frame went out or failed

    bool alive_ = true;
    bool started_ = false;
    bool running_ = false;           // the transmitter thread is in its loop
    bool open_ = false;              // mirrors ser_->is_open() under mutex_
    std::vector<std::string> ports_;
    std::string last_error_;

    Frame dmx_data_{};
    Frame cmd_data_{};
    bool tx_dmx_ = false;
    bool tx_cmd_ = false;
    std::uint64_t cmd_posted_seq_ = 0;  // sequence number of the newest posted frame
    std::uint64_t cmd_sent_seq_ = 0;    // sequence number of the newest frame on the wire
    std::uint64_t cmd_failed_seq_ = 0;  // frames up to here will never be sent (failure, close)

    UnplugCallback unplug_cb_;
    std::thread thread_;
};

}  // namespace orven
