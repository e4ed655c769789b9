// The rig commands end to end: rig apply of a re-patch onto the monitor's virtual cable with its
// simulated tubes, rig plan --json naming the frames that went on the wire, the journal holding
// them, rig export taken back by rig apply --changed-only with nothing to send (and a changed
// colour sending that tube's colour and mode), rig address from lines of input and --resume after
// a kill, rig show, and what ends a rig command early (bad input with nothing sent, a lost line
// with how far it got).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "app/journal.h"
#include "app/told.h"
#include "base/json.h"
#include "base/text.h"
#include "cli/monitor.h"
#include "companion_runner.h"
#include "protocol/dmx.h"
#include "protocol/frame_decoder.h"
#include "pty_line.h"
#include "recording_pacer.h"
#include "temp_dir.h"

using namespace orven;

namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using test_support::InProcess;
using test_support::LiveRun;
using test_support::PseudoTerminal;
using test_support::RecordingPacer;
using test_support::run_binary;
using test_support::run_in_process;
using test_support::run_python;
using test_support::TempFile;

std::vector<std::uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

// The device the monitor on its virtual cable names on its first line.
std::string virtual_cable(LiveRun& monitor) {
    const std::vector<std::string> first = monitor.wait_lines(1);
    return first.empty() ? std::string() : first[0].substr(first[0].find(": ") + 2);
}

// Ends the monitor with Ctrl+C, as a user does; all it wrote.
std::vector<std::string> stop_monitor(LiveRun& monitor) {
    monitor.signal(SIGINT);
    EXPECT_EQ(monitor.finish(), 0);
    return monitor.lines();
}

// The labels of the first tubes of the re-patch below: what a spreadsheet must keep as text.
const std::vector<std::string> HOSTILE_LABELS{"=cmd|' /C calc'!A0", "truss \"2\"; left", "@SUM(A1:A9)",
                                              "-2+3", "B\u00fchne, links"};

std::string csv_quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

// A re-patch of 40 RGBW tubes: the tubes at 1, 5, ... 157 shift one place down the rig (the
// first goes to the last place: one long cycle), every tube gets a static colour and the odd
// ones blackout and mode too.
std::string forty_tube_repatch() {
    std::string csv = "address;from;label;tube_type;led_mode;rgb;blackout;mode\n";
    for (int i = 0; i < 40; ++i) {
        const int from = 1 + 4 * i;
        const int to = 1 + 4 * ((i + 39) % 40);
        const std::string label = static_cast<std::size_t>(i) < HOSTILE_LABELS.size()
                                      ? csv_quoted(HOSTILE_LABELS[static_cast<std::size_t>(i)])
                                      : "truss " + std::to_string(i / 10 + 1) + " #" + std::to_string(i % 10 + 1);
        csv += std::to_string(to) + ";" + std::to_string(from) + ";" + label + ";rgbw;rgb-static;\"" +
               std::to_string(i * 6) + "," + std::to_string(255 - i) + ",0\";" + (i % 2 ? "5min;live" : ";") + "\n";
    }
    return csv;
}

std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What identifies a frame in both JSON forms: the target, the command and its arguments.
std::string identity(const nlohmann::json& j) {
    return j.at("target").dump() + " " + j.at("command").get<std::string>() + " " + j.at("arguments").dump();
}

