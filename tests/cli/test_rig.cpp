// The rig commands end to end: rig apply of a re-patch onto the monitor's virtual cable with its
// simulated tubes, rig plan --json naming the frames that went on the wire, rig address from
// lines of input, and what ends a rig command early (bad input with nothing sent, a lost line
// with how far it got).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "app/journal.h"
#include "app/told.h"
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
using test_support::PseudoTerminal;
using test_support::RecordingPacer;
using test_support::run_binary;
using test_support::run_in_process;
using test_support::TempFile;

std::vector<std::uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

// The monitor on its virtual cable, as a child whose standard output is collected.
class MonitorRun {
public:
    explicit MonitorRun(const std::vector<std::string>& args) {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
        std::vector<std::string> all{ORVEN_DMX_BIN};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::execv(ORVEN_DMX_BIN, argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        out_ = out[0];
        reader_ = std::thread([this] {
            char buf[4096];
            for (ssize_t n; (n = ::read(out_, buf, sizeof buf)) > 0;) {
                std::lock_guard lock(mutex_);
                text_.append(buf, static_cast<std::size_t>(n));
                changed_.notify_all();
            }
        });
    }
    ~MonitorRun() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (reader_.joinable()) reader_.join();
        ::close(out_);
    }
    // The device the monitor printed first.
    std::string device() {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, 10s, [&] { return text_.find('\n') != std::string::npos; });
        const std::string first = text_.substr(0, text_.find('\n'));
        return first.substr(first.find(": ") + 2);
    }
    // Waits until `count` lines hold `text`.
    bool wait_for(const std::string& text, std::size_t count, std::chrono::milliseconds timeout = 20s) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] {
            std::size_t n = 0;
            for (std::size_t at = text_.find(text); at != std::string::npos; at = text_.find(text, at + 1)) ++n;
            return n >= count;
        });
    }
    // Ends it with Ctrl+C; all it wrote.
    std::vector<std::string> finish() {
        ::kill(pid_, SIGINT);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        reader_.join();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        return test_support::lines_of(text_);
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string text_;
};

// A re-patch of 40 RGBW tubes: the tubes at 1, 5, ... 157 shift one place down the rig (the
// first goes to the last place: one long cycle), every tube gets a static colour and the odd
// ones blackout and mode too.
std::string forty_tube_repatch() {
    std::string csv = "address;from;label;tube_type;led_mode;rgb;blackout;mode\n";
    for (int i = 0; i < 40; ++i) {
        const int from = 1 + 4 * i;
        const int to = 1 + 4 * ((i + 39) % 40);
        csv += std::to_string(to) + ";" + std::to_string(from) + ";truss " + std::to_string(i / 10 + 1) + " #" +
               std::to_string(i % 10 + 1) + ";rgbw;rgb-static;\"" + std::to_string(i * 6) + "," +
               std::to_string(255 - i) + ",0\";" + (i % 2 ? "5min;live" : ";") + "\n";
    }
    return csv;
}

// What identifies a frame in both JSON forms: the target, the command and its arguments.
std::string identity(const nlohmann::json& j) {
    return j.at("target").dump() + " " + j.at("command").get<std::string>() + " " + j.at("arguments").dump();
}

TEST(RigApply, ARepatchOfFortyTubesGoesOnTheWireAsPlannedAndNoTwoTubesEverMeet) {
    const std::string csv = forty_tube_repatch();
    const TempFile rig("repatch.csv", bytes_of(csv));
    MonitorRun monitor({"monitor", "--pty", "--json", "--tubes", rig.path()});
    const std::string device = monitor.device();

    const auto plan = run_binary({"rig", "plan", "--json", rig.path()});
    ASSERT_EQ(plan.code, 0) << plan.err;
    EXPECT_EQ(plan.err, "");
    std::vector<std::string> planned;
    for (const std::string& line : test_support::lines_of(plan.out)) planned.push_back(identity(nlohmann::json::parse(line)));
    // 40 moves and the one through the spare address; per tube type, colour, mode; 20 blackouts and modes.
    ASSERT_EQ(planned.size(), 41u + 40 * 3 + 20 * 2);

    // The pauses come from the tests' pacer, so the 40 colour pauses cost nothing.
    const auto r = run_in_process({"-p", device, "-y", "rig", "apply", rig.path()},
                                  InProcess().with_pacer([] { return std::make_unique<RecordingPacer>(); }));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_THAT(r.err, HasSubstr("rig: sending 201 frames to 40 tubes"));
    EXPECT_THAT(r.err, HasSubstr("rig: 50% (101 of 201 frames)"));
    EXPECT_THAT(r.err, HasSubstr("rig: done: 201 frames, 40 tubes, 40 moved"));
    ASSERT_TRUE(monitor.wait_for("\"kind\": \"frame\"", planned.size()));
    const auto lines = monitor.finish();

    std::vector<std::string> on_wire;
    for (const std::string& line : lines) {
        if (line.rfind("{", 0) != 0) continue;
        const auto j = nlohmann::json::parse(line);
        EXPECT_NE(j.at("kind"), "collision") << line;
        if (j.at("kind") == "frame") on_wire.push_back(identity(j));
    }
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
