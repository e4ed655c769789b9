// Rigs: the planner's time per plan (511 tubes in one full rotation, the most a cycle of the line
// can hold with its one spare address; 512 in a rotation, refused; 1,000 random maps), far below
// one frame's time on a real line; and `orven-dmx rig apply` of 64 tubes with static colours on
// the monitor's virtual cable against its floor: the cable's own pauses and writes for every frame
// plus the 0.5 s of the LED-mode procedure after every colour.

#ifdef ORVEN_DMX_BIN

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/communicator.h"
#include "app/rig_plan.h"
#include "line/cable.h"
#include "line/serial_port.h"
#include "line_writes.h"

using namespace orven;

namespace {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

// Tubes take line numbers from 2 upwards in the order of the pairs, as rows below a header line
// would: the first pair gets 2, the second 3.
std::vector<RigTube> rig_of(const std::vector<std::pair<int, int>>& from_to) {
    std::vector<RigTube> tubes;
    for (const auto& [from, to] : from_to) {
        RigTube t;
        t.line = tubes.size() + 2;
        t.from = from;
        t.address = to;
        tubes.push_back(t);
    }
    return tubes;
}

// Each tube moves one address up and the last wraps to 1: with 511 tubes, 510 goes to 511 and 511
// % 511 + 1 gives 1. Every target is thus still held by another tube, and address 512 stays free
// unless `tubes` is 512.
std::vector<RigTube> rotation(int tubes) {
    std::vector<std::pair<int, int>> map;
    for (int a = 1; a <= tubes; ++a) map.push_back({a, a % tubes + 1});
    return rig_of(map);
}

void BM_RigPlanRotation(benchmark::State& state) {
    const auto tubes = rotation(static_cast<int>(state.range(0)));
    bool planned = false;
    for (auto _ : state) {
        // A refused plan is timed like an accepted one; `planned` tells the two cases apart in the
        // results.
        const PlanResult plan = plan_rig(tubes, "bench.csv");
        planned = plan.ok();
        benchmark::DoNotOptimize(plan);
    }
    // A rate divides by the measured seconds and kInvert turns the result over, leaving time per
    // plan: 1,000 plans in 0.02 s give 0.001 / 0.02 = 0.05, inverted 20 us.
    state.counters["us_per_plan"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 1e-6, benchmark::Counter::kIsRate |
                                                                              benchmark::Counter::kInvert);
    state.counters["planned"] = planned ? 1 : 0;
    state.counters["frame_ms"] = static_cast<double>(frame_line_time().count()) / 1000.0;
}

// 1,000 maps as the tests make them: swaps, rotations, permutations and maps onto overlapping
// addresses of 2 to 511 tubes (every one leaves a spare address).
std::vector<std::vector<RigTube>> random_maps() {
    std::vector<std::vector<RigTube>> maps;
    // The seed fixes both the size and the kind of a map, so repeated runs of the same build plan
    // the same maps.
    for (unsigned seed = 1; seed <= 1000; ++seed) {
        std::mt19937 gen(seed);
        const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
        const int n = seed % 7 == 0 ? pick(256, 511) : pick(2, 64);
        std::vector<int> all(512);
        std::iota(all.begin(), all.end(), 1);
        std::shuffle(all.begin(), all.end(), gen);
        // The first n of the shuffled addresses, so no two tubes share a current address.
        std::vector<int> from(all.begin(), all.begin() + n);
        std::vector<int> to = from;
        // Swaps leave the last tube where it is when n is odd, and a shuffle may leave some tubes
        // in place. The rotation needs at least two tubes, which the smallest n gives.
        switch (seed % 4) {
            case 0: std::shuffle(to.begin(), to.end(), gen); break;
            case 1:
                for (std::size_t i = 0; i + 1 < to.size(); i += 2) std::swap(to[i], to[i + 1]);
                break;
            case 2: std::rotate(to.begin(), to.begin() + 1, to.end()); break;
            default: {
                // The pool starts with the n current addresses and adds up to n others, so targets
                // partly overlap them. For n = 10 it holds 20; for n = 300 the cap makes it 511
                // instead of 600, which keeps one address out of both lists.
                std::vector<int> pool(all.begin(), all.begin() + std::min(511, 2 * n));
                std::shuffle(pool.begin(), pool.end(), gen);
                to.assign(pool.begin(), pool.begin() + n);
                break;
            }
        }
        std::vector<std::pair<int, int>> map;
        for (std::size_t i = 0; i < from.size(); ++i) map.push_back({from[i], to[i]});
        maps.push_back(rig_of(map));
    }
    return maps;
}

void BM_RigPlanRandom1000(benchmark::State& state) {
    const auto maps = random_maps();
    // Adds up over all iterations, so 0 means that no map was refused in any pass.
    std::size_t refused = 0;
    double longest_us = 0;
    for (auto _ : state) {
        for (const auto& tubes : maps) {
            const auto t0 = Clock::now();
            const PlanResult plan = plan_rig(tubes, "bench.csv");
            longest_us = std::max(longest_us, Ms(Clock::now() - t0).count() * 1000.0);
            refused += plan.ok() ? 0u : 1u;
            benchmark::DoNotOptimize(plan);
        }
    }
    // The 1000.0 is the number of maps planned in one iteration and must follow the loop in
    // random_maps.
    state.counters["us_per_plan"] = benchmark::Counter(static_cast<double>(state.iterations()) * 1000.0 * 1e-6,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["longest_us"] = longest_us;
    state.counters["refused"] = static_cast<double>(refused);
}

// ---- rig apply on the virtual cable -----------------------------------------------------------

struct Child {
    pid_t pid = -1;
    int out = -1;
};

// Starts the program with `args`. The caller must wait for the pid and, with `read_out`, close
// `out`; otherwise `out` is -1 and the output is discarded.
Child spawn(const std::vector<std::string>& args, bool read_out) {
    int out[2] = {-1, -1};
    // Close-on-exec keeps the pipe's own descriptors out of programs started later; the copy dup2
    // makes on standard output does not carry the flag and survives the exec.
    if (read_out && ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
    std::vector<std::string> all{ORVEN_DMX_BIN};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of `all`, which must not change until the exec.
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDIN_FILENO);
        ::dup2(read_out ? out[1] : null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::execv(ORVEN_DMX_BIN, argv.data());
        ::_exit(127);
    }
    // Without this the parent would hold a write end itself, and reading `out` would never reach
    // its end after the child has gone.
    if (read_out) ::close(out[1]);
    return {pid, out[0]};
}

// Gives the exit code, or 128 plus the signal number for a child ended by a signal: SIGINT (2)
// gives 130. A wait interrupted by a signal is repeated.
int wait_for(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void BM_RigApply64StaticColours(benchmark::State& state) {
    constexpr int TUBES = 64;
    const std::string dir = (std::filesystem::temp_directory_path() / ("orven-bench-rig-" + std::to_string(::getpid())))
                                .string();
    std::filesystem::create_directories(dir);
    const std::string file = dir + "/rig.csv";
    {
        // The inner block closes the stream, so the rows are on file before the program reads
        // them.
        std::ofstream csv(file);
        csv << "address,led_mode,rgb\n";
        // Addresses run 1, 5, 9 up to 253. The colour is quoted because it holds commas; the last
        // row is 253,rgb-static,"63,128,192".
        for (int i = 0; i < TUBES; ++i) csv << 1 + 4 * i << ",rgb-static,\"" << i << ",128," << 255 - i << "\"\n";
    }
    const std::size_t frames = 2 * TUBES;  // a colour and its mode per tube
    double apply_s = 0, floor_s = 0, write = 0;
    for (auto _ : state) {
        Child monitor = spawn({"monitor", "--pty"}, true);
        std::string banner;
        char ch = 0;
        while (::read(monitor.out, &ch, 1) == 1 && ch != '\n') banner += ch;
        if (banner.rfind("virtual cable: ", 0) != 0) {
            state.SkipWithError("the monitor gave no virtual cable");
            break;
        }
        const std::string device = banner.substr(std::string("virtual cable: ").size());
        // The monitor's lines are read away, so it never waits for its output.
        std::thread drain([fd = monitor.out] {
            char buf[4096];
            while (::read(fd, buf, sizeof buf) > 0) {
            }
        });
        // Measured before the clock starts, on the same cable, so it adds to the floor but not to
        // `apply_s`.
        write = bench::send_write_ms(device, 100);
        const auto t0 = Clock::now();
        // The time covers the whole process, from its start to its exit.
        const int status = wait_for(spawn({"-p", device, "-y", "-q", "rig", "apply", file}, false).pid);
        apply_s = Ms(Clock::now() - t0).count() / 1000.0;
        ::kill(monitor.pid, SIGINT);
        // The monitor must end first: that closes its end of the pipe, the drain thread's read
        // returns 0, and the join can finish. The descriptor is closed only once no thread reads
        // it.
        wait_for(monitor.pid);
        drain.join();
        ::close(monitor.out);
        if (status != 0) {
            state.SkipWithError("rig apply failed");
            break;
        }
    }
    std::filesystem::remove_all(dir);
    const double per_frame_ms = Ms(Cable::BREAK_PAUSE + Cable::FRAME_PAUSE).count() + write;
    // The sum is in milliseconds: 128 frames at `per_frame_ms` each plus 64 gaps, which at 0.5 s
    // make 32 s by themselves.
    floor_s = (static_cast<double>(frames) * per_frame_ms + TUBES * Ms(Communicator::LED_MODE_GAP).count()) / 1000.0;
    state.counters["apply_s"] = apply_s;
    state.counters["floor_s"] = floor_s;
    state.counters["ratio"] = apply_s / floor_s;
    state.counters["frames"] = static_cast<double>(frames);
    state.counters["write_ms"] = write;
    // On a real line each frame takes its wire time too.
    state.counters["real_line_s"] =
        (static_cast<double>(frames) * static_cast<double>(frame_line_time().count()) / 1000.0 +
         TUBES * Ms(Communicator::LED_MODE_GAP).count()) /
        1000.0;
}

}  // namespace

BENCHMARK(BM_RigPlanRotation)->Arg(511)->Arg(512)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RigPlanRandom1000)->Unit(benchmark::kMillisecond);
// Real time is needed because the work happens in child processes, which this process's own CPU
// time leaves out.
BENCHMARK(BM_RigApply64StaticColours)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

#endif
