#include "cli/line_printer.h"

#include <utility>

#include "app/line_log.h"
#include "app/line_words.h"
#include "cli/text.h"

namespace orven {

LinePrinter::LinePrinter(std::function<void(const std::string&)> write)
    : write_(std::move(write)), thread_([this] { run(); }) {}

LinePrinter::~LinePrinter() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void LinePrinter::put(const SendReport& report) {
    {
        std::lock_guard lock(mutex_);
        if (waiting_.size() >= MAX_WAITING) {
            waiting_.pop_front();
            ++lost_;
            ++done_count_;
        }
        waiting_.push_back(report);
        ++put_count_;
    }
    wake_.notify_one();
}

void LinePrinter::flush() {
    std::unique_lock lock(mutex_);
    const std::uint64_t wanted = put_count_;
    printed_.wait(lock, [&] { return done_count_ >= wanted; });
}

void LinePrinter::run() {
    // The log folds a firmware transfer into one entry, so that each chunk is told as "Firmware
    // chunk 3 of 12"; one entry is all it needs to keep.
    LineLog log(1);
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || !waiting_.empty(); });
        if (waiting_.empty()) return;  // stopped, and everything is printed
        std::deque<SendReport> batch;
        batch.swap(waiting_);
        const std::size_t lost = std::exchange(lost_, 0);
        lock.unlock();

        if (lost > 0) {
            write_(clock_text(std::chrono::system_clock::now()) + "  " + std::to_string(lost) +
                   (lost == 1 ? " frame" : " frames") + " not shown: standard error could not keep up\n");
        }
        for (const SendReport& report : batch) {
            log.add(report);
            // The reasons come from the system and the port name from the user: printable.
            write_(printable(status_text(log.back())) + '\n');
        }

        lock.lock();
        done_count_ += batch.size();
        printed_.notify_all();
    }
}

}  // namespace orven
