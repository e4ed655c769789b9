#pragma once
// --verbose: every frame the cable reports, printed on standard error in the words of the window's
// status bar ("12:03:05  Restart → all tubes"), on a thread of its own.
//
// The cable reports on its transmitter thread, which must never wait for a terminal or a pipe:
// put() only queues the report (bounded; past MAX_WAITING the oldest is let go and a line says how
// many were) and the printer's thread writes it. flush() waits until everything put so far is
// printed, so a command's last frame is on standard error before its confirmation or its error.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "line/cable_results.h"

namespace orven {

class LinePrinter {
public:
    static constexpr std::size_t MAX_WAITING = 4096;

    // `write` prints one line (with its line break); it runs on the printer's thread.
    explicit LinePrinter(std::function<void(const std::string& line)> write);
    // Prints what is waiting, then ends the thread.
    ~LinePrinter();
    LinePrinter(const LinePrinter&) = delete;
    LinePrinter& operator=(const LinePrinter&) = delete;

    // Any thread; never waits for the printing.
    void put(const SendReport& report);
    // Returns once every report put before the call has been printed.
    void flush();

private:
    void run();

    std::function<void(const std::string&)> write_;
    std::mutex mutex_;
    std::condition_variable wake_;     // the thread: a report waits, or stop
    std::condition_variable printed_;  // flush: the thread has printed up to a number
    std::deque<SendReport> waiting_;
    std::size_t lost_ = 0;
    std::uint64_t put_count_ = 0;      // reports put (kept or let go)
    std::uint64_t done_count_ = 0;     // reports printed or let go
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace orven
