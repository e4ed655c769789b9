#pragma once
// The firmware transfer's progress on standard error: on a terminal a bar redrawn in place that
// always fits the terminal's width, otherwise a plain line at every tenth. Worked out here, written
// by the console (console.h).

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orven {

struct ProgressState {
    std::uintmax_t sent = 0;  // bytes of the file on the wire (or frames of a rig)
    std::uintmax_t size = 0;
    double percent = 0;       // 0..100
    double seconds = 0;       // since the transfer started
    std::string_view unit = "bytes";  // what is counted
};

// One line of the bar: "[#####-----]  45%  3712/8192 bytes  1.2 KiB/s  0:04 left", with the
// parts that do not fit left out (the rate, then the time, then the bar). At most `columns - 1`
// characters, so that no terminal wraps it.
std::string progress_bar_line(const ProgressState& state, int columns);

// "m:ss"; "1.2 KiB/s" or "312 B/s".
std::string format_duration(double seconds);
std::string format_rate(double bytes_per_second);

// What the transfer's side tells: from the bytes on the wire, a bar state to draw (on a terminal)
// or a plain line at every tenth ("firmware: 40% (400 of 1000 bytes)"). Touches no stream, so the
// transfer never waits for one. A rig counts its frames the same way ("rig", "frames").
class FirmwareProgress {
public:
    FirmwareProgress(bool terminal, std::uintmax_t size, std::string_view what = "firmware",
                     std::string_view unit = "bytes");

    struct Told {
        std::optional<ProgressState> bar;  // a terminal: the bar to draw now
        std::string line;                  // otherwise: a line at a new tenth (with its line break)
        bool complete = false;             // 100%: the bar is drawn for the last time
    };
    // `sent` bytes of `size` are on the wire (the size as the transfer announced it on the line).
    Told update(std::uintmax_t sent, std::uintmax_t size);

private:
    bool terminal_;
    std::uintmax_t size_;
    std::string_view what_;
    std::string_view unit_;
    std::chrono::steady_clock::time_point started_;
    int last_tenth_ = 0;
};

// The bar on one terminal line, redrawn in place ("\r" and the line, blanked to the length of the
// one before) and never wider than the terminal, asked at every redraw.
class ProgressBar {
public:
    explicit ProgressBar(std::function<int()> columns) : columns_(std::move(columns)) {}

    // The text that redraws the bar with `state`.
    std::string draw(const ProgressState& state);
    // The line break that ends a bar left open (before other text, or at the end); empty when
    // none is.
    std::string finish();

private:
    std::function<int()> columns_;
    std::size_t last_length_ = 0;
    bool open_ = false;
};

}  // namespace orven
