// orven-dmx monitor: how fast it decodes (in process, the JSON view, a 64 KiB firmware transfer),
// how long the real program takes for that transfer sent at once into its virtual cable (no
// pacing: the real line needs about 50 s for it), and its peak memory for that transfer and for
// 64 MiB of mixed line bytes (every address, noise, unfinished transfers).

#ifdef ORVEN_DMX_BIN

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <ostream>
#include <random>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include "cli/monitor.h"
#include "line/serial_port.h"
#include "protocol/dmx.h"

using namespace orven;

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t IMAGE_SIZE = 64 * 1024;

void add_send(std::vector<std::uint8_t>& bytes, const Frame& frame) {
    bytes.push_back(0x00);
    bytes.insert(bytes.end(), frame.begin(), frame.end());
}

// The line bytes of a firmware transfer of `size` random bytes to `target`.
void add_transfer(std::vector<std::uint8_t>& bytes, int target, std::size_t size, std::mt19937& gen) {
    std::vector<std::uint8_t> image(size);
    for (auto& b : image) b = static_cast<std::uint8_t>(gen());
    DmxConfigPacket announce(target);
    announce.set_update_filesize(static_cast<std::int64_t>(size));
    add_send(bytes, announce.get_message().value());
    for (std::size_t at = 0; at < size; at += FW_CHUNK_SIZE) {
        DmxConfigPacket chunk(target);
        chunk.set_update_data(static_cast<std::int64_t>(size - at),
                              std::span(image).subspan(at, std::min(FW_CHUNK_SIZE, size - at)));
        add_send(bytes, chunk.get_message().value());
    }
}

std::vector<std::uint8_t> firmware_capture() {
    std::mt19937 gen(1);
    std::vector<std::uint8_t> bytes;
    add_transfer(bytes, ALL_TUBES, IMAGE_SIZE, gen);
    return bytes;
}

// 64 MiB of everything: transfers to every address cut off half-way, commands to targets beyond
// 512, runs of noise.
std::vector<std::uint8_t> mixed_capture() {
    std::mt19937 gen(2);
    std::vector<std::uint8_t> bytes;
    int target = 1;
    while (bytes.size() < 64u * 1024 * 1024) {
        add_transfer(bytes, target, 4096 + gen() % 4096, gen);
        bytes.resize(bytes.size() - (gen() % 2) * 514 * 8);  // some transfers never end
        DmxConfigPacket other(1 + static_cast<int>(gen() % 65535));
        other.sync_tube();
        add_send(bytes, other.get_message().value());
        for (int i = 0; i < 300; ++i) bytes.push_back(static_cast<std::uint8_t>(gen()));
        target = target % 512 + 1;
    }
    DmxConfigPacket last(ALL_TUBES);
    last.restart_tube();
    add_send(bytes, last.get_message().value());
    add_send(bytes, last.get_message().value());  // the first is told once the second begins
    return bytes;
}

