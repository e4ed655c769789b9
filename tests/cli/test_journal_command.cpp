// orven-dmx journal: the companion's frames recorded and read back as text, JSON lines and CSV
// (checked with Python's json and csv modules as peers), hostile text kept as text in each form,
// --since, damaged lines, and a journal that cannot be written costing one warning and no frame.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "app/journal.h"
#include "base/json.h"
#include "companion_runner.h"
#include "protocol/dmx.h"
#include "pty_line.h"
#include "temp_dir.h"

using namespace orven;
using namespace std::chrono_literals;
using test_support::InProcess;
using test_support::lines_of;
using test_support::PseudoTerminal;
using test_support::Recorded;
using test_support::run_in_process;
using test_support::run_python;
using test_support::RunResult;
using test_support::TempDir;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Keeps empty parts, so the result always has one part more than there are separators: "a\t\tb"
// gives "a", "" and "b", and an empty line gives one empty part. A missing cell therefore can't
// shift the others unnoticed.
std::vector<std::string> split(const std::string& line, char separator) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (std::size_t at = line.find(separator); at != std::string::npos; at = line.find(separator, from)) {
        parts.push_back(line.substr(from, at - from));
        from = at + 1;
    }
    parts.push_back(line.substr(from));
    return parts;
}

TEST(JournalCommand, TheCompanionsFramesReadBackAsTextJsonAndCsv) {
    PseudoTerminal pty;
    Recorded line;
    TempDir dir;
    // Both commands use the same terminal, recorded line and journal folder, so the second has to
    // add to what the first wrote. The readings below find the frames of both.
    ASSERT_EQ(run_in_process({"restart"}, line.on(pty).with_journal(dir.path())).code, 0);
    const RunResult led = run_in_process({"-t", "5", "led-mode", "rgb-static", "--rgb", "1,2,3"},
                                         line.on(pty).with_journal(dir.path()));
    ASSERT_EQ(led.code, 0) << led.err;
    // Two commands but three frames: led-mode with --rgb sends the colour first and then the mode.
    // The expected rows below keep that order.
    ASSERT_EQ(pty.wait_sends(3, 2s).size(), 3u);
    const std::string cable = pty.slave_name() + " (OC0001)";  // the serial number from the port list

    const RunResult text = run_in_process({"journal"}, InProcess().with_journal(dir.path()));
    ASSERT_EQ(text.code, 0) << text.err;
    EXPECT_EQ(text.err, "");
    const std::vector<std::string> lines = lines_of(text.out);
    // The cells after the time, in the order they were sent. A "-" fills a cell that has nothing
    // to show, such as the arguments of Restart, so the number of columns stays the same on each
    // line.
    const std::vector<std::vector<std::string>> expected{
        {cable, "all tubes", "Restart", "-", "sent", "-"},
        {cable, "tube 5", "Set static colour", "R 1, G 2, B 3", "sent", "-"},
        {cable, "tube 5", "Set LED mode", "RGB (Static)", "sent", "-"},
    };
    ASSERT_EQ(lines.size(), expected.size()) << text.out;
    const std::regex local_time(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3})");
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::vector<std::string> cells = split(lines[i], '\t');
        // One time cell and the six expected ones. The count is asserted before cells[0] is read.
        ASSERT_EQ(cells.size(), 7u) << lines[i];
        EXPECT_TRUE(std::regex_match(cells[0], local_time)) << cells[0];
        // The time differs from run to run, so only its form is checked. It is then removed so
        // that the rest of the row can be compared as a whole.
        cells.erase(cells.begin());
        EXPECT_EQ(cells, expected[i]);
    }

    const RunResult json = run_in_process({"journal", "--json"}, InProcess().with_journal(dir.path()));
    ASSERT_EQ(json.code, 0) << json.err;
    const std::vector<std::string> objects = lines_of(json.out);
    ASSERT_EQ(objects.size(), 3u);
    // Compared as a list and not looked up by name, so a missing, additional or moved field fails.
    // This needs items() to go through the fields in the order of the document.
    const std::vector<std::string> keys{"time",      "program", "port",   "serial", "job",  "target",
                                        "command",   "arguments", "result", "reason", "frame"};
    // JSON carries the identifiers of the commands, where the text and CSV forms show their
    // wording: set_led_output here is "Set LED mode" there.
    const char* commands[] = {"restart_tube", "set_rgbw_static_colors", "set_led_output"};
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const Json object = parse_json(objects[i]);
        ASSERT_TRUE(object.is_object()) << objects[i];
        std::vector<std::string> seen;
        for (const auto& [key, value] : object.items()) seen.push_back(key);
        EXPECT_EQ(seen, keys) << "the journal's fields in their order";
        EXPECT_EQ(object["program"], "orven-dmx");
        EXPECT_EQ(object["port"], pty.slave_name());
        EXPECT_EQ(object["serial"], "OC0001");
        EXPECT_EQ(object["command"], commands[i]);
        EXPECT_EQ(object["result"], "sent");
    }
    // Pins a complete frame as upper-case hex digits without separators, so a change to its bytes
    // or to the way they are written shows up here.
    EXPECT_THAT(objects[0], HasSubstr(R"("frame": "9101D2010009FFFF2002E0")"));

    const RunResult csv = run_in_process({"journal", "--csv"}, InProcess().with_journal(dir.path()));
    ASSERT_EQ(csv.code, 0) << csv.err;
    // With strict=True Python's reader raises an error on malformed CSV instead of guessing. The
    // four rows are the header and three frames, so rows[2] is the second frame, and columns 5 to
    // 8 are target, command, arguments and result. The target is the bare "5" and not "tube 5",
    // and the commas in "R 1, G 2, B 3" must not split the cell.
    EXPECT_EQ(run_python("import csv, sys\n"
                         "rows = list(csv.reader(sys.stdin, strict=True))\n"
                         "print(len(rows)); print(rows[0]); print(rows[2][5:9])\n",
                         csv.out),
              "4\n"
              "['time', 'program', 'port', 'serial', 'job', 'target', 'command', 'arguments', 'result', 'reason', "
              "'frame']\n"
              "['5', 'Set static colour', 'R 1, G 2, B 3', 'sent']\n");
}

