// Runs the registered benchmarks and ends with one markdown table of the figures that matter
// (ready to be pasted into README). Google Benchmark's own listing is printed too with
// --show-runs; otherwise one progress line per benchmark goes to standard error.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifndef ORVEN_BENCH_BUILD_TYPE
#define ORVEN_BENCH_BUILD_TYPE ""
#endif

namespace {

// What the table keeps of one benchmark run. A skipped run is stored too, with its message in
// `error`, so that a later lookup can tell "was skipped" from "was not run at all".
struct Result {
    std::string error;  // why it was skipped, or empty
    std::map<std::string, double> counters;
    double seconds = 0;  // real time of the run
};

// Passes everything on to Google Benchmark's console reporter when asked to, and keeps each
// benchmark's counters.
class CollectingReporter : public benchmark::BenchmarkReporter {
public:
    explicit CollectingReporter(bool show_runs) {
        if (show_runs) {
            // Colour codes are used only when standard output is a terminal; output sent to a pipe
            // or a file gets the same aligned columns without escape sequences.
            console_ = std::make_unique<benchmark::ConsoleReporter>(
                ::isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Defaults
                                        : benchmark::ConsoleReporter::OO_Tabular);
        }
    }

    // Google Benchmark runs nothing when this returns false, so without a console reporter the
    // answer has to be true.
    bool ReportContext(const Context& context) override {
        return console_ ? console_->ReportContext(context) : true;
    }

    void ReportRuns(const std::vector<Run>& runs) override {
        // The console reporter gets the whole batch, aggregates included, before any run is
        // filtered out below.
        if (console_) console_->ReportRuns(runs);
        for (const Run& run : runs) {
            // With repetitions the library also reports mean, median and similar aggregates under
            // the same function name and arguments. Taking only the iteration runs keeps an
            // aggregate from replacing a measured result.
            if (run.run_type != Run::RT_Iteration) continue;
            Result result;
            if (run.error_occurred) result.error = run.error_message;
            // The library has already finished the counters by the time it reports them, so a rate
            // such as `bytes_per_second` is per second here and needs no further division by the
            // run time.
            for (const auto& [name, counter] : run.counters) result.counters[name] = counter.value;
            result.seconds = run.real_accumulated_time;
            const std::string key = key_of(run);
            if (!console_) {
                // Progress goes to standard error so that standard output holds nothing but the
                // table and can be redirected as it is. With the console reporter on, these lines
                // would only double its listing.
                std::cerr << "  " << key << (run.error_occurred ? ": skipped, " + run.error_message : ": done")
                          << std::endl;
            }
            // A repeated benchmark has the same key each time, so its last repetition is the one
            // the table shows.
            results_[key] = std::move(result);
        }
    }

    void Finalize() override {
        if (console_) console_->Finalize();
    }

    // The run of one benchmark ("BM_Name" or "BM_Name/args"), if it ran.
    const Result* find(const std::string& key) const {
        auto it = results_.find(key);
        // The pointer leads into the map and stays good while the reporter lives: a std::map does
        // not move its entries when others are added. Null means that no run was stored under this
        // key.
        return it == results_.end() ? nullptr : &it->second;
    }

private:
    // Builds the key from the function name and arguments alone, leaving out the suffixes the
    // library adds to the full name for options such as iterations and real time. A run listed as
    // "BM_JournalRecord/5000/iterations:1/real_time" is thus found as "BM_JournalRecord/5000", and
    // changing those options does not break the table's lookups.
    static std::string key_of(const Run& run) {
        return run.run_name.args.empty() ? run.run_name.function_name
                                         : run.run_name.function_name + "/" + run.run_name.args;
    }

    std::unique_ptr<benchmark::ConsoleReporter> console_;
    std::map<std::string, Result> results_;
};

// Formats with a set number of decimals, rounded by printf: fixed(22.572, 1) gives "22.6", and 0
// decimals drops the point altogether. The buffer holds up to 63 characters.
std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Reads the figures of one row from the collected runs; a missing run or counter makes the row
// say so instead of printing a made-up zero.
class Figures {
public:
    // Keeps a reference only, so the reporter must outlive this object.
    explicit Figures(const CollectingReporter& reporter) : reporter_(reporter) {}