class NullBuffer : public std::streambuf {
protected:
    int_type overflow(int_type ch) override { return traits_type::not_eof(ch); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

void BM_MonitorDecode(benchmark::State& state) {
    const auto capture = firmware_capture();
    NullBuffer sink;
    std::ostream out(&sink);
    std::size_t sends = 0;
    for (auto _ : state) {
        Monitor monitor(out, Monitor::Options{Monitor::View::json});
        // In the slices a pseudo-terminal hands over.
        for (std::size_t at = 0; at < capture.size(); at += 4096) {
            monitor.feed(std::span(capture).subspan(at, std::min<std::size_t>(4096, capture.size() - at)),
                         Monitor::Clock::now());
        }
        monitor.finish(Monitor::Clock::now());
        sends += capture.size() / 514;
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(capture.size()));
    // Microseconds per send, from the time the iterations took.
    state.counters["us_per_send"] = benchmark::Counter(static_cast<double>(sends) / 1e6,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel(std::to_string(capture.size() / 514) + " sends");
}
BENCHMARK(BM_MonitorDecode)->Unit(benchmark::kMillisecond);

struct Child {
    pid_t pid = -1;
    int out = -1;  // its standard output
    int in = -1;   // its standard input
};

Child start(const std::vector<std::string>& args, bool input) {
    int out_pipe[2], in_pipe[2];
    if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(in_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
    std::vector<std::string> all{ORVEN_DMX_BIN};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    Child c;
    c.pid = ::fork();
    if (c.pid == 0) {
        if (input) ::dup2(in_pipe[0], STDIN_FILENO);
        ::dup2(out_pipe[1], STDOUT_FILENO);
        ::execv(ORVEN_DMX_BIN, argv.data());
        ::_exit(127);
    }
    ::close(out_pipe[1]);
    ::close(in_pipe[0]);
    c.out = out_pipe[0];
    if (input) {
        c.in = in_pipe[1];
    } else {
        ::close(in_pipe[1]);
    }
    return c;
}

// Reads the child's output until a line holds `text`; the line.
std::string read_until(int fd, const std::string& text, std::string& pending) {
    char buf[65536];
    for (;;) {
        for (auto nl = pending.find('\n'); nl != std::string::npos; nl = pending.find('\n')) {
            std::string line = pending.substr(0, nl);
            pending.erase(0, nl + 1);
            if (line.find(text) != std::string::npos) return line;
        }
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) throw std::runtime_error("the monitor ended before \"" + text + "\"");
        pending.append(buf, static_cast<std::size_t>(n));
    }
}

// Peak resident memory of the running child since its exec, in MiB (VmHWM: the child's own
// figure; its rusage would count the benchmark's memory it was forked from).
double peak_mib_of(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    }
    return -1;
}

void reap(Child& c) {
    ::close(c.out);
    if (c.in >= 0) ::close(c.in);
    int status = 0;
    ::waitpid(c.pid, &status, 0);
}

void BM_MonitorLive64KiB(benchmark::State& state) {
    const auto capture = firmware_capture();
    double burst_ms = 0, peak_mib = 0;
    for (auto _ : state) {
        Child child = start({"monitor", "--pty", "--json"}, false);
        std::string pending;
        const std::string banner = read_until(child.out, "virtual cable: ", pending);
        const std::string device = banner.substr(banner.find("/dev/"));
        auto port = make_serial_port();
        port->open(device);  // raw, 8N2, 250000 baud: the monitor has nothing to report
        const auto t0 = Clock::now();
        std::thread writer([&] { port->write_all(capture, Clock::now() + std::chrono::seconds(60)); });
        read_until(child.out, "\"kind\": \"firmware\"", pending);
        burst_ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        writer.join();
        port->close();
        peak_mib = peak_mib_of(child.pid);
        ::kill(child.pid, SIGINT);
        reap(child);
    }
    state.counters["burst_ms"] = burst_ms;
    state.counters["peak_mib"] = peak_mib;
    state.counters["sends"] = static_cast<double>(capture.size() / 514);
}
BENCHMARK(BM_MonitorLive64KiB)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_MonitorMemory64MiB(benchmark::State& state) {
    const auto capture = mixed_capture();
    double peak_mib = 0, seconds = 0;
    for (auto _ : state) {
        Child child = start({"monitor", "--json", "-"}, true);
        const auto t0 = Clock::now();
        std::thread writer([&] {
            std::size_t done = 0;
            while (done < capture.size()) {
                const ssize_t n = ::write(child.in, capture.data() + done, capture.size() - done);
                if (n <= 0) break;
                done += static_cast<std::size_t>(n);
            }
        });
        // The capture ends with the only restart: once it is decoded, everything before it is.
        std::string pending;
        read_until(child.out, "restart_tube", pending);
        seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        writer.join();
        peak_mib = peak_mib_of(child.pid);
        reap(child);
    }
    state.counters["peak_mib"] = peak_mib;
    state.counters["input_mib"] = static_cast<double>(capture.size()) / (1024.0 * 1024.0);
    state.counters["mb_per_s"] = static_cast<double>(capture.size()) / 1e6 / seconds;
}
BENCHMARK(BM_MonitorMemory64MiB)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

#endif
