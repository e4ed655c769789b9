/*
 * Wraps an optional inner port: an open, close, rate change, write or drain goes to that port
 * first and is recorded once it returns without throwing, so failed calls leave no entry. The
 * inner port is called without mutex_ held, so a test can look at the state or arm a fault
 * meanwhile. write_all takes up what the test armed, in the order hold, failure, stall, before the
 * inner port sees any bytes. in_write_ stays set through all of this, which is how open and close
 * notice that they overlap a write.
 */
#include "recording_port.h"

#include <cstring>
#include <sstream>
#include <thread>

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
            // The size is printed before std::hex takes effect, so it stays decimal; the cast
            // makes the byte print as a number, not a character. A single byte 0x7F gives "write 1
            // bytes starting 0x7f".
            if (!call.bytes.empty()) out << " starting 0x" << std::hex << int(call.bytes[0]);
            break;
    }
    return out.str();
}

void Journal::add(PortCall call) {
    std::lock_guard lock(mutex_);
    Entry e;
    e.kind = Entry::Kind::port;
    e.call = std::move(call);
    entries_.push_back(std::move(e));
}

void Journal::add_pause(std::chrono::milliseconds duration) {
    std::lock_guard lock(mutex_);
    Entry e;
    e.kind = Entry::Kind::pause;
    e.pause = duration;
    entries_.push_back(std::move(e));
}

std::vector<Journal::Entry> Journal::entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

RecordingPort::RecordingPort(std::unique_ptr<SerialPort> inner, std::shared_ptr<Journal> journal)
    : inner_(std::move(inner)), journal_(std::move(journal)) {}

void RecordingPort::record(PortCall call) {
    // The journal first: a test that sees the call in calls() finds it in the journal too.
    if (journal_) journal_->add(call);
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
    changed_.notify_all();
}

void RecordingPort::open(const std::string& name) {
    {
        std::lock_guard lock(mutex_);
        if (in_write_) overlap_ = true;
        // Thrown before the inner port is touched; open_errno_ is not cleared, so opens go on
        // failing until fail_opens is given 0.
        if (open_errno_ != 0) throw SerialError(SerialError::Kind::os, open_failure_, open_errno_);
    }
    if (inner_) inner_->open(name);
    {
        std::lock_guard lock(mutex_);
        open_ = true;
    }
    record(PortCall::open(name));
}

void RecordingPort::close() noexcept {
    {
        std::lock_guard lock(mutex_);
        if (in_write_) overlap_ = true;
        // Closing a port that is not open records nothing, but an overlap with a write has been
        // noted by then.
        if (!open_) return;
        open_ = false;
    }
    if (inner_) inner_->close();
    record(PortCall::of(PortCall::Kind::close));
}

bool RecordingPort::is_open() const {
    std::lock_guard lock(mutex_);
    return open_;
}

void RecordingPort::set_baud_rate(int baud, Deadline deadline) {
    // Taken before the inner call, so the entry shows when the call was made even if the inner
    // port blocks.
    const auto at = std::chrono::steady_clock::now();
    if (inner_) inner_->set_baud_rate(baud, deadline);
    PortCall call = PortCall::rate(baud);
    call.at = at;
    call.deadline = deadline;
    record(std::move(call));
}

void RecordingPort::write_all(std::span<const std::uint8_t> data, Deadline deadline) {
    const auto at = std::chrono::steady_clock::now();
    {
        std::unique_lock lock(mutex_);
        in_write_ = true;
        // With hold_skip_ 1, the first write lowers it to 0 and goes on, and the second one
        // blocks.
        if (hold_armed_ && hold_skip_ > 0) {
            --hold_skip_;
        } else if (hold_armed_) {
            // Disarmed before blocking, so one arming holds one write.
            hold_armed_ = false;
            held_ = true;
            changed_.notify_all();
            // The wait gives up mutex_, so the test can still call in. It does not look at the
            // deadline: only release() ends it.
            changed_.wait(lock, [&] { return released_; });
            held_ = false;
        }
        // Checked after the hold, so a test can hold a write, call fail_next_write and then
        // release it into the failure. The errno is cleared first, so the next write works again.
        if (fail_errno_ != 0) {
            int e = fail_errno_;
            fail_errno_ = 0;
            in_write_ = false;
            throw SerialError(SerialError::Kind::os, std::string("write failed: ") + std::strerror(e), e);
        }
        if (stall_) {
            stall_ = false;
            // Sleeping with the mutex held would block close, calls and the other methods until
            // the deadline.
            lock.unlock();
            std::this_thread::sleep_until(deadline);
            lock.lock();
            in_write_ = false;
            throw SerialError(SerialError::Kind::timeout, "the recording port took none of " +
                                                              std::to_string(data.size()) + " bytes in time");
        }
    }
    try {
        if (inner_) inner_->write_all(data, deadline);
    } catch (...) {
        // Without this reset, an open or close after a failed write would count as an overlap.
        std::lock_guard lock(mutex_);
        in_write_ = false;
        throw;
    }
    {
        std::lock_guard lock(mutex_);
        in_write_ = false;
    }
    PortCall call = PortCall::write({data.begin(), data.end()});
    call.at = at;
    call.deadline = deadline;
    record(std::move(call));
}

void RecordingPort::drain(Deadline deadline) {
    const auto at = std::chrono::steady_clock::now();
    if (inner_) inner_->drain(deadline);
    PortCall call = PortCall::drain();
    call.at = at;
    call.deadline = deadline;
    record(std::move(call));
}

void RecordingPort::hold_next_write() {
    std::lock_guard lock(mutex_);
    hold_armed_ = true;
    hold_skip_ = 0;
    released_ = false;
}

bool RecordingPort::wait_held(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return held_; });
}

void RecordingPort::release() {
    std::lock_guard lock(mutex_);
    // Stays set until the next arming, so a release that comes before the held write lets that
    // write straight through.
    released_ = true;
    changed_.notify_all();
}

void RecordingPort::fail_next_write(int error_number) {
    std::lock_guard lock(mutex_);
    fail_errno_ = error_number;
}

void RecordingPort::hold_write_after(std::size_t writes) {
    std::lock_guard lock(mutex_);
    hold_armed_ = true;
    hold_skip_ = writes;
    released_ = false;
}

void RecordingPort::stall_next_write() {
    std::lock_guard lock(mutex_);
    stall_ = true;
}

void RecordingPort::fail_opens(int error_number, std::string message) {
    std::lock_guard lock(mutex_);
    open_errno_ = error_number;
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
        // Other sizes, such as the single break byte before a frame, are skipped; the check also
        // keeps the memcpy within the recorded bytes.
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
    // Frames are counted afresh from all recorded calls at each wake-up, so ones written before
    // this call count too. After a timeout the result holds fewer than `count`.
    changed_.wait_for(lock, timeout, [&] { return frames_of(calls_).size() >= count; });
    return frames_of(calls_);
}

bool RecordingPort::overlap_seen() const {
    std::lock_guard lock(mutex_);
    return overlap_;
}

}  // namespace orven::test_support