    // The row's text when the benchmark did not give its figures, or nothing.
    std::optional<std::string> missing(const std::string& key, std::initializer_list<const char*> counters) const {
        const Result* result = reporter_.find(key);
        // This is the normal answer for a benchmark left out by a filter on the command line, or
        // one not built into this program.
        if (!result) return "not run";
        if (!result->error.empty()) return "skipped: " + result->error;
        // Stops at the first counter that is absent and names it, so a counter renamed in a
        // benchmark shows up in the table under the name still expected here.
        for (const char* counter : counters) {
            if (!result->counters.count(counter)) return std::string("no figure (") + counter + ")";
        }
        return std::nullopt;
    }
    // Call only after missing() has returned nothing for the same key and a list holding this
    // counter. The lookup result is dereferenced unchecked, and at() throws for an unknown
    // counter.
    double get(const std::string& key, const char* counter) const {
        return reporter_.find(key)->counters.at(counter);
    }

private:
    const CollectingReporter& reporter_;
};

struct Row {
    std::string measure, result, reference;
};

// Builds the rows in the order they are printed. Each block follows one pattern: ask missing() for
// all the counters it will use, then either add one row with the reason or read the figures with
// get(). The keys repeat the registered names and arguments, so ->Args({500, 0}) on
// BM_PostToWireLatency must match "BM_PostToWireLatency/500/0" here; change one without the other
// and the row reads "not run". Goals are printed as text, and no figure is compared with them.
std::vector<Row> table_rows(const Figures& f) {
    std::vector<Row> rows;
    auto add = [&](std::string measure, std::string result, std::string reference) {
        rows.push_back({std::move(measure), std::move(result), std::move(reference)});
    };
    // The dash stands in the result column and the reason in the reference column, so the row
    // keeps its three cells.
    auto add_missing = [&](std::string measure, const std::string& why) { add(std::move(measure), "–", why); };

    const std::string latency = "BM_PostToWireLatency/500/0";
    // The latency counters are in microseconds and the rows in milliseconds, hence the divisions
    // by 1000: a `p99_us` of 350 is shown as "0.350 ms".
    if (auto why = f.missing(latency, {"median_us", "p99_us", "max_us", "samples", "bare_p99_us"})) {
        add_missing("Post-to-wire latency (pty)", *why);
    } else {
        add("Post-to-wire latency, median (pty)", fixed(f.get(latency, "median_us") / 1000.0, 3) + " ms",
            fixed(f.get(latency, "samples"), 0) + " frames, each posted to an idle transmitter");
        add("Post-to-wire latency, 99th percentile (pty)", fixed(f.get(latency, "p99_us") / 1000.0, 3) + " ms",
            "goal: below 1 ms; largest " + fixed(f.get(latency, "max_us") / 1000.0, 3) +
                " ms; the same wake-ups without the cable, sampled in turn: " +
                fixed(f.get(latency, "bare_p99_us") / 1000.0, 3) + " ms");
    }

    const std::string journalled = "BM_PostToWireLatency/500/1";
    if (auto why = f.missing(journalled, {"median_us", "p99_us", "max_us"})) {
        add_missing("Post-to-wire latency with the journal recording (pty)", *why);
    } else {
        add("Post-to-wire latency with the journal recording, 99th percentile (pty)",
            fixed(f.get(journalled, "p99_us") / 1000.0, 3) + " ms",
            "median " + fixed(f.get(journalled, "median_us") / 1000.0, 3) + " ms, largest " +
                fixed(f.get(journalled, "max_us") / 1000.0, 3) + " ms; each report written to a file meanwhile");
    }
    const std::string record = "BM_JournalRecord/5000";
    if (auto why = f.missing(record, {"median_us", "p99_us", "max_us"})) {
        add_missing("Journal: recording a report", *why);
    } else {
        add("Journal: recording a report, 99th percentile", fixed(f.get(record, "p99_us"), 1) + " µs",
            "median " + fixed(f.get(record, "median_us"), 1) + " µs, largest " + fixed(f.get(record, "max_us"), 1) +
                " µs; on the transmitter's thread, the disk never waited for; a frame takes 22.6 ms on the line");
    }
    const std::string write = "BM_JournalWrite/10000";
    if (auto why = f.missing(write, {"lines_per_s", "bytes_per_line"})) {
        add_missing("Journal: lines written", *why);
    } else {
        add("Journal: lines written to the file", fixed(f.get(write, "lines_per_s"), 0) + " per s",
            "firmware chunks, " + fixed(f.get(write, "bytes_per_line"), 0) +
                " bytes a line; the line carries at most about 40 frames a second");
    }

    const std::string tube = "BM_JournalTubeFlush/500";
    if (auto why = f.missing(tube, {"median_us", "p99_us", "max_us"})) {
        add_missing("Journal: a bench tube's lines in the file", *why);
    } else {
        add("Journal: a bench tube's lines in the file, 99th percentile", fixed(f.get(tube, "p99_us"), 1) + " µs",
            "median " + fixed(f.get(tube, "median_us"), 1) + " µs, largest " + fixed(f.get(tube, "max_us"), 1) +
                " µs; from its last frame's report until rig address may tell it done");
    }
    const std::string known = "BM_KnownTubesFromAFullJournal";
    if (auto why = f.missing(known, {"median_ms", "lines"})) {
        add_missing("Journal: a full journal read into the tubes it knows", *why);
    } else {
        // The line count is measured, but "8 MiB" is fixed text, while the benchmark fills its
        // files up to JOURNAL_ROTATE_BYTES. The wording has to follow if that constant changes.
        add("Journal: a full journal read into the tubes it knows", fixed(f.get(known, "median_ms"), 0) + " ms",
            fixed(f.get(known, "lines"), 0) +
                " lines in two files of 8 MiB; what rig export and rig apply --changed-only read first");
    }

    // The first of each pair is the benchmark's argument as it appears in the key, the second its
    // wording in the table. Either state can be missing without affecting the other's row.
    for (const auto& [arg, label] : {std::pair{"1", "port open"}, std::pair{"0", "not connected"}}) {
        const std::string key = std::string("BM_IdleWakeups/") + arg;
        const std::string measure = std::string("Idle wake-ups of the transmitter, ") + label;
        if (auto why = f.missing(key, {"idle_wakeups_per_s"})) {
            add_missing(measure, *why);
        } else {
            add(measure, fixed(f.get(key, "idle_wakeups_per_s"), 0) + " per s", "goal: none");
        }
    }

    const std::string fw = "BM_FirmwareTransfer64KiB";
    if (auto why = f.missing(fw, {"period_ms", "floor_ms", "ratio", "write_ms", "total_s", "total_floor_s",
                                  "real_line_period_ms", "real_line_total_s"})) {
        add_missing("Firmware chunk period and 64 KiB transfer (pty)", *why);
    } else {
        // The benchmark reports no counter for the pauses alone. Its floor is pauses plus writes,
        // so the subtraction below gives them back: a floor of 26.05 ms with writes of 0.05 ms
        // prints as "pauses 26 ms + writes 50.0 µs".
        const double floor_ms = f.get(fw, "floor_ms");
        const double write_ms = f.get(fw, "write_ms");
        add("Firmware chunk period (pty)", fixed(f.get(fw, "period_ms"), 2) + " ms",
            "floor " + fixed(floor_ms, 2) + " ms (pauses " + fixed(floor_ms - write_ms, 0) + " ms + writes " +
                fixed(write_ms * 1000.0, 1) + " µs), ratio " + fixed(f.get(fw, "ratio"), 3) + "; goal: within 3 %");
        // Nothing is measured for this row beyond the pause constants. The break byte takes 11 /
        // 19200 s, about 0.57 ms, and the frame 513 × 11 / 250000 s, about 22.57 ms; with 26 ms of
        // pauses a chunk comes to about 49.1 ms.
        add("Firmware chunk period, real line (computed)", fixed(f.get(fw, "real_line_period_ms"), 1) + " ms",
            "break byte at 19200 baud, 513 slots at 250000 baud, 11 bits each");
        add("64 KiB firmware transfer (pty)", fixed(f.get(fw, "total_s"), 2) + " s",
            "floor " + fixed(f.get(fw, "total_floor_s"), 2) + " s; real line (computed) " +
                fixed(f.get(fw, "real_line_total_s"), 1) + " s");
    }

    const std::string crc_block = "BM_Crc16/65536", crc_frame = "BM_Crc16/513";
    if (auto why = f.missing(crc_block, {"bytes_per_second"})) {
        add_missing("CRC-16 throughput", *why);
    } else {
        std::string reference = "one 513-byte frame: ";
        // The single-frame figure only fills the reference column, so its absence is noted there
        // and the 64 KiB block's row is still printed.
        if (auto frame_why = f.missing(crc_frame, {"bytes_per_second"})) {
            reference += *frame_why;
        } else {
            reference += fixed(f.get(crc_frame, "bytes_per_second") / 1e6, 0) + " MB/s";
        }
        add("CRC-16 throughput, 64 KiB block", fixed(f.get(crc_block, "bytes_per_second") / 1e6, 0) + " MB/s",
            reference);
    }

    const std::string decode = "BM_MonitorDecode";
    if (auto why = f.missing(decode, {"bytes_per_second", "us_per_send"})) {
        add_missing("Monitor decode throughput", *why);
    } else {
        // The 1025 sends are the 65536 / 64 = 1024 chunks and the one send that comes before them.
        // MB here means 10^6 bytes, unlike the MiB of the memory rows.
        add("Monitor decode throughput (JSON lines, in process)",
            fixed(f.get(decode, "bytes_per_second") / 1e6, 0) + " MB/s",
            fixed(f.get(decode, "us_per_send"), 1) + " µs per send; a 64 KiB firmware transfer, 1025 sends");
    }
    const std::string live = "BM_MonitorLive64KiB";
    if (auto why = f.missing(live, {"burst_ms", "peak_mib"})) {
        add_missing("Monitor on its virtual cable", *why);
    } else {
        add("Monitor, 64 KiB firmware transfer sent at once into --pty",
            fixed(f.get(live, "burst_ms"), 0) + " ms to the SHA-256 line",
            "the real line takes about 50 s for it; peak memory " + fixed(f.get(live, "peak_mib"), 1) + " MiB");
    }
    const std::string memory = "BM_MonitorMemory64MiB";
    if (auto why = f.missing(memory, {"peak_mib", "input_mib", "mb_per_s"})) {
        add_missing("Monitor peak memory, mixed input", *why);
    } else {
        // The input size in the row's title comes from the counter, so it states what was really
        // fed in whatever the benchmark's name says.
        add("Monitor peak memory, " + fixed(f.get(memory, "input_mib"), 0) + " MiB of mixed line bytes (--json)",
            fixed(f.get(memory, "peak_mib"), 1) + " MiB",
            "every address, noise, unfinished transfers; read at " + fixed(f.get(memory, "mb_per_s"), 0) + " MB/s");
    }

    const std::string rotation = "BM_RigPlanRotation/511", full = "BM_RigPlanRotation/512";
    if (auto why = f.missing(rotation, {"us_per_plan", "frame_ms", "planned"})) {
        add_missing("Rig planner, 511 tubes in one rotation", *why);
    } else {
        std::string reference = "one frame on a real line: " + fixed(f.get(rotation, "frame_ms"), 1) +
                                " ms; 512 tubes in a rotation (no spare address), refused in ";
        // The refused case of 512 tubes is a side note: if it did not run, a dash takes its place
        // and the 511-tube row stands.
        reference += f.missing(full, {"us_per_plan"}) ? std::string("–") : fixed(f.get(full, "us_per_plan"), 1) + " µs";
        add("Rig planner, 511 tubes in one rotation (512 frames)", fixed(f.get(rotation, "us_per_plan"), 1) + " µs",
            reference);
    }
    const std::string random = "BM_RigPlanRandom1000";
    if (auto why = f.missing(random, {"us_per_plan", "longest_us"})) {
        add_missing("Rig planner, 1,000 random maps", *why);
    } else {
        add("Rig planner, 1,000 random maps (2 to 511 tubes)", fixed(f.get(random, "us_per_plan"), 1) + " µs per plan",
            "longest " + fixed(f.get(random, "longest_us"), 1) + " µs; swaps, rotations, permutations, overlapping maps");
    }
    const std::string apply = "BM_RigApply64StaticColours";
    if (auto why = f.missing(apply, {"apply_s", "floor_s", "ratio", "frames", "write_ms", "real_line_s"})) {
        add_missing("rig apply, 64 tubes with static colours (pty)", *why);
    } else {
        add("rig apply, 64 tubes with static colours (virtual cable)", fixed(f.get(apply, "apply_s"), 2) + " s",
            "floor " + fixed(f.get(apply, "floor_s"), 2) + " s (" + fixed(f.get(apply, "frames"), 0) +
                " frames of 6 ms pauses + " + fixed(f.get(apply, "write_ms") * 1000.0, 0) +
                " µs writes, 64 pauses of 0.5 s), ratio " + fixed(f.get(apply, "ratio"), 3) +
                "; goal: within 1.05; real line (computed) " + fixed(f.get(apply, "real_line_s"), 1) + " s");
    }

    // The three programs measured in one series, taking turns; the ratios are those of the medians.
    const std::string shown = "BM_WindowShown";
    // One row of the window table. `counter` is the common stem of a family of counters:
    // "shown_ms" leads to "window_shown_ms", "floor_shown_ms" and "minimal_shown_ms", each also
    // with "_min" and "_max". A null `ratio` or `goal` leaves that part of the reference out.
    struct WindowFigure {
        const char* measure;
        const char* counter;  // window_<counter>, floor_<counter>, minimal_<counter>
        const char* unit;
        int decimals;
        const char* ratio;  // counter, or null
        const char* goal;   // or null
    };
    const WindowFigure figures[] = {
        {"Window program, start to shown", "shown_ms", " ms", 0, "shown_ratio", "at most 1.15"},
        {"Window program, resident memory when shown", "rss_mib", " MiB", 1, "rss_ratio", "at most 1.25"},
        {"Window program, processor time until settled", "cpu_ms", " ms", 0, "cpu_ratio", nullptr},
        {"Window program, page faults until settled", "faults", "", 0, nullptr, nullptr},
    };
    // Unlike the blocks above, these rows are not dropped as a whole when something is missing.
    // Each cell or part of a cell carries its own reason, so the figures of one program still show
    // when another's are absent.
    for (const WindowFigure& w : figures) {
        // "163 ms (150–190)": the median, then the lowest and highest of the starts.
        auto series = [&](const std::string& name, int decimals, const std::string& unit) {
            // Named strings are needed here, since missing() takes plain pointers into them; the
            // text it returns is its own copy.
            const std::string low = name + "_min", high = name + "_max";
            if (auto why = f.missing(shown, {name.c_str(), low.c_str(), high.c_str()})) return *why;
            return fixed(f.get(shown, name.c_str()), decimals) + unit + " (" +
                   fixed(f.get(shown, low.c_str()), decimals) + "–" + fixed(f.get(shown, high.c_str()), decimals) + ")";
        };
        auto figure = [&](const std::string& name) { return series(name, w.decimals, w.unit); };
        const std::string counter = w.counter;
        std::string reference = "floor (same controls, no program): " + figure("floor_" + counter);
        // The ratio is an addition to the reference, so when its counter is absent it is left out
        // without a word. The goal is printed only together with the ratio it applies to.
        if (w.ratio != nullptr && !f.missing(shown, {w.ratio})) {
            reference += "; ratio " + fixed(f.get(shown, w.ratio), 2);
            if (w.goal != nullptr) reference += std::string(" (goal: ") + w.goal + ")";
        }
        // The null test has to come first, because a std::string cannot be built from a null
        // pointer. The conversion makes this a comparison of text rather than of addresses.
        if (w.ratio != nullptr && std::string(w.ratio) == "shown_ratio") {
            reference += "; ratio of each start to the floor's next to it: " + series("paired_shown_ratio", 2, "");
        }
        reference += "; minimal wxWidgets frame: " + figure("minimal_" + counter);
        add(w.measure, figure("window_" + counter), reference);
    }
    return rows;
}

// Returns what follows `prefix` on the first line that starts with it. With the default empty
// prefix that is the file's whole first line. A file that cannot be opened and a prefix that never
// occurs both give an empty string.
std::string first_line_of(const char* file, const std::string& prefix = {}) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, prefix.size(), prefix) == 0) return line.substr(prefix.size());
    }
    return {};
}

