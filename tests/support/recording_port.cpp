#include "recording_port.h"

#include <cstring>
#include <sstream>

namespace orven::test_support {

std::string describe(const PortCall& call) {
    std::ostringstream out;
    switch (call.kind) {
        case PortCall::Kind::open: out << "open " << call.name; break;
        case PortCall::Kind::close: out << "close"; break;
        case PortCall::Kind::rate: out << "rate " << call.baud; break;
        case PortCall::Kind::drain: out << "drain"; break;
        case PortCall::Kind::write:
            out << "write " << call.bytes.size() << " bytes";
            if (!call.bytes.empty()) out << " starting 0x" << std::hex << int(call.bytes[0]);
            break;
    }
    return out.str();
}

RecordingPort::RecordingPort(std::unique_ptr<SerialPort> inner) : inner_(std::move(inner)) {}

void RecordingPort::record(PortCall call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
    changed_.notify_all();
}

void RecordingPort::open(const std::string& name) {
    {
        std::lock_guard lock(mutex_);
        if (in_write_) overlap_ = true;
        if (!open_failure_.empty()) throw SerialError(SerialError::Kind::os, open_failure_, ENOENT);
    }
    if (inner_) inner_->open(name);
    {
        std::lock_guard lock(mutex_);
        open_ = true;
    }
    record({PortCall::Kind::open, 0, {}, name});
}

void RecordingPort::close() noexcept {
    {
        std::lock_guard lock(mutex_);
        if (in_write_) overlap_ = true;
        if (!open_) return;
        open_ = false;
    }
    if (inner_) inner_->close();
    record({PortCall::Kind::close, 0, {}, {}});
}

bool RecordingPort::is_open() const {
    std::lock_guard lock(mutex_);
    return open_;
}

void RecordingPort::set_baud_rate(int baud) {
    if (inner_) inner_->set_baud_rate(baud);
    record(PortCall::rate(baud));
}

void RecordingPort::write_all(std::span<const std::uint8_t> data) {
    {
        std::unique_lock lock(mutex_);
        in_write_ = true;
        if (hold_armed_) {
            hold_armed_ = false;
            held_ = true;
            changed_.notify_all();
            changed_.wait(lock, [&] { return released_; });
            held_ = false;
        }
        if (fail_errno_ != 0) {
            int e = fail_errno_;
            fail_errno_ = 0;
            in_write_ = false;
            throw SerialError(SerialError::Kind::os, std::string("write failed: ") + std::strerror(e), e);
        }
    }
    try {
        if (inner_) inner_->write_all(data);
    } catch (...) {
        std::lock_guard lock(mutex_);
        in_write_ = false;
        throw;
    }
    std::lock_guard lock(mutex_);
    in_write_ = false;
    calls_.push_back(PortCall::write({data.begin(), data.end()}));
    changed_.notify_all();
}

void RecordingPort::drain() {
    if (inner_) inner_->drain();
    record(PortCall::drain());
}

void RecordingPort::hold_next_write() {
    std::lock_guard lock(mutex_);
    hold_armed_ = true;
    released_ = false;
}

bool RecordingPort::wait_held(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return held_; });
}

void RecordingPort::release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
}

void RecordingPort::fail_next_write(int error_number) {
    std::lock_guard lock(mutex_);
    fail_errno_ = error_number;
}

void RecordingPort::fail_opens(std::string message) {
    std::lock_guard lock(mutex_);
    open_failure_ = std::move(message);
}

std::vector<PortCall> RecordingPort::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

namespace {
std::vector<Frame> frames_of(const std::vector<PortCall>& calls) {
    std::vector<Frame> frames;
    for (const PortCall& c : calls) {
        if (c.kind == PortCall::Kind::write && c.bytes.size() == FRAME_SIZE) {
            Frame f;
            std::memcpy(f.data(), c.bytes.data(), FRAME_SIZE);
            frames.push_back(f);
        }
    }
    return frames;
}
}  // namespace

std::vector<Frame> RecordingPort::frames() const {
    std::lock_guard lock(mutex_);
    return frames_of(calls_);
}

std::vector<Frame> RecordingPort::wait_frames(std::size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, timeout, [&] { return frames_of(calls_).size() >= count; });
    return frames_of(calls_);
}

bool RecordingPort::overlap_seen() const {
    std::lock_guard lock(mutex_);
    return overlap_;
}

}  // namespace orven::test_support
