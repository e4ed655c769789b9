// The Config Cable: port discovery, connect/disconnect, and the transmitter thread.

#include "line/cable.h"

#include <algorithm>
#include <utility>

namespace orven {

Cable::Cable(std::shared_ptr<PortEnumerator> enumerator, std::unique_ptr<SerialPort> port)
    : enumerator_(std::move(enumerator)), ser_(std::move(port)) {}

Cable::~Cable() {
    exit();
    join();
    // The transmitter closes the port when it ends; this covers a cable whose thread never ran.
    std::lock_guard port_lock(port_mutex_);
    if (ser_) ser_->close();
}

void Cable::start() {
    std::lock_guard lock(mutex_);
    if (started_) return;
    started_ = true;
    running_ = true;
    thread_ = std::thread([this] { run(); });
}

// ---- Port discovery ----------------------------------------------------------------------------

std::vector<PortInfo> Cable::list_ports(bool all) {
    std::vector<PortInfo> list;
    if (enumerator_) {
        try {
            list = enumerator_->list_ports();
        } catch (...) {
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
    ports_ = std::move(names);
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

bool Cable::connect(const std::string& port) {
    std::lock_guard port_lock(port_mutex_);
    std::string error;
    ser_->close();
    if (port.empty()) {
        error = "no port name given";
    } else {
        try {
            ser_->open(port);
        } catch (const std::exception& e) {
            error = e.what();
        }
    }
    std::lock_guard lock(mutex_);
    open_ = error.empty() && ser_->is_open();
    if (!open_ && error.empty()) error = "cannot open " + port;
    last_error_ = error;
    if (open_) {
        wake_.notify_all();  // a frame posted while closed goes out now
    } else {
        fail_waiters_locked();
    }
    return open_;
}

void Cable::disconnect() {
    std::lock_guard port_lock(port_mutex_);
    ser_->close();
    std::lock_guard lock(mutex_);
    open_ = false;
    fail_waiters_locked();
}

bool Cable::is_connected() const {
    std::lock_guard lock(mutex_);
    return open_;
}

std::string Cable::last_error() const {
    std::lock_guard lock(mutex_);
    return last_error_;
}

void Cable::set_unplug_cb(UnplugCallback cb) {
    std::lock_guard lock(mutex_);
    unplug_cb_ = std::move(cb);
}

bool Cable::cmd_pending() const {
    std::lock_guard lock(mutex_);
    return tx_cmd_;
}

// ---- Lifetime ----------------------------------------------------------------------------------

void Cable::exit() {
    std::lock_guard lock(mutex_);
    alive_ = false;
    wake_.notify_all();
    sent_.notify_all();
}

void Cable::join() {
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

// ---- Producers ---------------------------------------------------------------------------------

void Cable::set_cmd_data(const Frame& data) {
    std::lock_guard lock(mutex_);
    cmd_data_ = data;
    tx_cmd_ = true;
    ++cmd_posted_seq_;
    wake_.notify_all();
}

bool Cable::set_cmd_data_wait(const Frame& data) {
    std::unique_lock lock(mutex_);
    cmd_data_ = data;
    tx_cmd_ = true;
    const std::uint64_t seq = ++cmd_posted_seq_;
    wake_.notify_all();
    if (!open_ || !alive_ || !running_) return false;  // stays pending for a later connect
    sent_.wait(lock, [&] {
        return cmd_sent_seq_ >= seq || cmd_failed_seq_ >= seq || !alive_ || !running_ || !open_;
    });
    return cmd_sent_seq_ >= seq;
}

bool Cable::set_cmd_data_loop(int loops, const Frame& data) {
    if (!is_connected()) return false;
    for (int i = 0; i < loops; ++i) {
        if (!set_cmd_data_wait(data)) return false;
    }
    return true;
}

bool Cable::set_dmx_data(std::size_t length, std::span<const std::uint8_t> data) {
    if (length > FRAME_SIZE - 1 || data.size() < length) return false;
    Frame frame{};  // zero start code, zero beyond `length`
    std::copy_n(data.begin(), length, frame.begin() + 1);
    std::lock_guard lock(mutex_);
    dmx_data_ = frame;
    tx_dmx_ = true;
    wake_.notify_all();
    return true;
}

// ---- Transmitter -------------------------------------------------------------------------------

void Cable::fail_waiters_locked() {
    cmd_failed_seq_ = cmd_posted_seq_;
    sent_.notify_all();
}

std::string Cable::send_frame(const Frame& frame) {
    static constexpr std::uint8_t BREAK_BYTE[1] = {0x00};
    try {
        // At 19200 baud the zero byte holds the line low for nine bit times (the break); its
        // stop bits are the mark after break.
        ser_->set_baud_rate(BREAK_BAUD);
        ser_->write_all(BREAK_BYTE);
        ser_->drain();
        std::this_thread::sleep_for(BREAK_PAUSE);
        ser_->set_baud_rate(DMX_BAUD);
        ser_->write_all(frame);
        ser_->drain();
        std::this_thread::sleep_for(FRAME_PAUSE);
    } catch (const std::exception& e) {
        std::string reason = e.what();
        return reason.empty() ? std::string("write failed") : reason;
    }
    return {};
}

void Cable::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        // No timeout: an idle transmitter does not wake up at all.
        wake_.wait(lock, [&] { return !alive_ || (open_ && (tx_cmd_ || tx_dmx_)); });
        if (!alive_) break;
        lock.unlock();

        std::string failure;
        UnplugCallback unplug_cb;
        {
            std::lock_guard port_lock(port_mutex_);
            lock.lock();
            if (!alive_) break;
            // The port may have been closed between the wake-up and taking the port lock.
            if (!open_ || !ser_->is_open() || !(tx_cmd_ || tx_dmx_)) continue;

            // Take the frame that is in the mailbox now; a frame posted from here on raises the
            // flag again and goes out on the next pass.
            const bool is_cmd = tx_cmd_;
            const Frame frame = is_cmd ? cmd_data_ : dmx_data_;
            const std::uint64_t seq = is_cmd ? cmd_posted_seq_ : 0;
            (is_cmd ? tx_cmd_ : tx_dmx_) = false;
            lock.unlock();

            failure = send_frame(frame);
            if (!failure.empty()) ser_->close();

            lock.lock();
            if (failure.empty()) {
                if (is_cmd) cmd_sent_seq_ = std::max(cmd_sent_seq_, seq);
                sent_.notify_all();
            } else {
                open_ = false;
                last_error_ = failure;  // readable by a producer as soon as it is released
                fail_waiters_locked();
                unplug_cb = unplug_cb_;
            }
            lock.unlock();
        }
        // Outside every lock: the callback may call back into the cable.
        if (unplug_cb) unplug_cb(failure);
        lock.lock();
    }
    lock.unlock();

    std::lock_guard port_lock(port_mutex_);
    ser_->close();
    lock.lock();
    open_ = false;
    running_ = false;
    fail_waiters_locked();
}

}  // namespace orven
