// The window program's start-up, next to a minimal wxWidgets frame measured the same way: each
// program is started on the current display with a temporary HOME, the time from the spawn to its
// top-level window being mapped is taken, its resident memory is read once the window has settled,
// and the window is then closed as a user closes it. The two programs take turns (window, frame,
// window, frame...), so a change in the machine's load falls on both alike; medians of RUNS starts
// each after one warm-up start each, and the ratios of the medians.
//
// Built only with the window program; Xlib is loaded at run time, nothing here links the toolkit.

#if defined(ORVEN_WINDOW_BIN) && defined(ORVEN_MINIMAL_FRAME_BIN) && __has_include(<X11/Xlib.h>)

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
    send_delete_window(x, display, window);
    const bool ended = reap(pid, EXIT_LIMIT);
    std::this_thread::sleep_for(QUIET);
    if (!rss) throw std::runtime_error("cannot read the resident memory of " + program);
    if (!ended) throw std::runtime_error(program + " did not end within 10 s of closing its window");
    return {Ms(shown - spawned).count(), *rss};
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
    std::vector<double> shown_ms, rss_kib;
};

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

    Program programs[] = {{"window", ORVEN_WINDOW_BIN, "DMX Config Tool", {}, {}},
                          {"minimal", ORVEN_MINIMAL_FRAME_BIN, "Minimal Frame", {}, {}}};
    for (auto _ : state) {
        try {
            // Warm-up: caches, fonts, the first settings file.
            for (Program& p : programs) measure_once(x, p.path, p.title, environment);
            for (int i = 0; i < RUNS; ++i) {
                for (Program& p : programs) {
                    const Sample sample = measure_once(x, p.path, p.title, environment);
                    p.shown_ms.push_back(sample.shown_ms);
                    p.rss_kib.push_back(sample.rss_kib);
                }
            }
        } catch (const std::exception& error) {
            state.SkipWithError(error.what());
            break;
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    if (programs[0].shown_ms.size() != programs[1].shown_ms.size() || programs[0].shown_ms.empty()) return;
    for (const Program& p : programs) {
        const std::string key = p.key;
        state.counters[key + "_shown_ms"] = median(p.shown_ms);
        state.counters[key + "_shown_min_ms"] = *std::min_element(p.shown_ms.begin(), p.shown_ms.end());
        state.counters[key + "_shown_max_ms"] = *std::max_element(p.shown_ms.begin(), p.shown_ms.end());
        state.counters[key + "_rss_mib"] = median(p.rss_kib) / 1024.0;
        state.counters[key + "_rss_min_mib"] = *std::min_element(p.rss_kib.begin(), p.rss_kib.end()) / 1024.0;
        state.counters[key + "_rss_max_mib"] = *std::max_element(p.rss_kib.begin(), p.rss_kib.end()) / 1024.0;
    }
    state.counters["shown_ratio"] = median(programs[0].shown_ms) / median(programs[1].shown_ms);
    state.counters["rss_ratio"] = median(programs[0].rss_kib) / median(programs[1].rss_kib);
    state.counters["runs"] = static_cast<double>(programs[0].shown_ms.size());
}

}  // namespace

BENCHMARK(BM_WindowShown)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

#endif
