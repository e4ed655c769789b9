// The Config Cable: port discovery, connect/disconnect, and the transmitter thread.

#include "line/cable.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

namespace orven {

namespace {

using reasons::CABLE_LOST;
using reasons::NO_PORT_OPEN;
using reasons::PORT_CLOSED;

// The device a port name resolves to (symbolic links such as /dev/serial/by-id/... followed);
// the name itself when it cannot be resolved.
std::string device_of(const std::string& name) {
    // The error_code overload does not throw for a path that cannot be resolved, such as a device
    // just removed, so the name is compared as given instead.
    std::error_code ec;
    const auto resolved = std::filesystem::canonical(name, ec);
    return ec ? name : resolved.string();
}

}  // namespace

// The enumerator and the event source may be null, and then port lists stay empty and no plug
// events arrive. The serial port must be given, because connect(), disconnect() and run() use it
// without a check.
Cable::Cable(std::shared_ptr<PortEnumerator> enumerator, std::unique_ptr<SerialPort> port,
             std::unique_ptr<DeviceEventSource> device_events)
    : enumerator_(std::move(enumerator)), ser_(std::move(port)), device_events_(std::move(device_events)) {}

// exit() has to come before join(): the transmitter waits without a timeout, so joining it without
// the wake-up from exit() could block forever.
Cable::~Cable() {
    exit();
    join();
    // The transmitter closes the port when it ends; this covers a cable whose thread never ran.
    std::lock_guard port_lock(port_mutex_);
    if (ser_) ser_->close();
}

void Cable::start() {
    {
        // The lock is held until thread_ is assigned; the new thread needs the same mutex first,
        // so it begins its loop after this block. A second call finds started_ set and returns
        // without a second thread or watcher.
        std::lock_guard lock(mutex_);
        if (started_) return;
        started_ = true;
        running_ = true;
        thread_ = std::thread([this] { run(); });
    }
    if (device_events_) {
        // Whether events will come does not matter here: without them the list changes on scans.
        [[maybe_unused]] const bool watching =
            device_events_->start([this](const DeviceEvent& event) { device_event(event); });
    }
}

// ---- Port discovery ----------------------------------------------------------------------------

std::vector<PortInfo> Cable::list_ports(bool all) {
    // The system is asked before mutex_ is taken, so a slow enumeration does not hold up producers
    // or the transmitter.
    std::vector<PortInfo> list;
    if (enumerator_) {
        try {
            list = enumerator_->list_ports();
        } catch (...) {
            // A failed enumeration counts as "no ports" and still replaces the previous list
            // below.
            list.clear();
        }
    }
    if (!all) {
        std::erase_if(list, [](const PortInfo& p) { return !is_config_cable(p); });
    }
    std::vector<std::string> names;
    names.reserve(list.size());
    for (const PortInfo& p : list) names.push_back(p.name);
    std::lock_guard lock(mutex_);
    // Both members are replaced under one lock: the names for ports(), the full entries for
    // serial_of(). After a filtered scan, listed_ holds Config Cables only.
    ports_ = std::move(names);
    listed_ = list;
    return list;
}

std::vector<std::string> Cable::scan() {
    list_ports(false);
    return ports();
}

std::vector<std::string> Cable::scan_all() {
    list_ports(true);
    return ports();
}

std::vector<std::string> Cable::ports() const {
    std::lock_guard lock(mutex_);
    return ports_;
}

// ---- Connection --------------------------------------------------------------------------------

std::string Cable::serial_of(const std::string& port) {
    // The optional tells "not in this list" from "listed, whatever its serial number". A port that
    // is listed therefore ends the search, and only an unlisted one leads to a fresh enumeration.
    const auto find = [&](const std::vector<PortInfo>& list) -> std::optional<std::string> {
        const std::string device = device_of(port);
        for (const PortInfo& p : list) {
            // Matches by name or by resolved device: a /dev/serial/by-id/ link that resolves to
            // /dev/ttyUSB0 finds the entry listed as /dev/ttyUSB0.
            if (p.name == port || device_of(p.name) == device) return usb_serial_number(p.address);
        }
        return std::nullopt;
    };
    std::vector<PortInfo> listed;
    {
        std::lock_guard lock(mutex_);
        // Searched as a copy, because resolving names goes to the file system and should not
        // happen under mutex_.
        listed = listed_;
    }
    if (const auto serial = find(listed)) return *serial;
    // Named without a scan first (a port given on the command line): the system's list now.
    if (!enumerator_ || port.empty()) return {};
    try {
        return find(enumerator_->list_ports()).value_or(std::string());
    } catch (...) {
        return {};
    }
}

// Replaces whatever connection exists: the old port is closed even when the new name is empty or
// fails to open, and frames still waiting for it are reported as dropped. Holding port_mutex_
// throughout lets a send in progress finish first and keeps the transmitter off the port until the
// outcome is known.
ConnectResult Cable::connect(const std::string& port) {
    std::vector<SendReport> dropped;
    ConnectResult result;  // connected unless told otherwise
    // Before any lock: the lookup may list the system's ports.
    const std::string serial = serial_of(port);
    {
        std::lock_guard port_lock(port_mutex_);
        {
            std::lock_guard lock(mutex_);
            // From here until the new port is open, open_ is false, so producers are refused at
            // once instead of waiting for the open. mutex_ is released before the slow open() for
            // the same reason.
            dropped = close_locked(SendError::disconnected, PORT_CLOSED);
        }
        ser_->close();
        if (port.empty()) {
            result = fail(ConnectError::no_such_port, reasons::NO_PORT_NAME);
        } else {
            try {
                ser_->open(port);
            } catch (const SerialError& e) {
                // The error number is looked at for errors of kind os only; a SerialError of
                // another kind becomes ConnectError::other with its text kept.
                const ConnectError kind = e.kind() == SerialError::Kind::os ? connect_error_of_errno(e.error_number())
                                                                            : ConnectError::other;
                result = fail(kind, e.what());
            } catch (const std::exception& e) {
                result = fail(ConnectError::other, e.what());
            }
        }
        if (result.ok() && !ser_->is_open()) result = fail(ConnectError::other, fill(reasons::CANNOT_OPEN, {port}));
        const std::string device = result.ok() ? device_of(port) : std::string();
        std::lock_guard lock(mutex_);
        open_ = result.ok();
        if (open_) {
            port_name_ = port;
            // Resolved now and stored, because once the cable is pulled a symbolic link may no
            // longer lead anywhere, while the removal event can name the real device node.
            port_device_ = device;
            port_serial_ = serial;
            wake_.notify_all();
        }
    }
    deliver(dropped);
    return result;
}

// May be called when nothing is open: close_locked() then returns no reports. Otherwise it waits
// for the frame being sent, then releases the waiting senders with SendError::disconnected.
void Cable::disconnect() {
    std::vector<SendReport> dropped;
    {
        std::lock_guard port_lock(port_mutex_);
        ser_->close();
        std::lock_guard lock(mutex_);
        dropped = close_locked(SendError::disconnected, PORT_CLOSED);
    }
    deliver(dropped);
}

bool Cable::is_connected() const {
    std::lock_guard lock(mutex_);
    return open_;
}

void Cable::set_unplug_cb(UnplugCallback cb) {
    std::lock_guard lock(mutex_);
    unplug_cb_ = std::move(cb);
}

void Cable::set_report_cb(ReportCallback cb) {
    std::lock_guard lock(mutex_);
    report_cb_ = std::move(cb);
}

void Cable::set_device_cb(DeviceCallback cb) {
    std::lock_guard lock(mutex_);
    device_cb_ = std::move(cb);
}

bool Cable::cmd_pending() const {
    std::lock_guard lock(mutex_);
    return tx_cmd_;
}

// Needs mutex_ held. The node is compared with the name the user connected by and with the device
// behind it, since an event may carry either.
bool Cable::is_open_port_locked(const std::string& node) const {
    return open_ && !node.empty() && (node == port_name_ || node == port_device_);
}

void Cable::device_event(const DeviceEvent& event) {
    if (event.kind == DeviceEvent::Kind::removed) {
        std::vector<SendReport> dropped;
        UnplugCallback unplug_cb;
        std::string reason;
        {
            // Waits for a send in progress; on a removed device it fails at once, and then the
            // transmitter has reported the loss already.
            std::lock_guard port_lock(port_mutex_);
            std::lock_guard lock(mutex_);
            // If the transmitter noticed the loss first, open_ is already false and this fails, so
            // one unplugging gives one unplug callback.
            if (is_open_port_locked(event.node)) {
                reason = fill(reasons::UNPLUGGED, {event.node});
                ser_->close();
                dropped = close_locked(SendError::line_failed, reason);
                unplug_cb = unplug_cb_;
            }
        }
        deliver(dropped);
        if (unplug_cb) unplug_cb(reason);
    }
    // Runs for additions and removals alike, of other devices too, and after the unplug callback
    // when the open port was the one removed.
    DeviceCallback device_cb;
    {
        std::lock_guard lock(mutex_);
        device_cb = device_cb_;
    }
    if (device_cb) device_cb(event);
}

// ---- Lifetime ----------------------------------------------------------------------------------

void Cable::exit() {
    // The watcher first, so that no device event reaches a cable that is going away.
    if (device_events_) device_events_->stop();
    std::lock_guard lock(mutex_);
    // Only signals the end: waiting senders return and the transmitter leaves its loop after any
    // frame it is sending. The port is closed by that thread, or by the destructor.
    alive_ = false;
    wake_.notify_all();
    sent_.notify_all();
}

void Cable::join() {
    // A thread cannot join itself, so a call made from a callback on the transmitter thread
    // returns without waiting.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

// ---- Producers ---------------------------------------------------------------------------------

SendReport Cable::report_of(SendReport::Outcome outcome, const Frame& frame, std::string port, std::string serial,
                            std::string reason) const {
    SendReport report;
    report.outcome = outcome;
    report.frame = frame;
    report.port = std::move(port);
    report.serial = std::move(serial);
    report.wall_time = std::chrono::system_clock::now();
    report.steady_time = std::chrono::steady_clock::now();
    report.reason = std::move(reason);
    return report;
}

// Must be called with mutex_ released, as it locks it to copy the callback. The copy is then
// called without that lock, so a receiver may post frames or replace the callback.
void Cable::deliver(const std::vector<SendReport>& reports) {
    if (reports.empty()) return;
    ReportCallback report_cb;
    {
        std::lock_guard lock(mutex_);
        report_cb = report_cb_;
    }
    if (!report_cb) return;
    for (const SendReport& r : reports) report_cb(r);
}

bool Cable::set_cmd_data(const Frame& data) {
    {
        std::lock_guard lock(mutex_);
        if (open_ && alive_) {
            // The mailbox holds one command: a newer one overwrites a command the transmitter has
            // not taken yet. True means posted, not sent.
            cmd_data_ = data;
            tx_cmd_ = true;
            ++cmd_posted_seq_;
            wake_.notify_all();
            return true;
        }
        if (!alive_) return false;  // closing down: nothing to tell
    }
    deliver({report_of(SendReport::Outcome::dropped, data, {}, {}, NO_PORT_OPEN)});
    return false;
}

SendResult Cable::set_cmd_data_wait(const Frame& data) {
    std::unique_lock lock(mutex_);
    if (!alive_) return fail(SendError::exiting, reasons::CLOSING);
    if (!open_) {
        // deliver() locks mutex_ itself and the mutex is not recursive, so it is released first.
        lock.unlock();
        deliver({report_of(SendReport::Outcome::dropped, data, {}, {}, NO_PORT_OPEN)});
        return fail(SendError::not_connected, NO_PORT_OPEN);
    }
    // Without a running transmitter nobody would take the frame, so it is refused before it is
    // posted.
    if (!running_) return fail(SendError::exiting, reasons::NOT_RUNNING);
    cmd_data_ = data;
    tx_cmd_ = true;
    // The number identifies this post, and waiters compare with >=. If post 5 is overwritten by
    // post 6 before it is taken, sending 6 sets cmd_sent_seq_ to 6 and releases both callers.
    const std::uint64_t seq = ++cmd_posted_seq_;
    wake_.notify_all();
    sent_.wait(lock, [&] {
        return cmd_sent_seq_ >= seq || cmd_failed_seq_ >= seq || !alive_ || !running_ || !open_;
    });
    // Written and drained counts as sent, even if the port closed during the pause after it.
    if (cmd_wire_seq_ >= seq) return {};
    if (cmd_failed_seq_ >= seq) return fail(fail_kind_, fail_reason_);
    if (!alive_ || !running_) return fail(SendError::exiting, reasons::CLOSING);
    return fail(SendError::disconnected, PORT_CLOSED);
}

// Each round waits for the frame and the pause after it, so the copies go out one by one. With 3
// loops and a failure in the second, the third is never posted. Zero or negative loops succeed
// without sending, provided a port is open.
SendResult Cable::set_cmd_data_loop(int loops, const Frame& data) {
    if (!is_connected()) return fail(SendError::not_connected, NO_PORT_OPEN);
    for (int i = 0; i < loops; ++i) {
        SendResult result = set_cmd_data_wait(data);
        if (!result) return result;
    }
    return {};
}

bool Cable::set_dmx_data(std::size_t length, std::span<const std::uint8_t> data) {
    // Slot 0 is the start code, leaving FRAME_SIZE - 1 for data; the second test keeps the copy
    // from reading past the span. Bad lengths are refused without a report. For length 3 and data
    // 10, 20, 30, frame[1] to frame[3] hold these values and the rest stays 0.
    if (length > FRAME_SIZE - 1 || data.size() < length) return false;
    Frame frame{};  // zero start code, zero beyond `length`
    std::copy_n(data.begin(), length, frame.begin() + 1);
    {
        std::lock_guard lock(mutex_);
        if (open_ && alive_) {
            dmx_data_ = frame;
            tx_dmx_ = true;
            wake_.notify_all();
            return true;
        }
        if (!alive_) return false;
    }
    deliver({report_of(SendReport::Outcome::dropped, frame, {}, {}, NO_PORT_OPEN)});
    return false;
}

// ---- Transmitter -------------------------------------------------------------------------------

void Cable::fail_waiters_locked(SendError kind, const std::string& reason) {
    // Marks every command posted so far as failed. With 7 posts, waiters up to 7 fail, while the
    // next post gets 8 and is untouched by the old failure. A quick reconnect therefore cannot
    // hide the loss from a waiter that wakes late.
    cmd_failed_seq_ = cmd_posted_seq_;
    fail_kind_ = kind;
    fail_reason_ = reason;
    sent_.notify_all();
}

std::vector<SendReport> Cable::take_pending_locked(const std::string& reason) {
    std::vector<SendReport> dropped;
    if (tx_cmd_) dropped.push_back(report_of(SendReport::Outcome::dropped, cmd_data_, port_name_, port_serial_, reason));
    if (tx_dmx_) dropped.push_back(report_of(SendReport::Outcome::dropped, dmx_data_, port_name_, port_serial_, reason));
    tx_cmd_ = false;
    tx_dmx_ = false;
    return dropped;
}

std::vector<SendReport> Cable::close_locked(SendError kind, const std::string& reason) {
    if (!open_) return {};
    // Taken before the names are cleared below, because the reports carry the port and serial. On
    // a failed line the dropped frames get the general CABLE_LOST text, while waiters get the
    // detailed reason.
    std::vector<SendReport> dropped = take_pending_locked(kind == SendError::line_failed ? CABLE_LOST : reason);
    open_ = false;
    fail_waiters_locked(kind, reason);
    port_name_.clear();
    port_device_.clear();
    port_serial_.clear();
    return dropped;
}

// Runs with port_mutex_ held but not mutex_, so posting goes on during the write. Errors come back
// as a result and never as an exception for the serial and standard error types.
Result<void, SendError> Cable::send_frame(const Frame& frame) {
    static constexpr std::uint8_t BREAK_BYTE[1] = {0x00};
    using Clock = std::chrono::steady_clock;
    try {
        // At 19200 baud the zero byte holds the line low for nine bit times (the break); its
        // stop bits are the mark after break.
        const Deadline break_by = Clock::now() + send_allowance(sizeof BREAK_BYTE, BREAK_BAUD);
        // Nine bit times at 19200 baud are 9 / 19200 s, about 469 microseconds of low line.
        ser_->set_baud_rate(BREAK_BAUD, break_by);
        ser_->write_all(BREAK_BYTE, break_by);
        // The byte must have left before the baud rate changes, or it would go out at the faster
        // rate and the break would be too short.
        ser_->drain(break_by);
        std::this_thread::sleep_for(BREAK_PAUSE);
        // Computed after the pause, so the sleep does not use up the time allowed for the frame.
        const Deadline frame_by = Clock::now() + send_allowance(frame.size(), DMX_BAUD);
        ser_->set_baud_rate(DMX_BAUD, frame_by);
        ser_->write_all(frame, frame_by);
        ser_->drain(frame_by);
    } catch (const SerialError& e) {
        std::string what = e.what();
        if (what.empty()) what = reasons::WRITE_FAILED;
        if (e.kind() == SerialError::Kind::timeout) what = fill(reasons::STALLED, {what});
        return fail(SendError::line_failed, std::move(what));
    } catch (const std::exception& e) {
        std::string what = e.what();
        return fail(SendError::line_failed, what.empty() ? std::string(reasons::WRITE_FAILED) : what);
    }
    return {};
}

void Cable::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        // No timeout: an idle transmitter does not wake up at all.
        wake_.wait(lock, [&] { return !alive_ || (open_ && (tx_cmd_ || tx_dmx_)); });
        if (!alive_) break;
        // Everywhere in this class port_mutex_ is taken before mutex_. Taking it while still
        // holding mutex_ could deadlock with connect() or disconnect().
        lock.unlock();

        Result<void, SendError> sent;
        bool is_cmd = false;
        std::uint64_t seq = 0;
        Frame frame{};
        std::string port;
        std::string serial;
        std::vector<SendReport> dropped;
        UnplugCallback unplug_cb;
        {
            std::lock_guard port_lock(port_mutex_);
            lock.lock();
            if (!alive_) break;
            // The port may have been closed between the wake-up and taking the port lock.
            if (!open_ || !ser_->is_open() || !(tx_cmd_ || tx_dmx_)) continue;

            // Take the frame that is in the mailbox now; a frame posted from here on raises the
            // flag again and goes out on the next pass.
            is_cmd = tx_cmd_;
            frame = is_cmd ? cmd_data_ : dmx_data_;
            seq = is_cmd ? cmd_posted_seq_ : 0;
            // Copied while the port is known to be open, since closing it clears the names and the
            // report is built later.
            port = port_name_;
            serial = port_serial_;
            (is_cmd ? tx_cmd_ : tx_dmx_) = false;
            // Producers can post during the write, but connect(), disconnect() and removal
            // handling wait on port_mutex_ until it ends.
            lock.unlock();

            sent = send_frame(frame);
            if (!sent) ser_->close();

            lock.lock();
            if (sent) {
                // Recorded before the pause: if command 5 is on the wire and the port closes
                // during FRAME_PAUSE, cmd_failed_seq_ becomes 5 too, yet the waiter sees
                // cmd_wire_seq_ at 5 and returns success.
                if (is_cmd) cmd_wire_seq_ = std::max(cmd_wire_seq_, seq);
            } else {
                // The frame just tried has its flag cleared already, so this returns only frames
                // still waiting. It is reported as failed, they as dropped.
                dropped = close_locked(SendError::line_failed, sent.words());
                unplug_cb = unplug_cb_;
            }
            lock.unlock();
        }
        // Outside every lock: the callbacks may call back into the cable.
        if (sent) {
            deliver({report_of(SendReport::Outcome::sent, frame, port, serial, {})});
            std::this_thread::sleep_for(FRAME_PAUSE);
            lock.lock();
            // Raised only after the pause, so a waiting sender normally returns when the line is
            // ready for the next frame.
            if (is_cmd) cmd_sent_seq_ = std::max(cmd_sent_seq_, seq);
            sent_.notify_all();
        } else {
            deliver({report_of(SendReport::Outcome::failed, frame, port, serial, sent.words())});
            deliver(dropped);
            if (unplug_cb) unplug_cb(sent.words());
            lock.lock();
        }
    }
    // Both ways out of the loop arrive with mutex_ held; it is released here to take port_mutex_
    // first again.
    lock.unlock();

    std::lock_guard port_lock(port_mutex_);
    ser_->close();
    lock.lock();
    open_ = false;
    // From now on set_cmd_data_wait() refuses frames, and the call below wakes senders still
    // waiting.
    running_ = false;
    port_name_.clear();
    port_device_.clear();
    port_serial_.clear();
    fail_waiters_locked(SendError::exiting, reasons::CLOSING);
}

}  // namespace orven