// Planned, applied, journalled, exported and applied again with nothing to send; then one
// changed colour sends that tube's colour and LED mode, and nothing else.
TEST(RigApply, ARepatchOfFortyTubesGoesOnTheWireAsPlannedAndComesBackFromTheJournal) {
    const std::string csv = forty_tube_repatch();
    const TempFile rig("repatch.csv", bytes_of(csv));
    const test_support::TempDir journal;
    LiveRun monitor({"monitor", "--pty", "--json", "--tubes", rig.path()});
    const std::string device = virtual_cable(monitor);

    const auto plan = run_binary({"rig", "plan", "--json", rig.path()});
    ASSERT_EQ(plan.code, 0) << plan.err;
    EXPECT_EQ(plan.err, "");
    std::vector<std::string> planned;
    for (const std::string& line : test_support::lines_of(plan.out)) planned.push_back(identity(nlohmann::json::parse(line)));
    // 40 moves and the one through the spare address; per tube type, colour, mode; 20 blackouts and modes.
    ASSERT_EQ(planned.size(), 41u + 40 * 3 + 20 * 2);

    // The pauses come from the tests' pacer, so the 40 colour pauses cost nothing.
    const auto with_journal = [&] {
        return InProcess().with_journal(journal.path()).with_pacer([] { return std::make_unique<RecordingPacer>(); });
    };
    const auto r = run_in_process({"-p", device, "-y", "rig", "apply", rig.path()}, with_journal());
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_THAT(r.err, HasSubstr("rig: sending 201 frames to 40 tubes"));
    EXPECT_THAT(r.err, HasSubstr("rig: 50% (101 of 201 frames)"));
    EXPECT_THAT(r.err, HasSubstr("rig: done: 201 frames, 40 tubes, 40 moved"));
    ASSERT_TRUE(monitor.wait_for("\"kind\": \"frame\"", planned.size(), 20s));

    // The journal holds every frame, as rig apply's, in the order of the plan.
    std::vector<std::string> journalled;
    const auto read = read_journal(journal.path(), std::nullopt, [&](const JournalEntry& e) {
        EXPECT_EQ(e.job, "rig apply");
        EXPECT_EQ(e.outcome, SendReport::Outcome::sent);
        journalled.push_back(identity(parse_json(json_text(journal_json(e)))));
    });
    ASSERT_TRUE(read) << read.words();
    EXPECT_EQ(journalled, planned);

    // The patch sheet: every tube at its address with what it was told, the rig file's labels.
    const test_support::TempDir out;
    const auto sheet = out.path() / "handover.csv";
    const auto exported =
        run_in_process({"rig", "export", "--labels", rig.path(), sheet.string()}, InProcess().with_journal(journal.path()));
    ASSERT_EQ(exported.code, 0) << exported.err;
    EXPECT_EQ(exported.err, "rig export: 40 tubes written to " + sheet.string() + " (40 labels from '" + rig.path() + "')\n");
    const std::string text = read_text(sheet);
    EXPECT_THAT(text, ::testing::StartsWith("address,label,tube_type,led_mode,rgb,white,tw,blackout,mode\r\n"));
    // The tube from 1 went to 157: its row is the last.
    EXPECT_THAT(text, HasSubstr("\r\n157,\"=cmd|' /C calc'!A0\",RGBW Tube,RGB (Static),\"0,255,0\",,,,\r\n"));
    EXPECT_THAT(text, HasSubstr("\r\n1,\"truss \"\"2\"\"; left\",RGBW Tube,RGB (Static),\"6,254,0\",,,5min,live\r\n"));
    // Python's csv module reads the same cells.
    EXPECT_EQ(run_python("import csv, sys\n"
                         "rows = list(csv.reader(sys.stdin, strict=True))\n"
                         "print(len(rows))\n"
                         "labels = {r[0]: r[1] for r in rows[1:]}\n"
                         "for a in ('157', '1', '5', '9', '13'): print(repr(labels[a]))\n"
                         "print(rows[1][3:])\n",
                         text),
              "41\n\"=cmd|' /C calc'!A0\"\n'truss \"2\"; left'\n'@SUM(A1:A9)'\n'-2+3'\n'Bühne, links'\n"
              "['RGB (Static)', '6,254,0', '', '', '5min', 'live']\n");

    // Taken back with --changed-only: nothing to send, no question, no port.
    const auto same_plan = run_in_process({"rig", "plan", "--changed-only", "--json", sheet.string()},
                                          InProcess().with_journal(journal.path()));
    ASSERT_EQ(same_plan.code, 0) << same_plan.err;
    EXPECT_EQ(same_plan.out, "");
    const auto nothing = run_in_process({"-p", "/nonexistent/port", "rig", "apply", "--changed-only", sheet.string()},
                                        InProcess().with_journal(journal.path()));
    EXPECT_EQ(nothing.code, 0) << nothing.err;
    EXPECT_EQ(nothing.err, "rig: nothing to send: the journal says every tube was last told these values (160 frames "
                           "left out)\n");

    // One colour changed: that tube's colour, the pause, its mode; the plan says the same.
    std::string changed = text;
    const std::string row = "\r\n5,\"@SUM(A1:A9)\",RGBW Tube,RGB (Static),\"12,253,0\"";
    ASSERT_NE(changed.find(row), std::string::npos);
    changed.replace(changed.find(row), row.size(), "\r\n5,\"@SUM(A1:A9)\",RGBW Tube,RGB (Static),\"12,253,99\"");
    const auto edited = out.path() / "edited.csv";
    std::ofstream(edited, std::ios::binary) << changed;
    const auto two = run_in_process({"rig", "plan", "--changed-only", "--json", edited.string()},
                                    InProcess().with_journal(journal.path()));
    ASSERT_EQ(two.code, 0) << two.err;
    std::vector<std::string> two_planned;
    for (const std::string& line : test_support::lines_of(two.out)) two_planned.push_back(identity(nlohmann::json::parse(line)));
    EXPECT_EQ(two_planned, (std::vector<std::string>{
                               R"x(5 set_rgbw_static_colors {"b":99,"g":253,"r":12})x",
                               R"x(5 set_led_output {"code":51,"led_mode":"RGB (Static)"})x",
                           }));
    const test_support::Recorded recorded;
    const auto sent = run_in_process(
        {"-p", device, "-y", "rig", "apply", "--changed-only", edited.string()},
        InProcess()
            .with_journal(journal.path())
            .with_port([j = recorded.journal] { return std::make_unique<test_support::RecordingPort>(make_serial_port(), j); })
            .with_pacer([j = recorded.journal] { return std::make_unique<RecordingPacer>(j); }));
    ASSERT_EQ(sent.code, 0) << sent.err;
    EXPECT_THAT(sent.err, HasSubstr("rig: done: 2 frames, 40 tubes, 0 moved"));
    EXPECT_EQ(recorded.steps(), (std::vector<std::string>{"frame 0x31", "pause 500ms", "frame 0x30"}));
    ASSERT_TRUE(monitor.wait_for("\"kind\": \"frame\"", planned.size() + 2, 20s));
    const auto lines = stop_monitor(monitor);

    std::vector<std::string> on_wire;
    for (const std::string& line : lines) {
        if (line.rfind("{", 0) != 0) continue;
        const auto j = nlohmann::json::parse(line);
        EXPECT_NE(j.at("kind"), "collision") << line;
        if (j.at("kind") == "frame") on_wire.push_back(identity(j));
    }
    planned.insert(planned.end(), two_planned.begin(), two_planned.end());
    EXPECT_EQ(on_wire, planned);
}

