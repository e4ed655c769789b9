// The window program's start-up, next to its floor (a frame with the same controls and no program
// behind them, control_floor.cpp) and a minimal wxWidgets frame, all measured the same way: each
// program is started on the current display with a temporary HOME, the time from the spawn to its
// top-level window being mapped is taken, its resident memory, page faults and processor time are
// read once the window has settled, and the window is then closed as a user closes it. The
// programs take turns (window, floor, minimal frame, window...), so a change in the machine's load
// falls on all alike; medians of RUNS starts each (ORVEN_BENCH_STARTS to change it) after one
// warm-up start each, and the ratios of the window's medians to the floor's.
// ORVEN_BENCH_WINDOW names another build of the window program to measure in its place (a variant
// tried against the same floor); its pictures must lie beside it as beside the built one.
//
// Built only with the window program; Xlib is loaded at run time, nothing here links the toolkit.

#if defined(ORVEN_WINDOW_BIN) && defined(ORVEN_CONTROL_FLOOR_BIN) && defined(ORVEN_MINIMAL_FRAME_BIN) && \
    __has_include(<X11/Xlib.h>)

#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// Last: Xlib's macros (None, Status, Bool, ...) must not reach anything else.
#include "x11_windows.h"

extern char** environ;

namespace {

using namespace x11_windows;

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

constexpr int RUNS = 21;
constexpr auto SETTLE = std::chrono::milliseconds(500);
// After a program has ended, the X server and the kernel are still tearing down what it had (its
// windows, some tens of MiB of pages); the next start waits for that instead of competing with it.
constexpr auto QUIET = std::chrono::milliseconds(300);
constexpr auto SHOW_LIMIT = std::chrono::seconds(30);
constexpr auto EXIT_LIMIT = std::chrono::seconds(10);

int starts() {
    const char* given = std::getenv("ORVEN_BENCH_STARTS");
    const int n = given != nullptr ? std::atoi(given) : 0;
    return n > 0 ? n : RUNS;
}

// Page faults and processor time (user and system) of a process so far, from /proc/<pid>/stat.
struct Usage {
    double minor_faults = 0;
    double major_faults = 0;
    double cpu_ms = 0;
};

std::optional<Usage> usage_of(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return std::nullopt;
    // The command name (field 2) is in parentheses and may hold blanks: count from after it.
    const auto close = line.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(line.substr(close + 2));
    std::vector<std::string> f;
    for (std::string field; fields >> field;) f.push_back(field);
    // Fields 3.. from here: state (3), ..., minflt (10), cminflt, majflt (12), cmajflt, utime (14), stime (15).
    if (f.size() < 13) return std::nullopt;
    const double tick_ms = 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
    return Usage{std::stod(f[7]), std::stod(f[9]), (std::stod(f[11]) + std::stod(f[12])) * tick_ms};
}

// VmRSS of a process in KiB, or nothing.
std::optional<double> resident_kib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            double kib = 0;
            if (status >> kib) return kib;
            return std::nullopt;
        }
        status.ignore(1 << 16, '\n');
    }
    return std::nullopt;
}

// This process's environment with HOME replaced (and the XDG folders following it), the
// accessibility bridge off as in the test runs.
class ChildEnvironment {
public:
    explicit ChildEnvironment(const std::filesystem::path& home) {
        const char* const replaced[] = {"HOME=", "NO_AT_BRIDGE=", "XDG_CONFIG_HOME=", "XDG_CACHE_HOME=",
                                        "XDG_DATA_HOME=", "XDG_STATE_HOME="};
        for (char** e = environ; *e; ++e) {
            const bool drop = std::any_of(std::begin(replaced), std::end(replaced),
                                          [&](const char* key) { return std::strncmp(*e, key, std::strlen(key)) == 0; });
            if (!drop) entries_.emplace_back(*e);
        }
        entries_.push_back("HOME=" + home.string());
        entries_.push_back("NO_AT_BRIDGE=1");
        for (auto& entry : entries_) pointers_.push_back(entry.data());
        pointers_.push_back(nullptr);
    }
    char** get() { return pointers_.data(); }

private:
    std::vector<std::string> entries_;
    std::vector<char*> pointers_;
};

struct Sample {
    double shown_ms = 0;
    double rss_kib = 0;
    Usage usage;
};

