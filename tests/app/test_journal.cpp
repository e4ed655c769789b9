// The journal of the line: its lines (known answers, read back, damaged ones refused), the times
// it reads, reading a folder (both files, oldest first, what is damaged skipped with one
// warning), the files as two writers append at once and as they rotate, a folder that cannot be
// written and a full disk (one warning, the frames counted in a gap line once writing works
// again), and the writer thread that never makes a reporter wait for the disk.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "app/journal.h"
#include "app/journal_files.h"
#include "base/json.h"
#include "base/text.h"
#include "memory_journal.h"
#include "protocol/dmx.h"
#include "temp_dir.h"
#include "test_platform.h"

using namespace orven;
using namespace std::chrono_literals;
using test_support::MemoryJournal;
using test_support::MemoryJournalState;
using test_support::TempDir;
using ::testing::HasSubstr;

namespace {

using Clock = std::chrono::system_clock;
namespace fs = std::filesystem;

// Counts whole days with sys_days and adds the time of day, so moments before 1970 work too:
// 1969-12-31 23:59:59 with 1 ms is 999 ms before the epoch. The cast gives the clock's own
// duration type, so that results compare directly with wall_time and with parsed times.
Clock::time_point at_utc(int y, unsigned mo, unsigned d, int h, int mi, int s, int ms) {
    using namespace std::chrono;
    return time_point_cast<Clock::duration>(sys_days{year(y) / month(mo) / day(d)} + hours(h) + minutes(mi) +
                                            seconds(s) + milliseconds(ms));
}

// Makes a packet for the target, lets `apply` put one command into it, and takes the finished
// frame. value() is called without a look at the result first, so `apply` must leave a packet that
// get_message() accepts.
template <typename Apply>
Frame frame_of(int target, Apply apply) {
    DmxConfigPacket packet(target);
    apply(packet);
    return packet.get_message().value();
}

// The frame for tests in which the command does not matter. Their lines then differ only by job,
// program or time, which is how they are told apart when read back.
Frame restart_all() {
    return frame_of(ALL_TUBES, [](DmxConfigPacket& p) { p.restart_tube(); });
}

// The defaults include a fixed time instead of the current one, so a line made from a report is
// the same text on each run and can be compared byte for byte. An empty port, serial or reason
// stands for "none": it is written as null and reads back as empty.
SendReport report_of(const Frame& frame, SendReport::Outcome outcome = SendReport::Outcome::sent,
                     std::string port = "/dev/ttyUSB0", std::string serial = "", std::string reason = "",
                     Clock::time_point when = at_utc(2024, 6, 11, 10, 3, 5, 123)) {
    SendReport r;
    r.outcome = outcome;
    r.frame = frame;
    r.port = std::move(port);
    r.serial = std::move(serial);
    r.reason = std::move(reason);
    r.wall_time = when;
    return r;
}

// Every entry read from `folder`, and what the reading met.
struct Read {
    std::vector<JournalEntry> entries;
    JournalReading reading;
};

// Collects copies of the entries in the order in which read_journal hands them over. A reading
// that fails is noted as a test failure but does not stop the test: the result then keeps an empty
// `reading`. Without `since`, entries of any time are taken.
Read read_folder(const fs::path& folder, std::optional<Clock::time_point> since = std::nullopt) {
    Read read;
    auto result = read_journal(folder, since, [&](const JournalEntry& e) { read.entries.push_back(e); });
    EXPECT_TRUE(result) << result.words();
    if (result) read.reading = result.value();
    return read;
}

// Binary, so that torn lines and line ends come back byte for byte. A file that cannot be opened
// gives an empty text.
std::string file_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// Replaces what the file held. Binary mode keeps "\n" as one byte on Windows too, so the text on
// disk is exactly the one the case describes. The folder must already exist.
void write_file(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

fs::path journal_path(const fs::path& folder) { return folder / std::string(JOURNAL_FILE); }
fs::path old_journal_path(const fs::path& folder) { return folder / std::string(JOURNAL_OLD_FILE); }

// ---- Lines -------------------------------------------------------------------------------------

TEST(JournalLine, IsOneJsonObjectWithEveryFieldInItsPlace) {
    // The worked frame "restart all tubes": 91 01 D2 01 00 09 FF FF 20 02 E0.
    EXPECT_EQ(journal_line(report_of(restart_all(), SendReport::Outcome::sent, "/dev/ttyUSB0", "OC0001"), "orven-dmx",
                           ""),
              R"({"time": "2024-06-11T10:03:05.123Z", "program": "orven-dmx", "port": "/dev/ttyUSB0", )"
              R"("serial": "OC0001", "job": null, "target": "all", "command": "restart_tube", "arguments": {}, )"
              R"("result": "sent", "reason": null, "frame": "9101D2010009FFFF2002E0"})"
              "\n");
    // Set address 10 on the tube at address 1: 91 01 D2 01 00 0B 00 00 40 00 09 FB 2D, dropped.
    const Frame address = frame_of(1, [](DmxConfigPacket& p) { p.set_tube_address(10); });
    // Target and address are one higher in the line than in the frame: target 1 travels as 00 00
    // and address 10 as 00 09. An empty port and serial must become null, not "", while the job
    // and the reason given here appear as text.
    EXPECT_EQ(journal_line(report_of(address, SendReport::Outcome::dropped, "", "", "no port is open"),
                           "orven-dmx-config", "rig apply"),
              R"({"time": "2024-06-11T10:03:05.123Z", "program": "orven-dmx-config", "port": null, )"
              R"("serial": null, "job": "rig apply", "target": 1, "command": "set_tube_address", )"
              R"("arguments": {"address": 10}, "result": "dropped", "reason": "no port is open", )"
              R"("frame": "9101D201000B0000400009FB2D"})"
              "\n");
}

// Takes each report through journal_line and parse_journal_line and compares field by field. The
// times in the table have whole milliseconds, which is all the line holds, so the times can be
// compared exactly.
TEST(JournalLine, ReadsBackAsWhatWasReported) {
    Frame dmx{};  // a DMX data frame: no configuration frame
    dmx[1] = 7, dmx[2] = 8;
    // A frame whose CRC ends in a zero byte keeps it: the line holds the packet up to its CRC.
    const Frame colour = frame_of(9, [](DmxConfigPacket& p) { p.set_rgbw_static_colors({1, 2, 3}); });
    const struct {
        const char* name;
        SendReport report;
        std::string job;
    } cases[] = {
        {"sent", report_of(restart_all()), ""},
        {"failed, with a job", report_of(colour, SendReport::Outcome::failed, "COM5", "OC0042", "write failed"),
         "rig address"},
        {"dropped without a port", report_of(restart_all(), SendReport::Outcome::dropped, "", "", "no port is open"),
         ""},
        {"not a configuration frame", report_of(dmx), ""},
        // A port name that is no UTF-8 comes back with U+FFFD for what was not.
        {"port name not UTF-8", report_of(restart_all(), SendReport::Outcome::sent, "/dev/tty\xff\x1b[2J"), ""},
        {"a time before 1970", report_of(restart_all(), SendReport::Outcome::sent, "p", "", "", at_utc(1969, 12, 31, 23, 59, 59, 999)), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string line = journal_line(c.report, "orven-dmx", c.job);
        ASSERT_EQ(line.back(), '\n');
        // A newline is the mark between entries, so the one at the end must be the only one,
        // whatever the fields contain.
        ASSERT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << "one line";
        // The parser takes a line without its newline. The view points into `line`, which lives
        // until the end of this round.
        const auto entry = parse_journal_line(std::string_view(line).substr(0, line.size() - 1));
        ASSERT_TRUE(entry.has_value()) << line;
        EXPECT_EQ(entry->kind, JournalEntry::Kind::frame);
        EXPECT_EQ(entry->time, c.report.wall_time);
        EXPECT_EQ(entry->program, "orven-dmx");
        EXPECT_EQ(entry->serial, c.report.serial);
        EXPECT_EQ(entry->job, c.job);
        EXPECT_EQ(entry->outcome, c.report.outcome);
        EXPECT_EQ(entry->reason, c.report.reason);
        // The whole frame must come back, not just the part the line shows. This holds for the
        // data frame too, which has no decoded command to rebuild it from.
        EXPECT_EQ(entry->full_frame(), c.report.frame) << "the frame can be decoded again from the line";
        const DecodeResult decoded = decode_frame(c.report.frame);
        // The entry holds a decoded frame exactly when decode_frame accepts the reported one.
        // Otherwise the line is still a good entry, and `undecoded` says why there is no command.
        EXPECT_EQ(entry->frame.has_value(), decoded.ok());
        if (decoded) {
            EXPECT_EQ(entry->frame->target, decoded.value().target);
            EXPECT_EQ(entry->frame->command, decoded.value().command);
        } else {
            EXPECT_THAT(entry->undecoded, HasSubstr("header"));
        }
        if (is_valid_utf8(c.report.port)) {
            EXPECT_EQ(entry->port, c.report.port);
        } else {
            // Only the byte FF is replaced, by the three bytes EF BF BD of U+FFFD. The escape
            // character after it is valid UTF-8 and returns unchanged, so whoever prints a port
            // name still meets control characters.
            EXPECT_EQ(entry->port, "/dev/tty\xef\xbf\xbd\x1b[2J");
        }
    }
}

// A refusal is an empty optional, with no partly filled entry. The reader depends on this to count
// a damaged line and go on with the next one.
TEST(JournalLine, WhatIsNoJournalLineIsRefused) {
    const std::string good = journal_line(report_of(restart_all()), "orven-dmx", "");
    const std::string whole = good.substr(0, good.size() - 1);
    // The frame texts fail in different ways: "910" has an odd number of digits, "91XY" has digits
    // that are not hexadecimal, and the 1028 zeros are well-formed pairs that make 514 bytes, too
    // many for a frame. The 30th of February has the right form but is no date.
    const std::string cases[] = {
        "",
        whole.substr(0, whole.size() / 2),                     // cut short
        whole.substr(0, whole.size() - 1),                     // cut before its last brace
        std::string(40, '\0'),                                 // what a power cut leaves
        "[1, 2, 3]",
        R"({"time": "2024-06-11T10:03:05.123Z", "result": "sent"})",  // no frame
        R"({"time": "yesterday", "result": "sent", "frame": "9101"})",
        R"({"time": "2024-06-11T10:03:05.123", "result": "sent", "frame": "9101"})",  // no zone
        R"({"time": "2024-06-11T10:03:05.123Z", "result": "lost", "frame": "9101"})",
        R"({"time": "2024-06-11T10:03:05.123Z", "result": "sent", "frame": "910"})",
        R"({"time": "2024-06-11T10:03:05.123Z", "result": "sent", "frame": "91XY"})",
        R"({"time": "2024-06-11T10:03:05.123Z", "result": "sent", "frame": ")" + std::string(1028, '0') + "\"}",
        R"({"time": "2024-06-11T10:03:05.123Z", "result": "sent", "frame": "9101", "port": 7})",
        R"({"time": "2024-06-11T10:03:05.123Z", "gap": -3, "reason": "x"})",
        R"({"time": "2024-02-30T10:03:05.123Z", "result": "sent", "frame": "9101"})",
        R"({"time": "9999-12-31T23:59:59.999Z", "result": "sent", "frame": "9101"})",  // beyond the clock
    };
    // PrintToString shows the zero bytes of a refused line as escapes, so a failure message can
    // tell that case from the empty one.
    for (const std::string& line : cases) EXPECT_FALSE(parse_journal_line(line)) << ::testing::PrintToString(line);
    // What a newer writer adds is passed over.
    EXPECT_TRUE(parse_journal_line(whole.substr(0, whole.size() - 1) + R"(, "added": [1, {"x": null}]})"));
}

// A gap line has no port, target or frame; "gap" holds the count instead. The parser must tell the
// two kinds apart by their fields, since both carry a time, a program and a reason.
TEST(JournalLine, AGapSaysHowManyFramesAreMissingAndWhy) {
    const std::string line =
        journal_gap_line(at_utc(2024, 6, 11, 10, 3, 5, 123), "orven-dmx", 12, "not written: disk full");
    EXPECT_EQ(line, R"({"time": "2024-06-11T10:03:05.123Z", "program": "orven-dmx", "gap": 12, )"
                    R"("reason": "not written: disk full"})"
                    "\n");
    const auto entry = parse_journal_line(std::string_view(line).substr(0, line.size() - 1));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->kind, JournalEntry::Kind::gap);
    EXPECT_EQ(entry->missing, 12u);
    EXPECT_EQ(entry->reason, "not written: disk full");
}

// ---- Times -------------------------------------------------------------------------------------

TEST(JournalTime, TheJournalsOwnFormIsUtcWithMilliseconds) {
    // The 1969 row is 999 ms before the epoch: the second has to be rounded down, to 23:59:59 with
    // 1 ms left over. Rounding toward zero would give 00:00:00 and a negative rest. The 2038 row
    // is 2^31 seconds after the epoch, one more than a signed 32-bit count can hold.
    const struct {
        Clock::time_point time;
        const char* text;
    } cases[] = {
        {at_utc(1970, 1, 1, 0, 0, 0, 0), "1970-01-01T00:00:00.000Z"},
        {at_utc(2024, 2, 29, 23, 59, 59, 999), "2024-02-29T23:59:59.999Z"},
        {at_utc(1969, 12, 31, 23, 59, 59, 1), "1969-12-31T23:59:59.001Z"},
        {at_utc(2038, 1, 19, 3, 14, 8, 0), "2038-01-19T03:14:08.000Z"},
    };
    // Each row is checked in both directions, so writing and reading cannot drift apart together
    // without one of the two texts or times showing it.
    for (const auto& c : cases) {
        EXPECT_EQ(journal_time_text(c.time), c.text);
        EXPECT_EQ(parse_journal_time(c.text), c.time) << c.text;
    }
    // Other zones are taken as they say; sub-milliseconds are cut off.
    EXPECT_EQ(parse_journal_time("2024-06-11T12:03:05.123+02:00"), at_utc(2024, 6, 11, 10, 3, 5, 123));
    // The digits after the third are dropped, not rounded: .123456 becomes .123. The next check
    // leaves the fraction out altogether, which counts as zero milliseconds.
    EXPECT_EQ(parse_journal_time("2024-06-11T10:03:05.123456Z"), at_utc(2024, 6, 11, 10, 3, 5, 123));
    EXPECT_EQ(parse_journal_time("2024-06-11T07:33:05Z"), at_utc(2024, 6, 11, 7, 33, 5, 0));
}

// `now` is handed in instead of being read from the clock, so relative times have one exact
// answer.
TEST(TimeGiven, ReadsTheFormsAUserGives) {
    const Clock::time_point now = at_utc(2024, 6, 11, 10, 3, 5, 0);
    // Relative forms count back from `now`. A day is a fixed 24 hours, so "3d" is 72 hours, and
    // "M" means minutes just as "m" does. Spaces around the text are ignored. A zone in the text
    // is subtracted: 08:00+02:00 is 06:00 UTC.
    const struct {
        const char* text;
        Clock::time_point expected;
    } absolute[] = {
        {"90s", now - 90s},
        {"10m", now - 10min},
        {"2h", now - 2h},
        {"3d", now - 72h},
        {"0m", now},
        {" 5M ", now - 5min},
        {"2024-06-11T08:00:00Z", at_utc(2024, 6, 11, 8, 0, 0, 0)},
        {"2024-06-11 08:00+02:00", at_utc(2024, 6, 11, 6, 0, 0, 0)},
        {"2024-06-11T10:03:05.123Z", at_utc(2024, 6, 11, 10, 3, 5, 123)},
    };
    for (const auto& c : absolute) {
        const auto read = parse_time_given(c.text, now);
        ASSERT_TRUE(read) << c.text << ": " << read.words();
        EXPECT_EQ(read.value(), c.expected) << c.text;
    }
    // Several of these are nearly right: "10" lacks its unit, "m" its number, and "14:30Z" gives a
    // zone without a date. "99999999999d" has the right form but reaches about 274 million years
    // back, so the range has to be checked as well as the form.
    for (const char* bad : {"", "soon", "tomorrow", "10", "m", "-5m", "10y", "2024-13-01", "2024-02-30", "25:00",
                            "14:60", "2024-06-11 14:30 CET", "14:30Z", "99999999999d", "9999-01-01T00:00Z",
                            "0001-01-01"}) {
        const auto read = parse_time_given(bad, now);
        EXPECT_FALSE(read) << bad;
        if (!read) {
            // Whatever the reason for the refusal, the user is told that the text is not a time.
            EXPECT_THAT(read.words(), HasSubstr("not a time")) << bad;
        }
    }
}

#ifndef _WIN32
// Local times, in a zone with summer time set for the test.
TEST(TimeGiven, LocalTimesAreReadInTheLocalZone) {
    // The variable belongs to the whole process, so its old value is kept to be put back. The text
    // is copied because setenv may invalidate the pointer; afterwards `old` only tells whether the
    // variable was set.
    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    ::tzset();
    // The zone text is a POSIX rule that needs no zone database: one hour ahead of UTC, two in
    // summer time, from the last Sunday in March to the last Sunday in October. tzset() has to
    // follow setenv for the new rule to be used.
    const Clock::time_point now = at_utc(2024, 6, 11, 10, 3, 5, 0);  // 12:03:05 summer time
    // The offset is that of the date given, not that of `now`: 14:30:05 in January is 13:30:05
    // UTC, while 14:30 in June is 12:30 UTC. A time without a date takes the local date of `now`,
    // and a date alone means local midnight, which in June is 22:00 UTC on the day before.
    const struct {
        const char* text;
        Clock::time_point expected;
    } cases[] = {
        {"2024-06-11", at_utc(2024, 6, 10, 22, 0, 0, 0)},
        {"2024-06-11 14:30", at_utc(2024, 6, 11, 12, 30, 0, 0)},
        {"2024-01-11T14:30:05", at_utc(2024, 1, 11, 13, 30, 5, 0)},  // winter time
        {"14:30", at_utc(2024, 6, 11, 12, 30, 0, 0)},
        {"today", at_utc(2024, 6, 10, 22, 0, 0, 0)},
        {"Yesterday", at_utc(2024, 6, 9, 22, 0, 0, 0)},
    };
    for (const auto& c : cases) {
        const auto read = parse_time_given(c.text, now);
        ASSERT_TRUE(read) << c.text << ": " << read.words();
        EXPECT_EQ(read.value(), c.expected) << c.text;
    }
    EXPECT_EQ(local_time_text(at_utc(2024, 6, 11, 10, 3, 5, 7)), "2024-06-11 12:03:05.007");
    // A variable that was not set is removed again instead of being set to an empty text, because
    // an empty TZ means UTC and not the system's own zone.
    if (old) ::setenv("TZ", saved.c_str(), 1); else ::unsetenv("TZ");
    ::tzset();
}
#endif

// ---- Reading -----------------------------------------------------------------------------------

// The journal's text as lines, each frame told by its job ("1", "2", ...).
std::string lines_of_jobs(int from, int to) {
    std::string text;
    for (int i = from; i <= to; ++i) text += journal_line(report_of(restart_all()), "orven-dmx", std::to_string(i));
    return text;
}

// Keeps the order of the entries, so comparing with a list of jobs checks at once what was read,
// what was left out and in which order.
std::vector<std::string> jobs_of(const std::vector<JournalEntry>& entries) {
    std::vector<std::string> jobs;
    for (const JournalEntry& e : entries) jobs.push_back(e.job);
    return jobs;
}

// Works on text in memory, so each kind of damage can be laid out exactly. A damaged line must
// cost only itself: the good lines on both sides of it still have to arrive.
TEST(JournalReading, WhatIsDamagedIsSkippedAndCountedTheRestIsRead) {
    const std::string line3 = lines_of_jobs(3, 3);
    // The count is of lines, not bytes: 4096 zeros without a newline are one damaged line. Empty
    // lines hold nothing that could be lost and are not counted. The line that is too long is ten
    // bytes past the limit, and the reader has to find its end to read job 2 after it.
    const struct {
        const char* name;
        std::string text;
        std::vector<std::string> jobs;
        std::uint64_t damaged;
    } cases[] = {
        {"whole", lines_of_jobs(1, 3), {"1", "2", "3"}, 0},
        {"a last line cut short (a power cut)", lines_of_jobs(1, 2) + line3.substr(0, 30), {"1", "2"}, 1},
        {"the zeros a power cut leaves", lines_of_jobs(1, 2) + std::string(4096, '\0'), {"1", "2"}, 1},
        // A writer after the cut ended the torn line first: it is damaged in the middle now.
        {"a line cut mid-way in the middle",
         lines_of_jobs(1, 1) + line3.substr(0, 50) + "\n" + lines_of_jobs(2, 3), {"1", "2", "3"}, 1},
        {"empty lines (two writers ended the same torn line)", "\n" + lines_of_jobs(1, 1) + "\n\n" + lines_of_jobs(2, 2),
         {"1", "2"}, 0},
        {"a line far too long", lines_of_jobs(1, 1) + std::string(MAX_JOURNAL_LINE + 10, 'x') + "\n" + lines_of_jobs(2, 2),
         {"1", "2"}, 1},
        {"CRLF line ends", "garbage\r\n" + lines_of_jobs(1, 1), {"1"}, 1},
        {"nothing", "", {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, so that the counts start from zero.
        JournalReading reading;
        std::vector<JournalEntry> entries;
        read_journal_text(c.text, std::nullopt, [&](const JournalEntry& e) { entries.push_back(e); }, reading);
        EXPECT_EQ(jobs_of(entries), c.jobs);
        EXPECT_EQ(reading.entries, c.jobs.size());
        EXPECT_EQ(reading.damaged, c.damaged);
        // There is a warning exactly when something was damaged; a clean reading stays silent.
        EXPECT_EQ(reading.warning().empty(), c.damaged == 0);
    }
}

TEST(JournalReading, BothFilesOldestFirstFromATimeOnAndOneWarning) {
    TempDir dir;
    std::string old_text, text;
    // Job i is written at second i: jobs 1 to 3 go into the old file and 4 to 6 into the current
    // one. The order of the jobs therefore shows the order of the files, and a start time can be
    // chosen to fall on one entry.
    for (int i = 1; i <= 3; ++i) {
        old_text += journal_line(report_of(restart_all(), SendReport::Outcome::sent, "p", "", "",
                                           at_utc(2024, 6, 11, 10, 0, i, 0)),
                                 "orven-dmx", std::to_string(i));
        // A line cut mid-way in the middle of the old file: a power cut, then a writer that
        // ended the torn line before its own.
        if (i == 1) old_text += "{\"time\": \"2024-06-11T10:00:01.5\n";
    }
    for (int i = 4; i <= 6; ++i) {
        text += journal_line(report_of(restart_all(), SendReport::Outcome::sent, "p", "", "",
                                       at_utc(2024, 6, 11, 10, 0, i, 0)),
                             "orven-dmx", std::to_string(i));
    }
    write_file(old_journal_path(dir.path()), old_text);
    write_file(journal_path(dir.path()), text);

    const Read all = read_folder(dir.path());
    EXPECT_EQ(jobs_of(all.entries), (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
    EXPECT_EQ(all.reading.damaged, 1u);
    EXPECT_EQ(all.reading.files.size(), 2u);
    // The damage is in the old file only, so the one warning has to name that file.
    EXPECT_THAT(all.reading.warning(), HasSubstr("1 damaged line"));
    EXPECT_THAT(all.reading.warning(), HasSubstr(std::string(JOURNAL_OLD_FILE)));

    // The start time is inclusive: job 3 was written at exactly 10:00:03 and is the first to be
    // returned. The entry count covers only what was handed over, 3 to 6, and not the two earlier
    // entries.
    const Read since = read_folder(dir.path(), at_utc(2024, 6, 11, 10, 0, 3, 0));
    EXPECT_EQ(jobs_of(since.entries), (std::vector<std::string>{"3", "4", "5", "6"}));
    EXPECT_EQ(since.reading.entries, 4u);
}

TEST(JournalReading, NoFolderIsAnEmptyJournalAFolderInPlaceOfTheFileCannotBeRead) {
    TempDir dir;
    // Nothing has been journalled yet on a new machine, so a missing folder has to be a success
    // without entries; read_folder itself checks that it is no error.
    const Read none = read_folder(dir.path() / "never" / "made");
    EXPECT_TRUE(none.entries.empty());
    EXPECT_TRUE(none.reading.files.empty());

    // Puts a folder at the very path of the journal file. Something is there but cannot be read,
    // and that must be reported as an error, not passed off as an empty journal.
    fs::create_directories(journal_path(dir.path()));
    const auto read = read_journal(dir.path(), std::nullopt, [](const JournalEntry&) {});
    ASSERT_FALSE(read);
    EXPECT_EQ(read.kind(), JournalError::cannot_read);
    EXPECT_THAT(read.words(), HasSubstr(std::string(JOURNAL_FILE)));
}

// ---- The files ---------------------------------------------------------------------------------

// Lines of one size: each frame told by its number in four digits as its job ("0007").
std::string number(int i) {
    std::string text = std::to_string(i);
    // Fills up with zeros to four digits: 7 gives "0007". The min() keeps the unsigned subtraction
    // from wrapping for a longer number, which is then left as it is.
    return std::string(4 - std::min<std::size_t>(text.size(), 4), '0') + text;
}

// With the fixed time and the four-digit job, the lines of one program all have the same length up
// to job 9999. The rotation test counts on this to express its limit in lines.
std::vector<std::string> lines_for(const std::string& program, int from, int to) {
    std::vector<std::string> lines;
    for (int i = from; i <= to; ++i) lines.push_back(journal_line(report_of(restart_all()), program, number(i)));
    return lines;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line;
    return text;
}

// `written` tells how many lines of this call reached the file. Two levels of the folder are
// missing at the start, and the second append must add to the file, not replace it.
TEST(JournalFiles, AppendsToTheFolderWhichIsMadeWhenMissing) {
    TempDir dir;
    const fs::path folder = dir.path() / "state" / "orven";
    JournalFolder store(folder);
    std::size_t written = 0;
    ASSERT_TRUE(store.append(lines_for("a", 1, 2), written));
    EXPECT_EQ(written, 2u);
    ASSERT_TRUE(store.append(lines_for("a", 3, 3), written));
    EXPECT_EQ(jobs_of(read_folder(folder).entries), (std::vector<std::string>{"0001", "0002", "0003"}));
    EXPECT_THAT(store.where(), HasSubstr("journal.jsonl"));
}

TEST(JournalFiles, ALastLineCutShortIsEndedBeforeTheNextLine) {
    TempDir dir;
    // The second line stops after 40 characters and has no newline. Appended directly, job 3 would
    // join the torn text, and both would be lost as one damaged line.
    const std::string torn = lines_of_jobs(1, 1) + lines_of_jobs(2, 2).substr(0, 40);  // a power cut
    write_file(journal_path(dir.path()), torn);
    JournalFolder store(dir.path());
    std::size_t written = 0;
    ASSERT_TRUE(store.append(lines_for("orven-dmx", 3, 4), written));
    const Read read = read_folder(dir.path());
    EXPECT_EQ(jobs_of(read.entries), (std::vector<std::string>{"1", "0003", "0004"}));
    EXPECT_EQ(read.reading.damaged, 1u) << "only the torn line is lost";
    // What was on disk before stays untouched, including the torn part; the store adds a single
    // newline and then its own lines.
    EXPECT_EQ(file_text(journal_path(dir.path())), torn + "\n" + joined(lines_for("orven-dmx", 3, 4)));
}

// The limit is ten lines, so the numbers of the jobs show where each rotation fell and which lines
// were given up.
TEST(JournalFiles, PastTheSizeTheFileIsRotatedKeepingOneOldFile) {
    TempDir dir;
    const std::size_t line_size = lines_for("orven-dmx", 1, 1).front().size();
    const std::uintmax_t limit = line_size * 10;
    JournalFolder store(dir.path(), limit);
    std::size_t written = 0;
    int next = 1;
    // One line at a time: the file is rotated by the append that takes it to the limit.
    for (; next <= 9; ++next) ASSERT_TRUE(store.append(lines_for("orven-dmx", next, next), written));
    // Nine lines are still below the limit of ten, so nothing has been moved yet.
    EXPECT_FALSE(fs::exists(old_journal_path(dir.path())));
    // The tenth line reaches the limit exactly, and the same append moves the file away. Until the
    // next append there is no current file, which a reader has to accept.
    ASSERT_TRUE(store.append(lines_for("orven-dmx", next, next), written));
    ++next;
    EXPECT_TRUE(fs::exists(old_journal_path(dir.path())));
    EXPECT_FALSE(fs::exists(journal_path(dir.path())));
    for (; next <= 35; ++next) ASSERT_TRUE(store.append(lines_for("orven-dmx", next, next), written));

    // 35 lines: 1..30 went through three rotations, the old file holds 21..30, the file 31..35.
    std::vector<std::string> expected;
    for (int i = 21; i <= 35; ++i) expected.push_back(number(i));
    const Read read = read_folder(dir.path());
    EXPECT_EQ(jobs_of(read.entries), expected);
    EXPECT_EQ(read.reading.damaged, 0u);
    EXPECT_EQ(fs::file_size(old_journal_path(dir.path())), limit);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    // The lock file stays in the folder beside the two journals. No second old file may appear, or
    // the space taken would grow with each rotation.
    EXPECT_EQ(names, (std::vector<std::string>{"journal.1.jsonl", "journal.jsonl", "journal.lock"}));
}

// Two writers, each through a handle of its own, appending at once: every line whole, each
// writer's lines in their order; with a small size, rotations too, and never two at once.
void append_concurrently(const fs::path& folder, std::uintmax_t limit, int lines_each) {
    std::vector<std::thread> writers;
    // Failures are counted in an atomic because both threads may add to it; the expectation is
    // checked once, after they have ended.
    std::atomic<int> failures{0};
    for (const char* program : {"writer-a", "writer-b"}) {
        // `program` is captured by value because the loop variable changes while the thread runs.
        // The rest is captured by reference, which holds because the threads are joined before
        // this function returns. The store is made inside the thread, so the two share nothing but
        // the files.
        writers.emplace_back([&, program] {
            JournalFolder store(folder, limit);
            // One line for each append, to give the two writers as many chances as possible to
            // meet.
            for (int i = 0; i < lines_each; ++i) {
                std::size_t written = 0;
                if (!store.append(lines_for(program, i, i), written)) ++failures;
            }
        });
    }
    for (auto& w : writers) w.join();
    EXPECT_EQ(failures.load(), 0);
}

// With `all_there`, each writer found must have exactly `lines_each` lines. Without it, rotation
// may have dropped the oldest ones, so what is left need only be one unbroken run: 1200 to 1499
// must be 300 lines. `lines_each` plays no part in that case.
void expect_whole_and_in_order(const Read& read, int lines_each, bool all_there) {
    EXPECT_EQ(read.reading.damaged, 0u) << "no line was torn";
    std::map<std::string, std::vector<int>> seen;
    for (const JournalEntry& e : read.entries) seen[e.program].push_back(std::stoi(e.job));
    for (const auto& [program, jobs] : seen) {
        SCOPED_TRACE(program);
        EXPECT_TRUE(std::is_sorted(jobs.begin(), jobs.end()));
        // Once the numbers are in order, a line written twice would stand next to its copy, so
        // looking at neighbours is enough.
        EXPECT_EQ(std::adjacent_find(jobs.begin(), jobs.end()), jobs.end()) << "no line twice";
        if (all_there) {
            EXPECT_EQ(jobs.size(), static_cast<std::size_t>(lines_each));
        }
        if (!jobs.empty() && !all_there) {
            EXPECT_EQ(jobs.back() - jobs.front() + 1, static_cast<int>(jobs.size())) << "no line missing in between";
        }
    }
}

TEST(JournalFiles, TwoWritersAtOnceNeverTearALine) {
    TempDir dir;
    // Finding all 3000 lines also depends on the size limit: two files are kept, so a second
    // rotation would already drop lines.
    append_concurrently(dir.path(), JOURNAL_ROTATE_BYTES, 1500);
    const Read read = read_folder(dir.path());
    EXPECT_EQ(read.entries.size(), 3000u);
    expect_whole_and_in_order(read, 1500, true);
}

TEST(JournalFiles, TwoWritersRotatingAtOnceNeverTearALineNorRotateTwice) {
    TempDir dir;
    // A line is about 245 bytes here, so some 268 lines fill the 65536 bytes, and the 3000 lines
    // bring about eleven rotations. The writers thus meet at the limit again and again, and most
    // of the early lines are gone at the end.
    const std::uintmax_t limit = 64 * 1024;  // a rotation every few hundred lines
    append_concurrently(dir.path(), limit, 1500);
    const Read read = read_folder(dir.path());
    expect_whole_and_in_order(read, 1500, false);
    // A second rotation right after another would have put a nearly empty file in its place.
    EXPECT_GE(fs::file_size(old_journal_path(dir.path())), limit);
    // The current file has to be below the limit, since the append that reaches it also rotates
    // it.
    EXPECT_LT(fs::file_size(journal_path(dir.path())), limit);
}

#ifndef _WIN32
// The same with two processes: the system's appends, not the threads of one program.
TEST(JournalFiles, TwoProcessesAtOnceNeverTearALine) {
    TempDir dir;
    constexpr int EACH = 1500;
    std::vector<pid_t> children;
    for (const char* program : {"process-a", "process-b"}) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The store is opened after the fork, so each process has its own handles and no file
            // position or lock is shared with the other.
            JournalFolder store(dir.path());
            for (int i = 0; i < EACH; ++i) {
                std::size_t written = 0;
                // The child leaves by _exit, here and at its end. A normal return would carry on
                // with the tests in the child and run the destructor of its copy of `dir`, which
                // belongs to the parent.
                if (!store.append(lines_for(program, i, i), written)) ::_exit(1);
            }
            ::_exit(0);
        }
        children.push_back(pid);
    }
    // The parent must wait for both children before it reads, or it would count lines while they
    // are still being written. The exit code has a meaning only if the child ended normally, hence
    // WIFEXITED first.
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const Read read = read_folder(dir.path());
    EXPECT_EQ(read.entries.size(), 2u * EACH);
    expect_whole_and_in_order(read, EACH, true);
}
#endif

// ---- Writing through the writer thread ----------------------------------------------------------

struct Warnings {
    // Guards `told`: a warning can arrive from the journal's writer thread while the test looks at
    // the list. For the same reason all() returns a copy made under the lock.
    std::mutex mutex;
    std::vector<std::string> told;
    void attach(LineJournal& journal) {
        journal.set_warning_cb([this](const std::string& words) {
            std::lock_guard lock(mutex);
            told.push_back(words);
        });
    }
    std::vector<std::string> all() {
        std::lock_guard lock(mutex);
        return told;
    }
};

// The job belongs to a report from the moment of record(), not from the moment of writing: the
// writer thread may reach the first report only after set_job() was called, and its line must
// still have no job.
TEST(LineJournalWriter, RecordsEveryReportInOrderWithTheJobOfItsTime) {
    // The journal takes ownership of the store, so the test looks at it, and steers it, through
    // this shared state.
    auto state = std::make_shared<MemoryJournalState>();
    LineJournal journal(std::make_unique<MemoryJournal>(state), "orven-dmx");
    journal.record(report_of(restart_all()));
    journal.set_job("rig address");
    EXPECT_EQ(journal.job(), "rig address");
    journal.record(report_of(restart_all(), SendReport::Outcome::failed, "/dev/ttyUSB0", "", "write failed"));
    journal.set_job("");
    journal.record(report_of(restart_all(), SendReport::Outcome::dropped, "", "", "no port is open"));
    // The lines are written by another thread; only after a successful flush are they all in the
    // store to be looked at.
    ASSERT_TRUE(journal.flush(5s));
    const auto lines = state->all_lines();
    ASSERT_EQ(lines.size(), 3u);
    std::vector<std::string> jobs, results;
    for (const std::string& line : lines) {
        const auto entry = parse_journal_line(std::string_view(line).substr(0, line.size() - 1));
        ASSERT_TRUE(entry);
        jobs.push_back(entry->job);
        results.push_back(std::string(entry->outcome == SendReport::Outcome::sent     ? "sent"
                                      : entry->outcome == SendReport::Outcome::failed ? "failed"
                                                                                       : "dropped"));
    }
    EXPECT_EQ(jobs, (std::vector<std::string>{"", "rig address", ""}));
    EXPECT_EQ(results, (std::vector<std::string>{"sent", "failed", "dropped"}));
}

// A disk that holds its writes: every report is handed over at once however long the store
// takes; what the queue cannot hold is counted in a gap line once the store takes lines again.
TEST(LineJournalWriter, AHeldWriteNeverHoldsUpTheReporter) {
    auto state = std::make_shared<MemoryJournalState>();
    // Set before the journal exists, so that even the first append is held.
    state->hold = true;
    LineJournal journal(std::make_unique<MemoryJournal>(state), "orven-dmx");
    journal.record(report_of(restart_all()));
    // Waits until the first report has left the queue and is in the held append. Without this, it
    // might still take up a place in the queue, and the exact counts below would vary from run to
    // run.
    ASSERT_TRUE(state->wait_holding(5s)) << "the writer took the first report to the store";

    // 500 more than the queue can hold, so exactly that many have to end up in the gap count.
    const std::size_t more = LineJournal::MAX_WAITING + 500;
    auto reporter = std::async(std::launch::async, [&] {
        for (std::size_t i = 0; i < more; ++i) journal.record(report_of(restart_all()));
    });
    ASSERT_EQ(reporter.wait_for(10s), std::future_status::ready) << "a report waited for the held store";
    EXPECT_TRUE(state->wait_holding(0ms)) << "still held: nothing went in meanwhile";

    state->release();
    ASSERT_TRUE(journal.flush(10s));
    const auto lines = state->all_lines();
    std::uint64_t frames = 0, missing = 0;
    for (const std::string& line : lines) {
        const auto entry = parse_journal_line(std::string_view(line).substr(0, line.size() - 1));
        ASSERT_TRUE(entry);
        if (entry->kind == JournalEntry::Kind::gap) {
            missing += entry->missing;
            EXPECT_THAT(entry->reason, HasSubstr("could not keep up"));
        } else {
            ++frames;
        }
    }
    // The one report held in the store, plus a full queue. The other 500 are in `missing`, so
    // frames and missing together give each report recorded.
    EXPECT_EQ(frames, 1 + LineJournal::MAX_WAITING);
    EXPECT_EQ(frames + missing, 1 + more) << "every report is a line or counted in a gap";
}

TEST(LineJournalWriter, CloseDoesNotWaitForAStoreThatNeverAnswers) {
    auto state = std::make_shared<MemoryJournalState>();
    state->hold = true;
    // Held by pointer so that the test can destroy the journal while its writer is still stuck in
    // the store.
    auto journal = std::make_unique<LineJournal>(std::make_unique<MemoryJournal>(state), "orven-dmx");
    journal->record(report_of(restart_all()));
    ASSERT_TRUE(state->wait_holding(5s));
    auto closing = std::async(std::launch::async, [&] { journal->close(50ms); });
    ASSERT_EQ(closing.wait_for(10s), std::future_status::ready) << "close waited for the held store";
    closing.get();
    journal->record(report_of(restart_all()));  // after close: ignored
    // The journal goes away while the store is still held. From here on, the writer can rely only
    // on what it shares or owns itself; a use of the journal object would be a use of freed
    // memory.
    journal.reset();
    // The writer, left to end by itself, does so once the store answers.
    state->release();
    EXPECT_TRUE(state->wait_released(5s));
    // Only the report recorded before the close is there: it was already in the store's hands, and
    // the later one was ignored.
    EXPECT_EQ(state->all_lines().size(), 1u);
}

TEST(LineJournalWriter, AStoreThatFailsIsOneWarningAndAGapOnceItWorksAgain) {
    auto state = std::make_shared<MemoryJournalState>();
    state->fail_with = "cannot write /x/journal.jsonl: No space left on device";
    LineJournal journal(std::make_unique<MemoryJournal>(state), "orven-dmx");
    Warnings warnings;
    warnings.attach(journal);
    // Three failed appends in a row, so that a warning for each failure would show up as three.
    // flush() returns true all the same: it tells that the reports were dealt with, not that they
    // reached the disk.
    for (int i = 0; i < 3; ++i) {
        journal.record(report_of(restart_all()));
        ASSERT_TRUE(journal.flush(5s));  // each in an append of its own
    }
    EXPECT_EQ(warnings.all(), (std::vector<std::string>{state->fail_with}));
    {
        // The writer thread reads this text too, so from now on it may be changed only under the
        // lock.
        std::lock_guard lock(state->mutex);
        state->fail_with.clear();  // space again
    }
    journal.record(report_of(restart_all()));
    ASSERT_TRUE(journal.flush(5s));
    const auto lines = state->all_lines();
    // The gap comes before the frame that got through, so that the journal shows the loss at its
    // place in time. The three frames are not written late; they are only counted, with the reason
    // from the failed appends.
    ASSERT_EQ(lines.size(), 2u);
    const auto gap = parse_journal_line(std::string_view(lines[0]).substr(0, lines[0].size() - 1));
    ASSERT_TRUE(gap);
    EXPECT_EQ(gap->kind, JournalEntry::Kind::gap);
    EXPECT_EQ(gap->missing, 3u);
    EXPECT_THAT(gap->reason, HasSubstr("No space left on device"));
    EXPECT_EQ(warnings.all().size(), 1u) << "one warning a run";
}

// A folder that cannot be written: one warning naming it, however many frames come.
TEST(LineJournalWriter, AFolderThatCannotBeWrittenIsOneWarning) {
    TempDir dir;
    struct Case {
        const char* name;
        fs::path folder;
        bool applies;
    };
    // A file where the folder would be made, which no user can write into.
    write_file(dir.path() / "a-file", "x");
    // The parent of this path is a regular file, so the folder can never be made, whatever rights
    // the user has. That makes the case work for root as well.
    std::vector<Case> cases{{"a file in the way", dir.path() / "a-file" / "orven", true}};
    const fs::path read_only = dir.path() / "read-only";
    fs::create_directories(read_only);
    fs::permissions(read_only, fs::perms::owner_read | fs::perms::owner_exec);
    // Here the folder exists but lacks the write permission. That stops only users who are bound
    // by permissions, so `applies` is asked of the system and not assumed.
    cases.push_back({"a read-only folder", read_only, test_support::permissions_keep_us_out()});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.applies) continue;  // root writes anywhere: nothing to see
        LineJournal journal(std::make_unique<JournalFolder>(c.folder), "orven-dmx");
        Warnings warnings;
        warnings.attach(journal);
        for (int i = 0; i < 20; ++i) journal.record(report_of(restart_all()));
        ASSERT_TRUE(journal.flush(5s));
        // One more report after the flush brings at least one further failed attempt, which must
        // not lead to a second warning.
        journal.record(report_of(restart_all()));
        ASSERT_TRUE(journal.flush(5s));
        const auto told = warnings.all();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_THAT(told[0], HasSubstr(c.folder.filename().string()));
    }
    // Gives the write permission back, so that the folder can be changed and removed again.
    fs::permissions(read_only, fs::perms::owner_all);
}

#ifndef _WIN32
// A full disk, as /dev/full is: every write fails with ENOSPC. Once the disk has room again the
// journal goes on, with a gap line for what it could not write.
TEST(LineJournalWriter, AFullDiskIsOneWarningAndTheJournalGoesOnOnceThereIsRoom) {
    TempDir dir;
    // The journal's path leads to the device through a link: opening it works, and only the write
    // fails, which is how a full disk behaves.
    fs::create_symlink("/dev/full", journal_path(dir.path()));
    LineJournal journal(std::make_unique<JournalFolder>(dir.path()), "orven-dmx");
    Warnings warnings;
    warnings.attach(journal);
    for (int i = 0; i < 5; ++i) journal.record(report_of(restart_all()));
    ASSERT_TRUE(journal.flush(5s));
    ASSERT_EQ(warnings.all().size(), 1u);
    EXPECT_THAT(warnings.all()[0], HasSubstr("No space left on device"));

    // Removes the link and not the device behind it. The store must open the path again for the
    // next append and so create an ordinary file; a handle kept from before would still lead to
    // the full device.
    fs::remove(journal_path(dir.path()));  // room again
    journal.record(report_of(restart_all()));
    ASSERT_TRUE(journal.flush(5s));
    const Read read = read_folder(dir.path());
    ASSERT_EQ(read.entries.size(), 2u);
    EXPECT_EQ(read.entries[0].kind, JournalEntry::Kind::gap);
    EXPECT_EQ(read.entries[0].missing, 5u);
    EXPECT_EQ(read.entries[1].kind, JournalEntry::Kind::frame);
    EXPECT_EQ(warnings.all().size(), 1u);
}
#endif

// The environment is changed for the whole process, so the old values are copied first and put
// back afterwards. The lookup reads the variables at each call, and the two calls here must give
// different folders.
TEST(JournalFolderLookup, FollowsTheStateFolderRules) {
#ifdef _WIN32
    const char* variable = "LOCALAPPDATA";
#else
    const char* variable = "XDG_STATE_HOME";
#endif
    const char* old = std::getenv(variable);
    const std::string saved = old ? old : "";
    TempDir dir;
    test_support::set_environment(variable, dir.path().string().c_str());
    const auto folder = journal_folder();
    ASSERT_TRUE(folder) << folder.words();
    EXPECT_EQ(folder.value(), dir.path() / "orven");
#ifndef _WIN32
    // A relative XDG_STATE_HOME is not used: the home folder's .local/state is.
    const char* old_home = std::getenv("HOME");
    const std::string saved_home = old_home ? old_home : "";
    // A relative path would depend on the folder the program was started in, so two programs could
    // end up with two journals. HOME points into the test's folder, which keeps the expected path
    // independent of the user.
    test_support::set_environment("XDG_STATE_HOME", "relative/state");
    test_support::set_environment("HOME", dir.path().string().c_str());
    const auto fallback = journal_folder();
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback.value(), dir.path() / ".local" / "state" / "orven");
    test_support::set_environment("HOME", old_home ? saved_home.c_str() : nullptr);
#endif
    // Null is passed when the variable was not set before, to keep that apart from one that was
    // set to an empty text.
    test_support::set_environment(variable, old ? saved.c_str() : nullptr);
}

}  // namespace