TEST(RigApply, BadInputSendsNothingAndALostLineSaysHowFarItGot) {
    PseudoTerminal line;
    const TempFile bad("bad.csv", bytes_of("address,from\n1,5\n2,5\n"));
    const TempFile good("good.csv", bytes_of("address,from,led_mode,white\n5,1,w-static,10\n1,5,w-static,20\n"));
    const struct {
        std::vector<std::string> args;
        std::string error;
    } refused[] = {
        {{"-y", "rig", "apply", bad.path()}, "line 3, column from: the tube of line 2 is at 5 now too"},
        {{"rig", "apply", good.path()}, "rig apply changes many tubes, so it asks first, and standard input is not a "
                                        "terminal: pass --yes (-y)"},
        {{"-y", "rig", "apply", "/nonexistent/rig.csv"}, "rig file not found: '/nonexistent/rig.csv'; nothing was sent"},
        {{"rig"}, "rig needs a command: plan, apply, address, show or export (orven-dmx help rig)"},
        {{"rig", "aply", good.path()}, "unknown rig command 'aply'; did you mean 'apply'?"},
        {{"rig", "address"}, "rig address needs --first N"},
        {{"rig", "address", "--resume"}, "--resume reads the journal, and no journal is kept by this program"},
        {{"-y", "rig", "apply", "--changed-only", good.path()},
         "--changed-only reads the journal, and no journal is kept by this program; nothing was sent"},
        {{"rig", "export", "--force", ::testing::TempDir()}, "is a folder; nothing was written"},
        {{"rig", "export", "--labels", bad.path(), "-"}, "line 3, column from: the tube of line 2 is at 5 now too"},
        {{"rig", "address", "--first", "1", "--rgb", "1,2,3"}, "--rgb needs --led-mode with a static mode"},
        {{"rig", "address", "--first", "1", "--led-mode", "w-static"}, "LED mode 'W (Static)' needs its colour"},
        {{"rig", "address", "--first", "0"}, "invalid --first: invalid address '0'"},
        {{"rig", "address", "--first", "1", "--step", "0"}, "invalid --step '0': expected 1..511"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const auto r = run_in_process(c.args, InProcess().with_ports(test_support::cable_on(line)));
        EXPECT_EQ(r.code, 2);
        EXPECT_THAT(r.err, HasSubstr(c.error));
    }
    EXPECT_TRUE(line.bytes().empty());
    // A rig already as its file says, with nothing to set, needs no question and no port.
    const TempFile still("still.csv", bytes_of("address,from,label\n1,1,a\n5,,b\n"));
    const auto nothing = run_in_process({"rig", "apply", still.path()});
    EXPECT_EQ(nothing.code, 0) << nothing.err;
    EXPECT_EQ(nothing.err, "rig: nothing to send: no tube moves and no setting is given\n");

    // The line goes during the colour pause of the first tube's settings: the move frames and the
    // colour are out, the rest is not.
    auto held = std::make_shared<std::atomic<RecordingPacer*>>(nullptr);
    std::thread unplug([&] {
        while (!held->load()) std::this_thread::sleep_for(1ms);
        ASSERT_TRUE(held->load()->wait_held());
        line.close_master();
        held->load()->release_pauses();
    });
    const auto r = run_in_process({"-y", "rig", "apply", good.path()},
                                  InProcess().with_ports(test_support::cable_on(line)).with_pacer([held] {
                                      auto made = std::make_unique<RecordingPacer>();
                                      made->hold_pauses();
                                      *held = made.get();
                                      return made;
                                  }));
    unplug.join();
    EXPECT_EQ(r.code, 1);
    EXPECT_THAT(r.err, HasSubstr("rig apply failed: write failed, the cable was lost"));
    EXPECT_THAT(r.err, HasSubstr("4 of 7 frames are on the line; no two tubes share an address"));
}

TEST(RigAddress, ThreeLinesOfInputGiveSetAddressOneFiveNineToAllTubes) {
    PseudoTerminal line;
    const test_support::Recorded recorded;
    const test_support::TempDir journal;
    const auto r = run_in_process({"rig", "address", "--first", "1", "--step", "4", "--led-mode", "w-static",
                                   "--white", "200", "--mode", "live"},
                                  recorded.on(line).with_input("\nOC0017\n\n").with_journal(journal.path()));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "tube 1 \u2192 address 1\ntube 2 \u2192 address 5\ntube 3 \u2192 address 9\n");
    EXPECT_THAT(r.err, HasSubstr("rig address: 3 tubes addressed"));
    const auto sends = line.sends_after_quiet(100ms);
    ASSERT_EQ(sends.size(), 3u * 5);
    for (int tube = 0; tube < 3; ++tube) {
        const int address = 1 + 4 * tube;
        SCOPED_TRACE("tube " + std::to_string(tube + 1));
        std::vector<std::string> got;
        for (int i = 0; i < 5; ++i) {
            const DecodedFrame f = decode_frame(sends[static_cast<std::size_t>(tube * 5 + i)].frame).value();
            got.push_back(std::to_string(f.target) + " " + std::string(command_name(f.command)) + " " +
                          hex_bytes(f.parameters));
        }
        const auto hex = [](int a) { return hex_bytes(std::vector<std::uint8_t>{0, static_cast<std::uint8_t>(a - 1)}); };
        EXPECT_EQ(got, (std::vector<std::string>{
                           std::to_string(ALL_TUBES) + " set_tube_address " + hex(address),
                           std::to_string(address) + " set_rgbw_static_colors C8 C8 C8",
                           std::to_string(address) + " set_led_output 43",
                           std::to_string(address) + " set_operating_mode 00",
                           std::to_string(address) + " show_address ",
                       }));
    }
    const auto steps = recorded.steps();
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "pause 500ms"), 3);
    EXPECT_EQ(steps[2], "pause 500ms") << "after the colour, before the mode";

    // The journal holds every frame as bench addressing's, and the last address it gave.
    AddressTable told;
    std::size_t entries = 0;
    const auto read = read_journal(journal.path(), std::nullopt, [&](const JournalEntry& e) {
        ++entries;
        EXPECT_EQ(e.job, "rig address");
        told.apply(e);
    });
    ASSERT_TRUE(read) << read.words();
    EXPECT_EQ(entries, 3u * 5);
    ASSERT_TRUE(told.last_address_to_all("rig address"));
    EXPECT_EQ(told.last_address_to_all("rig address")->value, 9);

    // Past 512 it ends by itself, whatever input is left.
    PseudoTerminal end;
    const auto last = run_in_process({"rig", "address", "--first", "509", "--tube-type", "rgbw"},
                                     InProcess().with_ports(test_support::cable_on(end)).with_input("\n\n\n\n"));
    ASSERT_EQ(last.code, 0) << last.err;
    EXPECT_EQ(last.out, "tube 1 \u2192 address 509\ntube 2 \u2192 address 512\n");
    EXPECT_THAT(last.err, HasSubstr("the next address, 515, is past 512: done"));
}