// A port, a serial number, a job and a reason from outside the tool: text, never a terminal's
// command or a spreadsheet's formula, and each frame on one line.
TEST(JournalCommand, HostileTextStaysTextInEveryForm) {
    TempDir dir;
    DmxConfigPacket packet(ALL_TUBES);
    packet.sync_tube();
    SendReport report;
    report.frame = packet.get_message().value();
    report.outcome = SendReport::Outcome::failed;
    report.port = "=cmd|' /C calc'!A0";
    report.serial = "@SUM(A1:A9)";
    report.reason = "write failed\n\x1b]0;pwned\x07";
    report.wall_time = std::chrono::system_clock::now();
    {
        // The line is made with journal_line and put into the file directly, since no real port
        // would supply these values. The inner block closes the stream, so the text is in the file
        // before the commands below read it.
        std::ofstream out(dir.path() / "journal.jsonl", std::ios::binary);
        out << journal_line(report, "orven-dmx", "-2+3");
    }

    const RunResult text = run_in_process({"journal"}, InProcess().with_journal(dir.path()));
    ASSERT_EQ(text.code, 0) << text.err;
    // The reason holds a line break; printed as it is, it would turn one frame into two lines.
    EXPECT_EQ(lines_of(text.out).size(), 1u) << text.out;
    EXPECT_EQ(text.out.find('\x1b'), std::string::npos) << "no escape sequence reaches the terminal";
    // In the text form the line break becomes a blank, while the escape and bell characters become
    // the visible text \x1B and \x07.
    EXPECT_THAT(text.out, HasSubstr(R"(failed: write failed \x1B]0;pwned\x07)"));

    const RunResult csv = run_in_process({"journal", "--csv"}, InProcess().with_journal(dir.path()));
    ASSERT_EQ(csv.code, 0) << csv.err;
    // The raw string needs the delimiter x because its text contains a closing parenthesis
    // followed by a quote, which would end a plain one early.
    EXPECT_THAT(csv.out, HasSubstr(R"x(,"=cmd|' /C calc'!A0","@SUM(A1:A9)","-2+3",)x"));
    EXPECT_EQ(csv.out.find('\x1b'), std::string::npos);
    // The reader gets port, serial number and job back character for character. The result column
    // holds only "failed"; the text form joins the reason to it, but CSV has a separate column for
    // that.
    EXPECT_EQ(run_python("import csv, sys\n"
                         "rows = list(csv.reader(sys.stdin, strict=True))\n"
                         "print(len(rows)); print(rows[1][2:5]); print(rows[1][8])\n",
                         csv.out),
              "2\n[\"=cmd|' /C calc'!A0\", '@SUM(A1:A9)', '-2+3']\nfailed\n");

    const RunResult json = run_in_process({"journal", "--json"}, InProcess().with_journal(dir.path()));
    ASSERT_EQ(json.code, 0) << json.err;
    const Json object = parse_json(lines_of(json.out).at(0));
    ASSERT_TRUE(object.is_object());
    // Unlike the text form, JSON loses nothing: the parsed reason equals the original, line break
    // and control characters included, although no raw escape byte stands in the output.
    EXPECT_EQ(object["port"], report.port);
    EXPECT_EQ(object["reason"], report.reason);
    EXPECT_EQ(json.out.find('\x1b'), std::string::npos) << "escaped in JSON";
}

