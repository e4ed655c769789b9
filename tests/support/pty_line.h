#pragma once
// A pseudo-terminal standing in for the Config Cable: the code under test opens the slave by
// name, the test reads what went on the "line" from the master side.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "protocol/dmx.h"

namespace orven::test_support {

// One transmission as seen on the master side: the break byte and the frame after it.
struct LineSend {
    std::uint8_t break_byte = 0xFF;
    Frame frame{};
    std::chrono::steady_clock::time_point arrived;  // when its first byte was read
};

// The slave's termios2 settings, decoded (kept free of the kernel headers, which clash with
// <termios.h>).
struct LineSettings {
    unsigned ispeed = 0;        // c_ispeed
    unsigned ospeed = 0;        // c_ospeed
    bool custom_rate = false;   // CBAUD == BOTHER
    int data_bits = 0;          // 5..8
    bool two_stop_bits = false; // CSTOPB
    bool parity = false;        // PARENB
    bool hw_flow = false;       // CRTSCTS
    bool sw_flow = false;       // IXON or IXOFF
    bool output_processing = false;  // OPOST
    bool echo = false;          // ECHO
    bool canonical = false;     // ICANON
    bool clocal = false;        // CLOCAL
    bool cread = false;         // CREAD
    unsigned c_iflag = 0, c_oflag = 0, c_cflag = 0, c_lflag = 0;
};

class PseudoTerminal {
public:
    enum class Master {
        read,    // a reader records every byte with the time it arrived
        unread,  // nobody reads: once its buffer is full, the line takes no more data
    };
    // Opens a pty pair and, by default, starts a reader on the master side.
    explicit PseudoTerminal(Master master = Master::read);
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // The slave's device name, e.g. /dev/pts/7: what the code under test opens.
    const std::string& slave_name() const { return slave_name_; }
    int master_fd() const { return master_; }

    // Slave's line settings, read through the master (TCGETS2).
    LineSettings slave_settings() const;

    // Waits until at least `count` bytes have arrived in all (or the timeout); returns them all.
    std::vector<std::uint8_t> wait_bytes(std::size_t count, std::chrono::milliseconds timeout);
    // Everything that has arrived so far.
    std::vector<std::uint8_t> bytes() const;
    // Waits until `count` sends (break byte + 513 frame bytes each) have arrived, or the timeout;
    // returns the complete sends seen so far.
    std::vector<LineSend> wait_sends(std::size_t count, std::chrono::milliseconds timeout);
    // Waits until no byte has arrived for `quiet` since the call and the master holds nothing
    // unread; returns the complete sends.
    std::vector<LineSend> sends_after_quiet(std::chrono::milliseconds quiet,
                                            std::chrono::milliseconds timeout = std::chrono::seconds(10));

    // Closes the master: the next write on the slave fails, as when the cable is unplugged.
    void close_master();
    // Closes the test's own slave descriptor (kept open by default so the device stays around).
    void close_slave();

private:
    void reader();
    std::vector<LineSend> split_locked() const;

    int master_ = -1;
    int slave_ = -1;
    int stop_pipe_[2] = {-1, -1};
    std::string slave_name_;

    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<std::uint8_t> bytes_;
    std::vector<std::chrono::steady_clock::time_point> times_;  // one per byte
    std::chrono::steady_clock::time_point last_arrival_;
    bool reader_done_ = false;
    std::thread thread_;
};

// Splits raw line bytes into sends of 514 bytes (break byte + frame); a tail shorter than a whole
// send is dropped.
std::vector<LineSend> split_sends(const std::vector<std::uint8_t>& bytes);

}  // namespace orven::test_support
