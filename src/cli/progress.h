#pragma once
// The firmware transfer's progress on standard error: on a terminal a bar redrawn in place that
// always fits the terminal's width, otherwise a plain line at every tenth; a summary line at the
// end.

#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>

namespace orven {

struct ProgressState {
    std::uintmax_t sent = 0;  // bytes of the file on the wire
    std::uintmax_t size = 0;
    double percent = 0;       // 0..100
    double seconds = 0;       // since the transfer started
};

// One line of the bar: "[#####-----]  45%  3712/8192 bytes  1.2 KiB/s  0:04 left", with the
// parts that do not fit left out (the rate, then the time, then the bar). At most `columns - 1`
// characters, so that no terminal wraps it.
std::string progress_bar_line(const ProgressState& state, int columns);

// "m:ss"; "1.2 KiB/s" or "312 B/s".
std::string format_duration(double seconds);
std::string format_rate(double bytes_per_second);

class FirmwareProgress {
public:
    // `columns` is asked at every redraw (the terminal may be resized meanwhile).
    FirmwareProgress(std::ostream& err, bool terminal, std::function<int()> columns, std::uintmax_t size);

    // The Communicator's progress, 0..100: the share of the file that is on the wire.
    void update(double percent);
    // Ends a bar line left open (before an error or the summary).
    void finish();

    std::uintmax_t sent() const { return sent_; }
    double seconds() const;

private:
    void draw_bar(double percent);

    std::ostream& err_;
    bool terminal_;
    std::function<int()> columns_;
    std::uintmax_t size_;
    std::uintmax_t sent_ = 0;
    std::chrono::steady_clock::time_point started_;
    int last_tenth_ = 0;
    std::size_t last_length_ = 0;
    bool bar_open_ = false;
};

}  // namespace orven
