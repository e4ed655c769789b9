#pragma once
// A SerialPort for cable tests: records every call in order, can hold a write until the test
// releases it (to make "posted during a send" deterministic), and can fail a write as an
// unplugged cable does. On its own it simulates the port; given a real port it passes every call
// on to it (so the bytes still reach a pseudo-terminal).

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "protocol/dmx.h"
#include "line/serial_port.h"

namespace orven::test_support {

struct PortCall {
    enum class Kind { open, close, rate, write, drain };
    Kind kind;
    int baud = 0;                     // rate
    std::vector<std::uint8_t> bytes;  // write
    std::string name;                 // open

    static PortCall rate(int baud) { return {Kind::rate, baud, {}, {}}; }
    static PortCall write(std::vector<std::uint8_t> bytes) { return {Kind::write, 0, std::move(bytes), {}}; }
    static PortCall drain() { return {Kind::drain, 0, {}, {}}; }
    bool operator==(const PortCall&) const = default;
};

std::string describe(const PortCall& call);

class RecordingPort final : public SerialPort {
public:
    explicit RecordingPort(std::unique_ptr<SerialPort> inner = nullptr);

    void open(const std::string& name) override;
    void close() noexcept override;
    bool is_open() const override;
    void set_baud_rate(int baud) override;
    void write_all(std::span<const std::uint8_t> data) override;
    void drain() override;

    // The next write_all blocks before it touches the line, until release().
    void hold_next_write();
    // True once a write is blocked by hold_next_write().
    bool wait_held(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    void release();
    // The next write_all throws SerialError(os) with this errno, as an unplugged cable does.
    void fail_next_write(int error_number);
    // Every later open throws SerialError(os) with this text; an empty text lets opens succeed.
    void fail_opens(std::string message);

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
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<PortCall> calls_;
    bool open_ = false;
    bool hold_armed_ = false;
    bool held_ = false;
    bool released_ = false;
    int fail_errno_ = 0;
    std::string open_failure_;
    bool in_write_ = false;
    bool overlap_ = false;
};

}  // namespace orven::test_support