// The colon is stripped at the front only, for /proc/cpuinfo: after "model name" is cut off, "\t:
// Some CPU" is left, which becomes "Some CPU". Text with nothing else in it returns early as
// empty, since substr() would throw on npos.
std::string trim(std::string text) {
    const auto start = text.find_first_not_of(" \t:");
    const auto end = text.find_last_not_of(" \t");
    return start == std::string::npos ? std::string() : text.substr(start, end - start + 1);
}

// The first three fields of /proc/loadavg are the averages over 1, 5 and 15 minutes; the process
// counts and last process id after them are dropped.
std::string load_average() {
    std::istringstream in(first_line_of("/proc/loadavg"));
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// How many starts of each program the window figures are the medians of.
std::string window_starts(const CollectingReporter& reporter) {
    const Result* result = reporter.find("BM_WindowShown");
    // The word completes the sentence under the table, which then reads "of no starts of each
    // program".
    if (!result || !result->counters.count("runs")) return "no";
    return fixed(result->counters.at("runs"), 0);
}

void print_table(const CollectingReporter& reporter, const std::string& load_before) {
    const auto rows = table_rows(Figures(reporter));
    std::ostringstream out;
    out << "\n| Measure | Result | Reference |\n|---|---|---|\n";
    for (const Row& row : rows) out << "| " << row.measure << " | " << row.result << " | " << row.reference << " |\n";
    // The load after the run is read here, so this has to be called soon after the benchmarks end.
    // The processor name is empty on machines whose /proc/cpuinfo has no "model name" line.
    out << "\nMachine: " << std::thread::hardware_concurrency() << " CPUs ("
        << trim(first_line_of("/proc/cpuinfo", "model name")) << "), load average " << load_before
        << " before the run, " << load_average() << " after";
    // An empty literal starts with its terminating zero, so the build type is mentioned only when
    // there is text for it.
    if (*ORVEN_BENCH_BUILD_TYPE) out << "; " << ORVEN_BENCH_BUILD_TYPE << " build";
    out << ". Window figures: median (lowest–highest) of " << window_starts(reporter)
        << " starts of each program, the three taking turns after a warm-up start each; resident memory, "
           "processor time and page faults 0.5 s after the window is mapped.\n";
    std::cout << out.str() << std::flush;
}

}  // namespace