// The set-address frames to all tubes the monitor saw, in order: the addresses bench addressing gave.
std::vector<int> addresses_given(const std::vector<std::string>& lines) {
    std::vector<int> given;
    for (const std::string& line : lines) {
        if (line.rfind("{", 0) != 0) continue;
        const auto j = nlohmann::json::parse(line);
        if (j.at("kind") == "frame" && j.at("command") == "set_tube_address" && j.at("target") == "all") {
            given.push_back(j.at("arguments").at("address").get<int>());
        }
    }
    return given;
}

// Killed between two tubes, bench addressing goes on from the journal: no address twice.
TEST(RigAddress, ResumesAfterAKillFromTheJournalWithNoAddressGivenTwice) {
    const test_support::StateFolder state;
    LiveRun monitor({"monitor", "--pty", "--json"});
    const std::string device = virtual_cable(monitor);
    const std::vector<std::string> args{"-p", device, "rig", "address", "--first", "1", "--step", "4", "--mode", "live"};
    {
        LiveRun bench(args);
        bench.write("\n");
        ASSERT_TRUE(bench.wait_for("tube 1 \u2192 address 1")) << bench.err();
        bench.write("\n");
        ASSERT_TRUE(bench.wait_for("tube 2 \u2192 address 5")) << bench.err();
        // Waiting for the third tube: killed with no chance to write anything more.
        bench.signal(SIGKILL);
        EXPECT_EQ(bench.finish(), 128 + SIGKILL);
    }
    std::vector<std::string> resumed_args = args;
    resumed_args.push_back("--resume");
    const auto resumed = run_binary(resumed_args, "\n\n");
    ASSERT_EQ(resumed.code, 0) << resumed.err;
    EXPECT_EQ(resumed.out, "tube 1 \u2192 address 9\ntube 2 \u2192 address 13\n");
    EXPECT_THAT(resumed.err, HasSubstr("rig address: going on from the journal: the last tube got address 5 ("));
    EXPECT_THAT(resumed.err, HasSubstr("); the next one gets 9\n"));
    ASSERT_TRUE(monitor.wait_for("\"set_tube_address\"", 4, 20s));
    EXPECT_EQ(addresses_given(stop_monitor(monitor)), (std::vector<int>{1, 5, 9, 13}));
}

