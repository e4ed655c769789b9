// The cable's transmitter on a pseudo-terminal: how long a posted frame takes to reach the line,
// and how often the transmitter wakes up while there is nothing to send.

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/journal.h"
#include "app/journal_files.h"
#include "line/cable.h"
#include "temp_dir.h"

using namespace orven;

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t SEND_SIZE = 1 + FRAME_SIZE;  // break byte + frame

class NoPorts : public PortEnumerator {
public:
    std::vector<PortInfo> list_ports() override { return {}; }
};

// A pty pair whose master is read by a thread that notes when each chunk arrived.
class Line {
public:
    Line() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) throw std::runtime_error("pty");
        char name[256] = {};
        if (::ptsname_r(master_, name, sizeof name) != 0) throw std::runtime_error("ptsname");
        slave_name_ = name;
        if (::pipe2(stop_, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    }
    ~Line() {
        stop_reading();
        ::close(master_);
        ::close(stop_[0]);
        ::close(stop_[1]);
    }
    const std::string& slave_name() const { return slave_name_; }

    // Call once the slave is open.
    void start_reading() {
        reader_ = std::thread([this] { read_loop(); });
    }
    void stop_reading() {
        if (!reader_.joinable()) return;
        char c = 'x';
        [[maybe_unused]] auto n = ::write(stop_[1], &c, 1);
        reader_.join();
    }
    // When byte number `index` (from 0) arrived; waits for it (bounded).
    Clock::time_point arrival_of(std::size_t index) {
        std::unique_lock lock(mutex_);
        arrived_.wait_for(lock, std::chrono::seconds(5), [&] { return total_ > index; });
        for (const auto& [end, when] : chunks_) {
            if (end > index) return when;
        }
        return Clock::time_point::max();
    }

private:
    void read_loop() {
        std::uint8_t buf[4096];
        for (;;) {
            pollfd fds[2] = {{stop_[0], POLLIN, 0}, {master_, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) continue;
            if (fds[0].revents & POLLIN) return;
            if (fds[1].revents & POLLIN) {
                ssize_t got = ::read(master_, buf, sizeof buf);
                auto now = Clock::now();
                if (got > 0) {
                    std::lock_guard lock(mutex_);
                    total_ += static_cast<std::size_t>(got);
                    chunks_.emplace_back(total_, now);
                    arrived_.notify_all();
                    continue;
                }
            }
            if (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) return;
        }
    }

    int master_ = -1;
    int stop_[2] = {-1, -1};
    std::string slave_name_;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::size_t total_ = 0;
    std::vector<std::pair<std::size_t, Clock::time_point>> chunks_;  // bytes so far, when
};

std::set<std::string> task_ids() {
    std::set<std::string> ids;
    if (DIR* dir = ::opendir("/proc/self/task")) {
        while (dirent* e = ::readdir(dir)) {
            if (e->d_name[0] != '.') ids.insert(e->d_name);
        }
        ::closedir(dir);
    }
    return ids;
}

// Voluntary plus involuntary context switches of one thread so far.
long context_switches(const std::string& tid) {
    std::ifstream status("/proc/self/task/" + tid + "/status");
    long total = 0;
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "voluntary_ctxt_switches:" || key == "nonvoluntary_ctxt_switches:") {
            status >> value;
            total += value;
        }
    }
    return total;
}

// Starts the cable and returns its transmitter's thread id (the one task that is new).
std::string start_and_find_transmitter(Cable& cable) {
    auto before = task_ids();
    cable.start();
    for (int tries = 0; tries < 1000; ++tries) {
        for (const auto& id : task_ids()) {
            if (!before.count(id)) return id;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return {};
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

// The same wake-ups with none of the cable's code: a thread waiting on a condition variable is
// woken, writes one byte to its own pseudo-terminal and drains it, and a reader notes its arrival.
// Sampled in turn with the cable, it shows the machine's own share of the latency (scheduling, the
// pty layer) under the same conditions.
class BareWaker {
public:
    BareWaker() {
        slave_ = ::open(line_.slave_name().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (slave_ < 0) throw std::runtime_error("cannot open the pseudo-terminal");
        termios raw{};
        ::tcgetattr(slave_, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(slave_, TCSANOW, &raw);
        line_.start_reading();
        worker_ = std::thread([this] { work(); });
    }
    ~BareWaker() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
            wake_.notify_all();
        }
        worker_.join();
        line_.stop_reading();
        ::close(slave_);
    }
    BareWaker(const BareWaker&) = delete;
    BareWaker& operator=(const BareWaker&) = delete;

    // Microseconds from the wake-up call to the byte's arrival.
    double sample() {
        const auto posted_at = Clock::now();
        const std::size_t index = posted_;
        {
            std::unique_lock lock(mutex_);
            ++posted_;
            wake_.notify_all();
            sent_.wait(lock, [&] { return written_ == posted_; });
        }
        return std::chrono::duration<double, std::micro>(line_.arrival_of(index) - posted_at).count();
    }

private:
    void work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return stop_ || posted_ > written_; });
            if (stop_) return;
            lock.unlock();
            const std::uint8_t byte = 0;
            [[maybe_unused]] auto n = ::write(slave_, &byte, 1);
            ::tcdrain(slave_);
            lock.lock();
            ++written_;
            sent_.notify_all();
        }
    }

    Line line_;
    int slave_ = -1;
    std::mutex mutex_;
    std::condition_variable wake_, sent_;
    std::size_t posted_ = 0, written_ = 0;
    bool stop_ = false;
    std::thread worker_;
};

