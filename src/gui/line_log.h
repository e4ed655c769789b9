#pragma once
// What the tool put on the line, as the window keeps it for the status bar and the line monitor.
//
// The cable reports every frame once it is on the wire (or why it is not). Those reports arrive on
// the transmitter thread (or whichever thread dropped a frame) and only pass through a ReportInbox,
// which the GUI thread empties in batches. The GUI thread adds them to the LineLog: it decodes each
// frame from its exact bytes with the protocol's decoder and folds a firmware transfer (its size
// frame and every data chunk) into one line that grows. The log keeps the newest LIMIT lines.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "line/cable_results.h"
#include "protocol/frame_decoder.h"

namespace orven {

// Reports waiting for the GUI thread. Bounded: past MAX_WAITING the oldest report is let go and
// counted, so a GUI thread that cannot keep up never makes the transmitter wait or the memory grow.
class ReportInbox {
public:
    static constexpr std::size_t MAX_WAITING = 10000;

    // Any thread. True when the inbox had nothing waiting and no drain was pending: the caller
    // then asks the GUI thread for one drain (every later report joins that drain).
    bool put(const SendReport& report);
    // GUI thread: every report waiting, oldest first; `lost` is set to how many were let go since
    // the last take. The next put asks for a drain again.
    std::vector<SendReport> take(std::size_t& lost);

private:
    std::mutex mutex_;
    std::deque<SendReport> waiting_;
    std::size_t lost_ = 0;
    bool drain_pending_ = false;
};

// One line of the log: one frame, or one whole firmware transfer.
struct LineEntry {
    enum class Kind {
        frame,      // one configuration frame
        transfer,   // a firmware transfer: its size frame and the data chunks that followed
        undecoded,  // bytes the decoder does not take for a configuration frame
        lost,       // reports the window could not keep up with (`lost` of them)
    };
    Kind kind = Kind::frame;
    // The newest frame of the line: its fate, when it was on the wire (or given up), where, why.
    SendReport::Outcome outcome = SendReport::Outcome::sent;
    std::chrono::system_clock::time_point first_time;  // the line's first frame
    std::chrono::system_clock::time_point time;        // its newest frame
    std::string port;
    std::string reason;  // failed, dropped: why
    DecodedFrame frame;  // the newest frame, decoded (frame, transfer)
    std::string decode_error;  // undecoded: what the decoder found
    // The newest frame's meaningful bytes: up to the end of its CRC (or, not decoded, up to its
    // last byte that is not zero). The rest of the 513 bytes are zeros.
    std::vector<std::uint8_t> raw;
    // transfer: the size its size frame announced (none when the chunks came without one), and
    // the data chunks and bytes on the wire so far.
    std::optional<std::uint32_t> announced;
    std::size_t chunks = 0;
    std::uint64_t bytes = 0;
    std::size_t lost = 0;

    // Zero bytes after `raw` in the 513-byte frame.
    std::size_t padding() const { return FRAME_SIZE - raw.size(); }
};

class LineLog {
public:
    static constexpr std::size_t LIMIT = 10000;

    explicit LineLog(std::size_t limit = LIMIT) : limit_(limit == 0 ? 1 : limit) {}

    // Adds a report as a new line, or to the firmware transfer on the last line.
    void add(const SendReport& report);
    // A line saying that `count` reports were lost before the window saw them.
    void add_lost(std::size_t count, std::chrono::system_clock::time_point when);

    std::size_t size() const { return lines_.size(); }
    bool empty() const { return lines_.empty(); }
    // 0 is the oldest line kept.
    const LineEntry& operator[](std::size_t index) const { return lines_[index]; }
    const LineEntry& back() const { return lines_.back(); }
    // Lines let go at the front to stay within the limit, since the start.
    std::uint64_t removed() const { return removed_; }
    std::size_t limit() const { return limit_; }
    // Firmware data bytes on the wire since the start (every chunk reported as sent).
    std::uint64_t firmware_bytes_sent() const { return firmware_bytes_sent_; }

private:
    void append(LineEntry entry);

    std::size_t limit_;
    std::deque<LineEntry> lines_;
    std::uint64_t removed_ = 0;
    std::uint64_t firmware_bytes_sent_ = 0;
};

// ---- The log in words ------------------------------------------------------------------------

// The monitor's columns for a line.
struct LineColumns {
    std::string time;       // "12:03:05.123" (a transfer: when it started)
    std::string target;     // "all tubes", "tube 7"; empty when not decoded
    std::string command;    // "Set LED mode", "Firmware transfer"
    std::string arguments;  // "RGBW (8Bit)", "12 of 12 chunks, 768 of 768 bytes"
    std::string port;
    std::string result;     // "sent", "failed: ...", "not sent: ..."

    std::string raw;        // "91 01 D2 01 00 09 FF FF 20 02 E0 + 502 zero bytes"
};
LineColumns line_columns(const LineEntry& entry);

// The status bar's account of the line's newest frame, e.g. "12:03:05  Restart → all tubes",
// "12:03:05  Firmware chunk 3 of 12 → all tubes", "12:03:05  Failed: Restart → all tubes (...)",
// "12:03:05  Not sent: Restart → all tubes (no port is open)".
std::string status_text(const LineEntry& entry);

// Lines as text, one per line, columns separated by tabs, after a heading line; with the raw
// bytes as a last column when `raw` is set.
std::string lines_text(const LineLog& log, const std::vector<std::size_t>& lines, bool raw);

}  // namespace orven
