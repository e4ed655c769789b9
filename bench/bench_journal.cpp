// The journal of the line: what recording a report costs the thread that reports it (the cable's
// transmitter), how many lines a second its writer thread puts in the file, how soon a bench
// tube's lines are in the file, and what reading a full journal costs rig export and
// --changed-only.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/journal.h"
#include "app/journal_files.h"
#include "app/known_tubes.h"
#include "protocol/dmx.h"
#include "temp_dir.h"

using namespace orven;

namespace {

using Clock = std::chrono::steady_clock;

SendReport firmware_chunk_report() {
    // The longest frame the tool sends: a firmware chunk with 64 data bytes.
    std::vector<std::uint8_t> data(FW_CHUNK_SIZE, 0xA5);
    DmxConfigPacket packet(ALL_TUBES);
    packet.set_update_data(4096, data);
    SendReport report;
    report.frame = packet.get_message().value();
    report.port = "/dev/serial/by-id/usb-ORVEN_Config_Cable_OC0001-if00-port0";
    report.serial = "OC0001";
    report.wall_time = std::chrono::system_clock::now();
    return report;
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

// The time of each record() call, one every 200 µs (ten times a firmware transfer's rate on a
// pseudo-terminal), while the writer writes them to a file in a temporary folder.
void BM_JournalRecord(benchmark::State& state) {
    const int reports = static_cast<int>(state.range(0));
    const SendReport report = firmware_chunk_report();
    std::vector<double> micros;
    for (auto _ : state) {
        const test_support::TempDir folder("orven-bench-journal-");
        LineJournal journal(std::make_unique<JournalFolder>(folder.path()), "orven-bench");
        for (int i = 0; i < reports; ++i) {
            const auto start = Clock::now();
            journal.record(report);
            micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        if (!journal.flush(std::chrono::seconds(30))) {
            state.SkipWithError("the journal did not write its lines");
            return;
        }
    }
    state.counters["median_us"] = percentile(micros, 0.5);
    state.counters["p99_us"] = percentile(micros, 0.99);
    state.counters["max_us"] = percentile(micros, 1.0);
}
BENCHMARK(BM_JournalRecord)->Arg(5000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Lines a second into the file: reports handed over as fast as the queue takes them, timed
// until all are written (fewer than fill the file to its rotation).
void BM_JournalWrite(benchmark::State& state) {
    const int reports = static_cast<int>(state.range(0));
    const SendReport report = firmware_chunk_report();
    double seconds = 0;
    std::uintmax_t bytes = 0;
    for (auto _ : state) {
        const test_support::TempDir folder("orven-bench-journal-");
        LineJournal journal(std::make_unique<JournalFolder>(folder.path()), "orven-bench");
        const auto start = Clock::now();
        for (int i = 0; i < reports; ++i) {
            journal.record(report);
            // Keep within the queue, as a line of frames does: never more than it holds waits.
            if (i % 1024 == 1023 && !journal.flush(std::chrono::seconds(30))) break;
        }
        if (!journal.flush(std::chrono::seconds(30))) {
            state.SkipWithError("the journal did not write its lines");
            return;
        }
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
        bytes = std::filesystem::file_size(folder.path() / "journal.jsonl");
    }
    state.counters["lines_per_s"] = reports / seconds;
    state.counters["bytes_per_line"] = static_cast<double>(bytes) / reports;
}
BENCHMARK(BM_JournalWrite)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// rig address: a tube's frames (set-address, a setting, signalize) recorded, then flushed before
// the tube is told done; the time from its last frame's report until its lines are in the file.
void BM_JournalTubeFlush(benchmark::State& state) {
    const int tubes = static_cast<int>(state.range(0));
    const SendReport report = firmware_chunk_report();
    std::vector<double> micros;
    for (auto _ : state) {
        const test_support::TempDir folder("orven-bench-journal-");
        LineJournal journal(std::make_unique<JournalFolder>(folder.path()), "orven-bench");
        for (int i = 0; i < tubes; ++i) {
            journal.record(report);
            journal.record(report);
            const auto start = Clock::now();
            journal.record(report);
            if (!journal.flush(std::chrono::seconds(30))) {
                state.SkipWithError("the journal did not write its lines");
                return;
            }
            micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    state.counters["median_us"] = percentile(micros, 0.5);
    state.counters["p99_us"] = percentile(micros, 0.99);
    state.counters["max_us"] = percentile(micros, 1.0);
}
BENCHMARK(BM_JournalTubeFlush)->Arg(500)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A full journal (the current file and the one kept from before its rotation, each at the size
// it is rotated at) read into what the tubes were told, as rig export and rig apply --changed-only
// read it: settings frames to 512 addresses, a set-address among every 16.
void BM_KnownTubesFromAFullJournal(benchmark::State& state) {
    const test_support::TempDir folder("orven-bench-journal-");
    std::uintmax_t lines = 0;
    {
        std::string text;
        for (int i = 0; text.size() < JOURNAL_ROTATE_BYTES; ++i) {
            DmxConfigPacket packet(1 + i % 512);
            if (i % 16 == 15) {
                packet.set_tube_address(1 + (i * 7) % 512);
            } else {
                packet.set_rgbw_static_colors({i % 256, 128, 0});
            }
            SendReport report;
            report.frame = packet.get_message().value();
            report.port = "/dev/ttyUSB0";
            report.wall_time = std::chrono::system_clock::now();
            text += journal_line(report, "orven-bench", "rig apply");
            ++lines;
        }
        for (std::string_view name : {JOURNAL_OLD_FILE, JOURNAL_FILE}) {
            std::ofstream(folder.path() / std::string(name), std::ios::binary) << text;
        }
        lines *= 2;
    }
    std::vector<double> millis;
    for (auto _ : state) {
        const auto start = Clock::now();
        KnownTubes known;
        const auto reading = read_known_tubes(folder.path(), known);
        if (!reading || reading->entries != lines) {
            state.SkipWithError("the journal did not read whole");
            return;
        }
        benchmark::DoNotOptimize(known.addresses());
        millis.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    state.counters["median_ms"] = percentile(millis, 0.5);
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_KnownTubesFromAFullJournal)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