// Ctrl+C or SIGTERM while it waits for the next tube: the journal has what went out, and the
// last line says where --resume goes on.
TEST(RigAddress, ASignalWhileWaitingEndsItSayingWhereResumeGoesOn) {
    const test_support::StateFolder state;
    PseudoTerminal line;
    LiveRun bench({"-p", line.slave_name(), "rig", "address", "--first", "3", "--tube-type", "tw"});
    bench.write("\n");
    ASSERT_TRUE(bench.wait_for("tube 1 \u2192 address 3")) << bench.err();
    bench.signal(SIGTERM);
    EXPECT_EQ(bench.finish(), 128 + SIGTERM);
    EXPECT_THAT(bench.err(), HasSubstr("orven-dmx: rig address interrupted; 1 tube addressed, the last at 3; --resume "
                                       "gives the next tube 5\n"));
    std::vector<std::string> commands;
    const auto read = read_journal(state.journal(), std::nullopt, [&](const JournalEntry& e) {
        commands.push_back(std::string(command_name(e.frame->command)));
    });
    ASSERT_TRUE(read) << read.words();
    EXPECT_EQ(commands, (std::vector<std::string>{"set_tube_address", "set_tube_type", "show_address"}));
}

// Where --resume starts, from journals written by hand: a set-address that failed counts (its
// tube may have it), other jobs' and one tube's do not; with nothing to go on from, --first.
TEST(RigAddress, ResumeGoesOnAfterTheLastAddressThatMayHaveReachedATube) {
    using Outcome = SendReport::Outcome;
    const auto line_of = [](int target, int address, Outcome outcome, const char* job, int seconds) {
        DmxConfigPacket p(target);
        p.set_tube_address(address);
        SendReport report;
        report.frame = p.get_message().value();
        report.outcome = outcome;
        report.wall_time = std::chrono::system_clock::now() - std::chrono::hours(1) + std::chrono::seconds(seconds);
        return journal_line(report, "orven-dmx", job);
    };
    const struct {
        std::string name;
        std::string journal;
        std::vector<std::string> args;
        int code;
        std::string out;
        std::string err;
    } cases[] = {
        {"the newest, also one that failed",
         line_of(ALL_TUBES, 5, Outcome::sent, "rig address", 1) + line_of(ALL_TUBES, 9, Outcome::failed, "rig address", 2) +
             line_of(ALL_TUBES, 300, Outcome::dropped, "rig address", 3) +
             line_of(ALL_TUBES, 200, Outcome::sent, "rig apply", 4) + line_of(7, 100, Outcome::sent, "rig address", 5),
         {"--step", "4"},
         0,
         "tube 1 \u2192 address 13\n",
         "the last tube got address 9"},
        {"nothing to go on from, and no --first", line_of(ALL_TUBES, 200, Outcome::sent, "", 1), {}, 2, "",
         "rig address --resume: the journal holds no bench addressing to go on from; give --first N"},
        {"nothing to go on from: --first", "", {"--first", "20"}, 0, "tube 1 \u2192 address 20\n",
         "the journal holds no bench addressing; starting at 20"},
        {"the journal wins over --first", line_of(ALL_TUBES, 30, Outcome::sent, "rig address", 1), {"--first", "1"}, 0,
         "tube 1 \u2192 address 33\n", "the next one gets 33"},
        {"past 512: nothing to do", line_of(ALL_TUBES, 510, Outcome::sent, "rig address", 1), {}, 0, "",
         "the next address, 513, is past 512: nothing to do"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PseudoTerminal line;
        const test_support::TempDir journal;
        std::ofstream(journal.path() / "journal.jsonl", std::ios::binary) << c.journal;
        std::vector<std::string> args{"rig", "address", "--resume"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto r = run_in_process(
            args, InProcess().with_ports(test_support::cable_on(line)).with_input("\n").with_journal(journal.path()));
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_EQ(r.out, c.out);
        EXPECT_THAT(r.err, HasSubstr(c.err));
        if (c.out.empty()) {
            EXPECT_TRUE(line.bytes().empty()) << "nothing sent";
        }
    }
}

// ---- rig show, rig export ----------------------------------------------------------------------

TEST(RigShow, WhatEachAddressWasLastToldAsTextAndJson) {
    PseudoTerminal line;
    const test_support::TempDir journal;
    const auto on_line = [&] {
        return InProcess().with_ports(test_support::cable_on(line)).with_journal(journal.path()).with_pacer([] {
            return std::make_unique<RecordingPacer>();
        });
    };
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"-t", "5", "led-mode", "rgb-static", "--rgb", "1,2,3"},
             {"-t", "5", "address", "9"},
             {"-y", "mode", "live"},
             {"-t", "9", "blackout", "5min"}}) {
        const auto r = run_in_process(args, on_line());
        ASSERT_EQ(r.code, 0) << r.err;
    }
    ASSERT_EQ(line.wait_sends(5, 5s).size(), 5u);

    const auto shown = run_in_process({"rig", "show"}, InProcess().with_journal(journal.path()));
    ASSERT_EQ(shown.code, 0) << shown.err;
    const auto rows = test_support::lines_of(shown.out);
    ASSERT_EQ(rows.size(), 4u) << shown.out;
    EXPECT_THAT(rows[0], ::testing::MatchesRegex("TARGET +TUBE TYPE +LED MODE +COLOUR +BLACKOUT +MODE +ADDRESS +WHEN"));
    EXPECT_THAT(rows[1], ::testing::MatchesRegex("all +- +- +- +- +live +- +[0-9-]+ [0-9:.]+"));
    EXPECT_THAT(rows[2], ::testing::MatchesRegex("5 +- +RGB \\(Static\\) +rgb 1,2,3 +- +live +set 9 +[0-9-]+ [0-9:.]+"));
    EXPECT_THAT(rows[3], ::testing::MatchesRegex("9 +- +- +- +5min +live +- +[0-9-]+ [0-9:.]+"));

    const auto json = run_in_process({"rig", "show", "--json"}, InProcess().with_journal(journal.path()));
    ASSERT_EQ(json.code, 0) << json.err;
    const auto objects = test_support::lines_of(json.out);
    ASSERT_EQ(objects.size(), 3u);
    const auto five = nlohmann::json::parse(objects[1]);
    EXPECT_EQ(five.at("target"), 5);
    EXPECT_EQ(five.at("led_mode").at("name"), "RGB (Static)");
    EXPECT_EQ(five.at("colour").at("rgb"), nlohmann::json::array({1, 2, 3}));
    EXPECT_EQ(five.at("address").at("command"), "set");
    EXPECT_EQ(five.at("address").at("address"), 9);
    EXPECT_EQ(five.at("mode").at("name"), "live");
    EXPECT_EQ(five.at("tube_type"), nullptr);
    EXPECT_EQ(five.at("time"), five.at("mode").at("time")) << "the newest: live, to all tubes";
    EXPECT_EQ(nlohmann::json::parse(objects[0]).at("target"), "all");

    // The export follows the tube that went from 5 to 9, with what all tubes were told after.
    const test_support::TempDir out;
    const auto sheet = out.path() / "sheet.csv";
    const auto exported = run_in_process({"rig", "export", "-"}, InProcess().with_journal(journal.path()));
    ASSERT_EQ(exported.code, 0) << exported.err;
    EXPECT_EQ(exported.out, "address,label,tube_type,led_mode,rgb,white,tw,blackout,mode\r\n"
                            "9,,,RGB (Static),\"1,2,3\",,,5min,live\r\n");
    // An empty journal: nothing to show, nothing to export.
    const test_support::TempDir empty;
    EXPECT_EQ(run_in_process({"rig", "show"}, InProcess().with_journal(empty.path())).out, "");
    const auto none = run_in_process({"rig", "export", sheet.string()}, InProcess().with_journal(empty.path()));
    EXPECT_EQ(none.code, 1);
    EXPECT_THAT(none.err, HasSubstr("the journal knows no tube at any address"));
    EXPECT_FALSE(std::filesystem::exists(sheet));
}