// Ends the child: waits for it for `limit`, then kills it. True when it ended by itself.
bool reap(pid_t pid, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    int status = 0;
    while (Clock::now() < deadline) {
        if (::waitpid(pid, &status, WNOHANG) == pid) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return false;
}

// One run: spawn, wait for the window, settle, read the memory, close, reap.
Sample measure_once(const Xlib& x, const std::string& program, const std::string& title,
                    ChildEnvironment& environment) {
    XConnection connection(x);
    Display* display = connection.get();
    if (!display) throw std::runtime_error("cannot open the display");
    const Window root = x.root_window(display);
    // Told about every window mapped on the root, so the first map is seen when it happens.
    x.select_input(display, root, SubstructureNotifyMask);
    x.flush(display);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char> path(program.begin(), program.end());
    path.push_back('\0');
    char* argv[] = {path.data(), nullptr};

    pid_t pid = 0;
    const auto spawned = Clock::now();
    const int spawn_error = ::posix_spawn(&pid, path.data(), &actions, nullptr, argv, environment.get());
    posix_spawn_file_actions_destroy(&actions);
    if (spawn_error != 0) throw std::runtime_error("cannot start " + program + ": " + std::strerror(spawn_error));

    Window window = 0;
    auto shown = Clock::time_point{};
    auto next_full_search = spawned + std::chrono::milliseconds(50);
    while (!window && Clock::now() < spawned + SHOW_LIMIT) {
        while (!window && x.pending(display) > 0) {
            XEvent event{};
            x.next_event(display, &event);
            if (event.type == MapNotify) {
                window = find_shown_window(x, display, event.xmap.window, pid, title);
                if (window) shown = Clock::now();
            }
        }
        if (window) break;
        // A window manager may map the program's window inside its own frame; look everywhere
        // now and then too.
        if (Clock::now() >= next_full_search) {
            window = find_shown_window(x, display, root, pid, title);
            if (window) shown = Clock::now();
            next_full_search = Clock::now() + std::chrono::milliseconds(50);
            if (window) break;
        }
        if (::waitpid(pid, nullptr, WNOHANG) == pid) throw std::runtime_error(program + " ended without a window");
        pollfd p{x.connection_number(display), POLLIN, 0};
        ::poll(&p, 1, 10);
    }
    if (!window) {
        reap(pid, std::chrono::milliseconds(0));
        throw std::runtime_error(program + ": no window within 30 s");
    }

    std::this_thread::sleep_for(SETTLE);
    const auto rss = resident_kib(pid);
    const auto usage = usage_of(pid);
    send_delete_window(x, display, window);
    const bool ended = reap(pid, EXIT_LIMIT);
    std::this_thread::sleep_for(QUIET);
    if (!rss || !usage) throw std::runtime_error("cannot read the resident memory of " + program);
    if (!ended) throw std::runtime_error(program + " did not end within 10 s of closing its window");
    return {Ms(shown - spawned).count(), *rss, *usage};
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Program {
    const char* key;  // counter prefix
    std::string path;
    std::string title;
    std::vector<double> shown_ms, rss_kib, faults, cpu_ms;
};

// The median and the lowest and highest of a series, as counters key_name, key_name_min and
// key_name_max.
void add_series(benchmark::State& state, const std::string& name, const std::vector<double>& values, double scale) {
    state.counters[name] = median(values) * scale;
    state.counters[name + "_min"] = *std::min_element(values.begin(), values.end()) * scale;
    state.counters[name + "_max"] = *std::max_element(values.begin(), values.end()) * scale;
}

void BM_WindowShown(benchmark::State& state) {
    const char* display_name = std::getenv("DISPLAY");
    if (!display_name || !*display_name) {
        state.SkipWithError("no DISPLAY");
        return;
    }
    Xlib x;
    if (!x.ok()) {
        state.SkipWithError("libX11 not available");
        return;
    }
    // Held for the whole series: an X server resets when its last client leaves (unless started
    // with -noreset), and GTK then probes OpenGL again at the next start (tens of MiB and
    // milliseconds more, for both programs alike), which would hide the programs' own figures.
    XConnection keep_server(x);
    std::string home_pattern = (std::filesystem::temp_directory_path() / "orven-bench-home-XXXXXX").string();
    if (::mkdtemp(home_pattern.data()) == nullptr) {
        state.SkipWithError("cannot make a temporary HOME");
        return;
    }
    const std::filesystem::path home = home_pattern;
    ChildEnvironment environment(home);

    const char* other_window = std::getenv("ORVEN_BENCH_WINDOW");
    const std::string window_bin = other_window != nullptr && *other_window ? other_window : ORVEN_WINDOW_BIN;
    Program programs[] = {{"window", window_bin, "DMX Config Tool", {}, {}, {}, {}},
                          {"floor", ORVEN_CONTROL_FLOOR_BIN, "Control Floor", {}, {}, {}, {}},
                          {"minimal", ORVEN_MINIMAL_FRAME_BIN, "Minimal Frame", {}, {}, {}, {}}};
    const int runs = starts();
    for (auto _ : state) {
        try {
            // Warm-up: caches, fonts, the first settings file.
            for (Program& p : programs) measure_once(x, p.path, p.title, environment);
            for (int i = 0; i < runs; ++i) {
                for (Program& p : programs) {
                    const Sample sample = measure_once(x, p.path, p.title, environment);
                    p.shown_ms.push_back(sample.shown_ms);
                    p.rss_kib.push_back(sample.rss_kib);
                    p.faults.push_back(sample.usage.minor_faults + sample.usage.major_faults);
                    p.cpu_ms.push_back(sample.usage.cpu_ms);
                }
            }
        } catch (const std::exception& error) {
            state.SkipWithError(error.what());
            break;
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    const std::size_t taken = programs[2].shown_ms.size();
    if (taken == 0 || programs[0].shown_ms.size() != taken) return;
    for (const Program& p : programs) {
        const std::string key = p.key;
        add_series(state, key + "_shown_ms", p.shown_ms, 1.0);
        add_series(state, key + "_rss_mib", p.rss_kib, 1.0 / 1024.0);
        add_series(state, key + "_faults", p.faults, 1.0);
        add_series(state, key + "_cpu_ms", p.cpu_ms, 1.0);
    }
    const Program& window = programs[0];
    const Program& floor = programs[1];
    state.counters["shown_ratio"] = median(window.shown_ms) / median(floor.shown_ms);
    state.counters["rss_ratio"] = median(window.rss_kib) / median(floor.rss_kib);
    state.counters["cpu_ratio"] = median(window.cpu_ms) / median(floor.cpu_ms);
    // The ratio of each pair of neighbouring starts (the window, then the floor right after it):
    // its median and spread show how far the machine's load moved the comparison.
    std::vector<double> paired;
    for (std::size_t i = 0; i < taken; ++i) paired.push_back(window.shown_ms[i] / floor.shown_ms[i]);
    add_series(state, "paired_shown_ratio", paired, 1.0);
    state.counters["runs"] = static_cast<double>(taken);
}

}  // namespace

BENCHMARK(BM_WindowShown)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

#endif