// From the call that posts a configuration frame to the arrival of the send's first byte (the
// break byte) on the master side. Each post waits for the previous send to finish, so every
// sample starts with an idle transmitter. Each sample is followed by one of the bare wake-ups.
// Second argument 1: every report is recorded in a journal in a temporary folder, as the
// programs record it (the transmitter hands it to the journal's queue; its writer thread writes
// the file meanwhile).
void BM_PostToWireLatency(benchmark::State& state) {
    const int posts = static_cast<int>(state.range(0));
    const bool journalled = state.range(1) != 0;
    std::vector<double> micros, bare_micros;
    for (auto _ : state) {
        Line line;
        BareWaker bare;
        const test_support::TempDir folder("orven-bench-journal-");
        LineJournal journal(std::make_unique<JournalFolder>(folder.path()), "orven-bench");
        Cable cable(std::make_shared<NoPorts>(), make_serial_port());
        if (journalled) cable.set_report_cb([&journal](const SendReport& report) { journal.record(report); });
        cable.start();
        if (const ConnectResult opened = cable.connect(line.slave_name()); !opened) {
            state.SkipWithError(("connect: " + describe(opened)).c_str());
            return;
        }
        line.start_reading();
        Frame frame{};
        frame[0] = 0x91;
        for (int i = 0; i < posts; ++i) {
            frame[1] = static_cast<std::uint8_t>(i);
            auto posted = Clock::now();
            if (!cable.set_cmd_data_wait(frame)) {
                state.SkipWithError("send failed");
                return;
            }
            auto first_byte = line.arrival_of(static_cast<std::size_t>(i) * SEND_SIZE);
            micros.push_back(std::chrono::duration<double, std::micro>(first_byte - posted).count());
            bare_micros.push_back(bare.sample());
        }
        line.stop_reading();
        cable.exit();
        cable.join();
        if (journalled && (!journal.flush(std::chrono::seconds(10)) ||
                           std::filesystem::file_size(folder.path() / "journal.jsonl") == 0)) {
            state.SkipWithError("the journal was not written");
            return;
        }
    }
    state.counters["median_us"] = percentile(micros, 0.5);
    state.counters["p99_us"] = percentile(micros, 0.99);
    state.counters["max_us"] = percentile(micros, 1.0);
    state.counters["samples"] = static_cast<double>(micros.size());
    state.counters["bare_p99_us"] = percentile(bare_micros, 0.99);
}
BENCHMARK(BM_PostToWireLatency)
    ->Args({500, 0})
    ->Args({500, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Context switches of the transmitter thread over one second with nothing to send; argument 1:
// the port is open, 0: not connected. Goal: none.
void BM_IdleWakeups(benchmark::State& state) {
    const bool connected = state.range(0) != 0;
    double wakeups = 0;
    for (auto _ : state) {
        Line line;
        Cable cable(std::make_shared<NoPorts>(), make_serial_port());
        std::string tid = start_and_find_transmitter(cable);
        if (tid.empty()) {
            state.SkipWithError("transmitter thread not found");
            return;
        }
        if (const ConnectResult opened = connected ? cable.connect(line.slave_name()) : ConnectResult{}; !opened) {
            state.SkipWithError(("connect: " + describe(opened)).c_str());
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let it settle into its wait
        long before = context_switches(tid);
        std::this_thread::sleep_for(std::chrono::seconds(1));
        wakeups = static_cast<double>(context_switches(tid) - before);
        cable.exit();
        cable.join();
    }
    state.counters["idle_wakeups_per_s"] = wakeups;
}
BENCHMARK(BM_IdleWakeups)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