TEST(JournalCommand, OptionsAndWhatTheJournalHolds) {
    TempDir dir;
    std::string text;
    DmxConfigPacket packet(3);
    packet.restart_tube();
    SendReport report;
    report.frame = packet.get_message().value();
    report.port = "/dev/ttyUSB0";
    // The two whole frames are two hours and one minute old, so that --since 1h falls clearly
    // between them and keeps one.
    report.wall_time = std::chrono::system_clock::now() - 2h;
    text += journal_line(report, "orven-dmx", "");
    report.wall_time = std::chrono::system_clock::now() - 1min;
    text += journal_line(report, "orven-dmx-config", "");
    {
        std::ofstream out(dir.path() / "journal.jsonl", std::ios::binary);
        out << text << R"({"time": "2024-06-11T10:03)";  // cut short by a power cut
    }
    // Each case gives the arguments, the exit code, the number of lines on standard output and a
    // part of standard error. The damaged line is reported even when --since leaves no frame to
    // show, as with the year 2099. Wrong options give code 2 and print no frames.
    const struct {
        std::vector<std::string> args;
        int code;
        std::size_t lines;
        std::string err;
    } cases[] = {
        {{"journal"}, 0, 2, "orven-dmx: warning: the journal ("},
        {{"journal", "--since", "1h"}, 0, 1, "1 damaged line"},
        {{"journal", "--since", "2099-01-01"}, 0, 0, "damaged line"},
        {{"journal", "--since", "soon"}, 2, 0, "orven-dmx: invalid --since: not a time: 'soon'"},
        {{"journal", "--json", "--csv"}, 2, 0, "choose one"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const RunResult r = run_in_process(c.args, InProcess().with_journal(dir.path()));
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(lines_of(r.out).size(), c.lines) << r.out;
        EXPECT_THAT(r.err, HasSubstr(c.err));
        EXPECT_LE(lines_of(r.err).size(), 1u) << "one warning or one error";
    }

    // Empty: said so on a terminal, nothing for a script.
    TempDir empty;
    // The same empty journal is read twice, and only the kind of output differs: the sentence
    // appears when standard output is a terminal, while a script gets no bytes that it could take
    // for a frame.
    const RunResult shown = run_in_process({"journal"}, InProcess().with_journal(empty.path()).stdout_terminal());
    EXPECT_EQ(shown.code, 0);
    EXPECT_THAT(shown.out, HasSubstr("No frames in the journal yet"));
    EXPECT_EQ(run_in_process({"journal"}, InProcess().with_journal(empty.path())).out, "");
}

TEST(JournalCommand, AJournalThatCannotBeWrittenIsOneWarningAndTheFrameGoesOut) {
    PseudoTerminal pty;
    Recorded line;
    TempDir dir;
    {
        // The journal's folder is to lie below this regular file, so it cannot be created,
        // whatever rights the user has. That makes the failure certain, which a folder without
        // write permission would not do for root.
        std::ofstream(dir.path() / "a-file") << "x";
    }
    const RunResult r = run_in_process({"-t", "3", "sync"}, line.on(pty).with_journal(dir.path() / "a-file" / "orven"));
    // A failing journal does not change the exit code; only the sending of the frame decides it.
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(pty.wait_sends(1, 2s).size(), 1u) << "the frame went out";
    const auto err = lines_of(r.err);
    ASSERT_EQ(err.size(), 1u) << r.err;
    EXPECT_THAT(err[0], ::testing::StartsWith("orven-dmx: warning: the journal cannot be written (cannot make the "
                                              "folder "));
    EXPECT_THAT(err[0], HasSubstr("the frames still go out, but are not recorded"));
}

}  // namespace
