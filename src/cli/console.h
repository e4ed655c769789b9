#pragma once
// Standard error while a command runs on the line: the frames --verbose tells ("12:03:05  Restart
// → all tubes", in the words of the window's status bar), the firmware progress and the command's
// own lines, written in the order handed over, by a thread of its own.
//
// Nothing the console does may hold up the line. A standard error nobody reads (a full pipe, a
// terminal paused with Ctrl+S, a reader gone away) stops only the console's thread: every other
// thread hands its text over and returns at once, the cable's transmitter (reports), the transfer
// (progress) and the command (its lines). What waits is bounded: past MAX_WAITING the oldest line
// is let go and counted, and a line says how many once standard error takes text again (or at
// the end). The bar is a state: only its newest values wait to be drawn.
//
// flush() waits until everything handed over before it is written, so that a command's last
// frame is told before its confirmation or its error; by then the line's work is done.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <variant>

#include "cli/progress.h"
#include "line/cable_results.h"

namespace orven {

class Console {
public:
    static constexpr std::size_t MAX_WAITING = 4096;

    // `write` writes text to standard error and returns once it is out; it runs on the console's
    // thread only. `columns` is the terminal's width, asked at every redraw of the bar.
    Console(std::function<void(std::string_view text)> write, std::function<int()> columns);
    // Writes what is waiting, then ends the thread.
    ~Console();
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    // Any thread; none of these waits for standard error.
    // A frame the cable reported (--verbose), told as the window's status bar tells it.
    void report(const SendReport& report);
    // The command's own text: whole lines.
    void say(std::string text);
    // The bar redrawn with `state`; ended by end_bar(), or by the next line.
    void bar(const ProgressState& state);
    void end_bar();

    // Returns once everything handed over before the call is written.
    void flush();

private:
    struct EndBar {};
    using Item = std::variant<SendReport, std::string, ProgressState, EndBar>;

    void put(Item item);
    void run();

    std::function<void(std::string_view)> write_;
    std::function<int()> columns_;
    std::mutex mutex_;
    std::condition_variable wake_;     // the thread: something waits, or stop
    std::condition_variable written_;  // flush: the thread has written up to a number
    std::deque<Item> waiting_;
    std::size_t lost_ = 0;             // lines let go since the thread last took the queue
    std::uint64_t put_count_ = 0;      // items handed over (kept or let go)
    std::uint64_t done_count_ = 0;     // items written or let go
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace orven
