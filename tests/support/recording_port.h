#pragma once
// A SerialPort for cable tests: records every call in order, can hold a write until the test
// releases it (to make "posted during a send" deterministic), can fail a write as an unplugged
// cable does or stall it as a line that stopped taking data does, and can fail opens as the
// system does. On its own it simulates the port; given a real port it passes every call on to
// it (so the bytes still reach a pseudo-terminal).
//
// A Journal shared with a RecordingPacer puts the port's calls and the Communicator's pauses in
// one order, so a test reads "colour frame, pause 500 ms, mode frame" without waiting.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "line/serial_port.h"
#include "protocol/dmx.h"

namespace orven::test_support {

struct PortCall {
    enum class Kind { open, close, rate, write, drain };
    Kind kind = Kind::close;
    int baud = 0;                     // rate
    std::vector<std::uint8_t> bytes;  // write
    std::string name;                 // open
    // When the call was made and the deadline it was given (rate, write, drain).
    std::chrono::steady_clock::time_point at{};
    Deadline deadline{};

    static PortCall of(Kind kind) {
        PortCall c;
        c.kind = kind;
        return c;
    }
    static PortCall open(std::string name) {
        PortCall c = of(Kind::open);
        c.name = std::move(name);
        return c;
    }
    static PortCall rate(int baud) {
        PortCall c = of(Kind::rate);
        c.baud = baud;
        return c;
    }
    static PortCall write(std::vector<std::uint8_t> bytes) {
        PortCall c = of(Kind::write);
        c.bytes = std::move(bytes);
        return c;
    }
    static PortCall drain() { return of(Kind::drain); }
    // What was done; the times are left out.
    bool operator==(const PortCall& other) const {
        return kind == other.kind && baud == other.baud && bytes == other.bytes && name == other.name;
    }
};

std::string describe(const PortCall& call);

// Port calls and pauses in the order they happened, from any thread.
class Journal {
public:
    struct Entry {
        enum class Kind { port, pause };
        Kind kind = Kind::port;
        PortCall call;                            // port
        std::chrono::milliseconds pause{0};       // pause
    };

    void add(PortCall call);
    void add_pause(std::chrono::milliseconds duration);
    std::vector<Entry> entries() const;

private:
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
};

class RecordingPort final : public SerialPort {
public:
    explicit RecordingPort(std::unique_ptr<SerialPort> inner = nullptr, std::shared_ptr<Journal> journal = nullptr);

    void open(const std::string& name) override;
    void close() noexcept override;
    bool is_open() const override;
    void set_baud_rate(int baud, Deadline deadline) override;
    void write_all(std::span<const std::uint8_t> data, Deadline deadline) override;
    void drain(Deadline deadline) override;

    // The next write_all blocks before it touches the line, until release().
    void hold_next_write();
    // The same for the write after the next `writes` ones (each send writes twice: the break
    // byte, then the frame).
    void hold_write_after(std::size_t writes);
    // True once a write is blocked by hold_next_write().
    bool wait_held(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    void release();
    // The next write_all throws SerialError(os) with this errno, as an unplugged cable does.
    void fail_next_write(int error_number);
    // The next write_all takes nothing: it waits until its deadline and throws SerialError
    // (timeout), as a real port does on a line that stopped taking data.
    void stall_next_write();
    // Every later open throws SerialError(os) with this errno and text, as the system's port
    // does; error_number 0 lets opens succeed again.
    void fail_opens(int error_number, std::string message);

    std::vector<PortCall> calls() const;
    // Every whole frame written (513-byte writes), in order.
    std::vector<Frame> frames() const;
    // Waits until at least `count` frames were written; returns them.
    std::vector<Frame> wait_frames(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // True if open or close ran while a write was in progress.
    bool overlap_seen() const;

private:
    void record(PortCall call);

    std::unique_ptr<SerialPort> inner_;
    std::shared_ptr<Journal> journal_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<PortCall> calls_;
    bool open_ = false;
    bool hold_armed_ = false;
    std::size_t hold_skip_ = 0;
    bool held_ = false;
    bool released_ = false;
    int fail_errno_ = 0;
    bool stall_ = false;
    int open_errno_ = 0;
    std::string open_failure_;
    bool in_write_ = false;
    bool overlap_ = false;
};

}  // namespace orven::test_support
