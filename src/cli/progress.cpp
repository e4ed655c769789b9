#include "cli/progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace orven {

namespace {

constexpr int MIN_BAR = 10;  // narrower than this, the bar says nothing
constexpr int MAX_BAR = 40;

}  // namespace

std::string format_duration(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
    // Rounded before the split, so 59.6 becomes 60 and shows as 1:00, not 0:60.
    const auto total = static_cast<long long>(std::llround(seconds));
    char buf[32];
    std::snprintf(buf, sizeof buf, "%lld:%02lld", total / 60, total % 60);
    return buf;
}

std::string format_rate(double bytes_per_second) {
    char buf[32];
    if (bytes_per_second >= 1024.0) {
        std::snprintf(buf, sizeof buf, "%.1f KiB/s", bytes_per_second / 1024.0);
    } else {
        std::snprintf(buf, sizeof buf, "%.0f B/s", bytes_per_second);
    }
    return buf;
}

std::string progress_bar_line(const ProgressState& state, int columns) {
    const int room = columns - 1;
    if (room <= 0) return {};
    const double percent = std::clamp(state.percent, 0.0, 100.0);
    char pct[8];
    std::snprintf(pct, sizeof pct, "%3d%%", static_cast<int>(percent));
    const std::string counts =
        std::to_string(state.sent) + "/" + std::to_string(state.size) + " " + std::string(state.unit);
    const double rate = state.seconds > 0 ? static_cast<double>(state.sent) / state.seconds : 0.0;
    std::string rate_text = format_rate(rate);
    if (state.unit != "bytes") {
        char per_second[48];
        std::snprintf(per_second, sizeof per_second, "%.1f %s/s", rate, std::string(state.unit).c_str());
        rate_text = per_second;
    }
    const std::string left =
        (rate > 0 ? format_duration(static_cast<double>(state.size - std::min(state.sent, state.size)) / rate)
                  : std::string("-:--")) +
        " left";

    // From the fullest to the barest; the first that fits wins, with a bar if there is room.
    const std::vector<std::string> tails{
        std::string(pct) + "  " + counts + "  " + rate_text + "  " + left,
        std::string(pct) + "  " + counts + "  " + left,
        std::string(pct) + "  " + counts,
        std::string(pct),
    };
    for (const std::string& tail : tails) {
        const int bar = std::min(MAX_BAR, room - static_cast<int>(tail.size()) - 3);  // "[", "] "
        if (bar < MIN_BAR) continue;
        const int filled = static_cast<int>(percent / 100.0 * bar);
        return "[" + std::string(static_cast<std::size_t>(filled), '#') +
               std::string(static_cast<std::size_t>(bar - filled), '-') + "] " + tail;
    }
    for (const std::string& tail : tails) {
        if (static_cast<int>(tail.size()) <= room) return tail;
    }
    return std::string(pct).substr(0, static_cast<std::size_t>(room));
}

FirmwareProgress::FirmwareProgress(bool terminal, std::uintmax_t size, std::string_view what, std::string_view unit)
    : terminal_(terminal), size_(size), what_(what), unit_(unit), started_(std::chrono::steady_clock::now()) {}

FirmwareProgress::Told FirmwareProgress::update(std::uintmax_t sent_in, std::uintmax_t size) {
    size_ = size;
    const std::uintmax_t sent = std::min(sent_in, size);
    const double percent =
        size == 0 ? 100.0 : std::clamp(static_cast<double>(sent) / static_cast<double>(size) * 100.0, 0.0, 100.0);
    Told told;
    told.complete = percent >= 100.0;
    if (terminal_) {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
        told.bar = ProgressState{sent, size_, percent, seconds, unit_};
        return told;
    }
    const int tenth = static_cast<int>(percent / 10.0);
    if (tenth > last_tenth_) {
        last_tenth_ = tenth;
        told.line = std::string(what_) + ": " + std::to_string(tenth * 10) + "% (" + std::to_string(sent) + " of " +
                    std::to_string(size_) + " " + std::string(unit_) + ")\n";
    }
    return told;
}

std::string ProgressBar::draw(const ProgressState& state) {
    const int columns = columns_ ? columns_() : 80;
    const std::string line = progress_bar_line(state, columns);
    // Blank out what is left of a longer previous line, never past the terminal's last column.
    const std::size_t room = columns > 1 ? static_cast<std::size_t>(columns - 1) : 0;
    std::string padded = line;
    const std::size_t clear_to = std::min(last_length_, room);
    if (padded.size() < clear_to) padded.append(clear_to - padded.size(), ' ');
    // The length without padding, as blanks need no clearing next time.
    last_length_ = line.size();
    open_ = true;
    return '\r' + padded;
}

std::string ProgressBar::finish() {
    // A repeated call adds no second newline.
    if (!open_) return {};
    open_ = false;
    last_length_ = 0;
    return "\n";
}

}  // namespace orven
