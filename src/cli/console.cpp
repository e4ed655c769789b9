#include "cli/console.h"

#include <utility>

#include "app/line_log.h"
#include "app/line_words.h"
#include "cli/platform.h"
#include "cli/text.h"

namespace orven {

Console::Console(std::function<void(std::string_view)> write, std::function<int()> columns)
    : write_(std::move(write)), columns_(std::move(columns)), thread_([this] { run(); }) {}

Console::~Console() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void Console::report(const SendReport& report) { put(report); }

void Console::say(std::string text) { put(std::move(text)); }

void Console::bar(const ProgressState& state) { put(state); }

void Console::end_bar() { put(EndBar{}); }

void Console::put(Item item) {
    {
        std::lock_guard lock(mutex_);
        if (std::holds_alternative<ProgressState>(item) && !waiting_.empty() &&
            std::holds_alternative<ProgressState>(waiting_.back())) {
            waiting_.back() = std::move(item);  // a newer bar replaces the one not drawn yet
            return;
        }
        if (waiting_.size() >= MAX_WAITING) {
            // A bar or its end is not a line: the next draw (or line) stands for it.
            const Item& oldest = waiting_.front();
            if (std::holds_alternative<SendReport>(oldest) || std::holds_alternative<std::string>(oldest)) ++lost_;
            waiting_.pop_front();
            ++done_count_;
        }
        waiting_.push_back(std::move(item));
        ++put_count_;
    }
    wake_.notify_one();
}

void Console::flush() {
    std::unique_lock lock(mutex_);
    const std::uint64_t wanted = put_count_;
    written_.wait(lock, [&] { return done_count_ >= wanted; });
}

void Console::run() {
    // A reader of standard error that went away fails the writes here; it never ends the process
    // half-way through a transfer.
    keep_running_on_broken_pipe();
    // The log folds a firmware transfer into one entry, so that each chunk is told as "Firmware
    // chunk 3 of 12"; one entry is all it needs to keep.
    LineLog log(1);
    ProgressBar bar(columns_);
    const auto write = [&](const std::string& text) {
        if (!text.empty()) write_(text);
    };
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || !waiting_.empty() || lost_ > 0; });
        if (waiting_.empty() && lost_ == 0) return;  // stopped, and everything is written
        std::deque<Item> batch;
        batch.swap(waiting_);
        const std::size_t lost = std::exchange(lost_, 0);
        lock.unlock();

        if (lost > 0) {
            write(bar.finish() + clock_text(std::chrono::system_clock::now()) + "  " + std::to_string(lost) +
                  (lost == 1 ? " line" : " lines") + " not shown: standard error could not keep up\n");
        }
        for (const Item& item : batch) {
            if (const auto* report = std::get_if<SendReport>(&item)) {
                log.add(*report);
                // The reasons come from the system and the port name from the user: printable.
                write(bar.finish() + printable(status_text(log.back())) + '\n');
            } else if (const auto* text = std::get_if<std::string>(&item)) {
                write(bar.finish() + *text);
            } else if (const auto* state = std::get_if<ProgressState>(&item)) {
                write(bar.draw(*state));
            } else {
                write(bar.finish());
            }
        }

        lock.lock();
        done_count_ += batch.size();
        written_.notify_all();
    }
}

}  // namespace orven
