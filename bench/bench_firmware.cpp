// The firmware transfer on a pseudo-terminal: the period of one chunk against its floor (the
// 20 ms wait before each chunk, the 1 ms pause after the break, the 5 ms pause after the frame,
// plus the time the writes themselves take), and the whole time for a 64 KiB file.
//
// Needs the test helpers (pseudo-terminal, fake view); without them this file adds nothing.

#if __has_include("pty_line.h") && __has_include("fake_view.h")

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "line/cable.h"
#include "app/communicator.h"
#include "fake_view.h"
#include "pty_line.h"
#include "line/port_enum.h"
#include "line/serial_port.h"
#include "line_writes.h"

using namespace orven;

namespace {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

class NoPorts : public PortEnumerator {
public:
    std::vector<PortInfo> list_ports() override { return {}; }
};

std::filesystem::path write_firmware(std::size_t size) {
    std::string pattern = (std::filesystem::temp_directory_path() / "orven-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    const std::filesystem::path file = std::filesystem::path(pattern) / "fw.bin";
    std::ofstream out(file, std::ios::binary);
    for (std::size_t i = 0; i < size; ++i) out.put(static_cast<char>((i * 167 + 13) & 0xFF));
    return file;
}

void BM_FirmwareTransfer64KiB(benchmark::State& state) {
    constexpr std::size_t SIZE = 64 * 1024;
    constexpr std::size_t CHUNKS = SIZE / FW_CHUNK_SIZE;
    const std::filesystem::path file = write_firmware(SIZE);
    double write_ms = 0;
    {
        test_support::PseudoTerminal line;
        write_ms = bench::send_write_ms(line.slave_name(), 200);
    }

    double period_ms = 0, total_s = 0;
    for (auto _ : state) {
        test_support::PseudoTerminal line;
        // The real pauses (the default pacer).
        Communicator comm([] { return std::make_unique<test_support::FakeView>(); },
                          [] { return std::make_unique<Cable>(std::make_shared<NoPorts>(), make_serial_port()); });
        if (!comm.cable().connect(line.slave_name())) {
            state.SkipWithError("cannot open the pseudo-terminal");
            break;
        }
        const auto t0 = Clock::now();
        const bool ok = comm.update_firmware(ALL_TUBES, file).ok();
        const auto t1 = Clock::now();
        const auto sends = line.wait_sends(1 + CHUNKS, std::chrono::seconds(10));
        if (!ok || sends.size() != 1 + CHUNKS) {
            state.SkipWithError("the transfer did not complete");
            break;
        }
        // From the first data frame to the last, as seen on the line.
        period_ms = Ms(sends.back().arrived - sends[1].arrived).count() / double(CHUNKS - 1);
        total_s = Ms(t1 - t0).count() / 1000.0;
    }
    std::filesystem::remove_all(file.parent_path());

    const double pauses_ms = Ms(Communicator::FW_CHUNK_GAP + Cable::BREAK_PAUSE + Cable::FRAME_PAUSE).count();
    const double floor_ms = pauses_ms + write_ms;
    state.counters["period_ms"] = period_ms;
    state.counters["floor_ms"] = floor_ms;
    state.counters["ratio"] = period_ms / floor_ms;
    state.counters["write_ms"] = write_ms;
    state.counters["total_s"] = total_s;
    state.counters["total_floor_s"] = (Ms(Communicator::FW_SIZE_GAP).count() + CHUNKS * floor_ms) / 1000.0;
    // On a real line the frame itself takes its time: the break byte at 19200 baud (start bit,
    // 8 data bits, 2 stop bits) and 513 slots of 11 bits at 250000 baud.
    const double real_line_ms = pauses_ms + 11.0 / 19200.0 * 1000.0 + 513.0 * 11.0 / 250000.0 * 1000.0;
    state.counters["real_line_period_ms"] = real_line_ms;
    state.counters["real_line_total_s"] = (Ms(Communicator::FW_SIZE_GAP).count() + CHUNKS * real_line_ms) / 1000.0;
}

}  // namespace

BENCHMARK(BM_FirmwareTransfer64KiB)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

#endif