// An existing file is replaced only when asked: --force, or yes on a terminal.
TEST(RigExport, ReplacesAFileOnlyWhenAsked) {
    const test_support::TempDir journal;
    {
        DmxConfigPacket p(4);
        p.set_operating_mode("test");
        SendReport report;
        report.frame = p.get_message().value();
        report.wall_time = std::chrono::system_clock::now();
        std::ofstream(journal.path() / "journal.jsonl", std::ios::binary) << journal_line(report, "orven-dmx", "");
    }
    const test_support::TempDir out;
    const auto sheet = out.path() / "sheet.csv";
    std::ofstream(sheet, std::ios::binary) << "kept";
    const std::string row = "4,,,,,,,,test\r\n";
    const struct {
        std::string name;
        std::vector<std::string> args;
        InProcess how;
        int code;
        std::string err;
        std::string content;  // the file afterwards
    } cases[] = {
        {"not on a terminal", {}, InProcess(), 2, "exists; --force replaces it; nothing was written", "kept"},
        {"--yes is no answer to it", {"-y"}, InProcess(), 2, "--force replaces it", "kept"},
        {"answered no", {}, InProcess().stdin_terminal().with_input("n\n"), 1, "Replace it? [y/N] ", "kept"},
        {"answered yes", {}, InProcess().stdin_terminal().with_input("y\n"), 0, "rig export: 1 tube written", row},
        {"--force", {"--force"}, InProcess(), 0, "rig export: 1 tube written", row},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(sheet, std::ios::binary) << "kept";
        std::vector<std::string> args{"rig", "export", sheet.string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        InProcess how = c.how;
        const auto r = run_in_process(args, how.with_journal(journal.path()));
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_THAT(r.err, HasSubstr(c.err));
        const std::string text = read_text(sheet);
        EXPECT_EQ(c.content == "kept" ? text : text.substr(text.find("\r\n") + 2), c.content);
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out.path()), std::filesystem::directory_iterator()), 1)
        << "no temporary file left";
}