int main(int argc, char** argv) {
    // The programs the benchmarks start record their frames in a journal of the benchmark's own,
    // never in the user's.
    ::setenv("XDG_STATE_HOME", (std::filesystem::temp_directory_path() / "orven-bench-state").c_str(), 1);
    // Our own option first; Google Benchmark takes the rest.
    bool show_runs = false;
    bool listing = false;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        // Our option must not reach the library's list, or it would be reported as unrecognized
        // below. Index 0 is the program's name and is always kept.
        if (i > 0 && std::strcmp(argv[i], "--show-runs") == 0) {
            show_runs = true;
            continue;
        }
        // Only the first 22 characters, the length of the option's name, are compared, so the form
        // with "=value" is recognised too. The option is still passed on, because the library does
        // the listing.
        if (std::strncmp(argv[i], "--benchmark_list_tests", 22) == 0) listing = true;
        args.push_back(argv[i]);
    }
    int count = static_cast<int>(args.size());
    // Added after the count is taken: like argv, the array ends in a null pointer that the count
    // leaves out.
    args.push_back(nullptr);
    // Removes the options the library knows from `args` and lowers `count` to match, so what
    // remains besides the program's name is unknown to both.
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;

    // A listing runs no benchmark, so the library's own reporter prints the names and the table,
    // whose rows would all read "not run", is skipped.
    if (listing) {
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        return 0;
    }
    // Taken before the first benchmark, since the benchmarks raise the load themselves; the table
    // shows both values so a reader can tell whether the machine was busy beforehand.
    const std::string load_before = load_average();
    CollectingReporter reporter(show_runs);
    if (!show_runs)
        std::cerr << "Running the benchmarks (about two and a half minutes; --show-runs for the details)" << std::endl;
    // The library only borrows the reporter, which is still needed afterwards for the table.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    print_table(reporter, load_before);
    // A skipped benchmark shows in its table row and does not change the exit status; only
    // unrecognized arguments end the program with 1.
    return 0;
}