// The monitor's simulated tubes: a meeting is told at once in each view, and the rig view shows
// the tubes, cut between characters on a narrow terminal.
TEST(MonitorTubes, ACollisionIsToldAtOnceAndTheRigViewShowsTheTubes) {
    const auto send_of = [](int target, int address) {
        DmxConfigPacket p(target);
        p.set_tube_address(address);
        const Frame frame = p.get_message().value();
        std::vector<std::uint8_t> bytes(1 + frame.size(), 0x00);  // the break byte, then the frame
        std::copy(frame.begin(), frame.end(), bytes.begin() + 1);
        return bytes;
    };
    const auto when = Monitor::Clock::time_point{} + 1h;
    const auto run = [&](Monitor::View view, bool terminal) {
        std::ostringstream out;
        Monitor::Options options;
        options.view = view;
        options.terminal = terminal;
        options.terminal_columns = [] { return 40; };
        options.tubes = {{1, "B\u00fchne links \u00fc\u00fc\u00fc\u00fc\u00fc\u00fc"}, {5, "right"}, {9, ""}};
        Monitor monitor(out, options);
        monitor.feed(send_of(1, 2), when);  // 1 -> 2: nobody there
        monitor.feed(send_of(2, 5), when);  // onto the tube at 5
        monitor.feed(send_of(3, 9), when);  // nobody at 3: nothing moves
        monitor.finish(when);
        return out.str();
    };
    const std::string log = run(Monitor::View::log, false);
    EXPECT_THAT(log, HasSubstr(" collision: tubes 1 and 2 are both at address 5: no command can tell them apart any more\n"));
    EXPECT_EQ(log.find("collision"), log.rfind("collision")) << "told once";

    const auto json = test_support::lines_of(run(Monitor::View::json, false));
    ASSERT_EQ(json.size(), 4u);
    const auto collision = nlohmann::json::parse(json[2]);
    EXPECT_EQ(collision.at("kind"), "collision");
    EXPECT_EQ(collision.at("address"), 5);
    EXPECT_EQ(collision.at("tubes"), nlohmann::json::array({1, 2}));
    EXPECT_EQ(collision.at("labels")[1], "right");

    const std::string rig = run(Monitor::View::rig, false);
    EXPECT_THAT(rig, HasSubstr("tubes (as the tool assumes they behave):"));
    EXPECT_THAT(rig, ::testing::ContainsRegex("\n2 +5 \\(shared\\) +right +0 "));
    // The label's column is as wide as its characters, not its bytes.
    EXPECT_THAT(rig, HasSubstr("\n3     9           -                   0 "));
    EXPECT_THAT(rig, ::testing::ContainsRegex("\n3 +9 +- +0 "));
    // On a terminal 40 columns wide every line is cut, never inside a character.
    const std::string drawn = run(Monitor::View::rig, true);
    EXPECT_TRUE(is_valid_utf8(drawn));
    EXPECT_THAT(drawn, HasSubstr("1     5 (shared)  B\u00fchne links \u00fc"));
}

}  // namespace
