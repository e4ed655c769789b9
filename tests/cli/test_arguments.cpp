// The command line's grammar as the companion reads it (getopt's conventions, global options
// before and after the command, the last occurrence counting, help and version winning over a
// faulty line), the matching of names, and the suggestions for near misses.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "app/init.h"
#include "cli/commands.h"
#include "base/matching.h"
#include "companion_runner.h"
#include "protocol/dmx.h"
#include "protocol/frame_decoder.h"
#include "pty_line.h"

using namespace orven;

namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using test_support::cable_on;
using test_support::InProcess;
using test_support::PseudoTerminal;
using test_support::run_in_process;
using test_support::RunResult;

constexpr int ALL = ALL_TUBES;
const std::string PTY = "{pty}";  // stands for the Config Cable's device in a case's arguments

struct Sent {
    int target;
    std::uint8_t command;
    std::vector<std::uint8_t> parameters;
};

// A line read as a script writer expects: either these frames go out (status 0) or one error
// line holding `error`, with `code`, and nothing goes out.
struct GrammarCase {
    std::vector<std::string> args;
    std::vector<Sent> frames;
    std::string error;
    int code = 0;
};

GrammarCase sends(std::vector<std::string> args, std::vector<Sent> frames) {
    return {std::move(args), std::move(frames), {}, 0};
}
GrammarCase rejects(std::vector<std::string> args, std::string error, int code) {
    return {std::move(args), {}, std::move(error), code};
}

void PrintTo(const GrammarCase& c, std::ostream* os) {
    for (const auto& a : c.args) *os << '"' << a << "\" ";
}

class CommandLineGrammar : public ::testing::TestWithParam<GrammarCase> {};

TEST_P(CommandLineGrammar, ReadsTheLineAsGetoptWould) {
    const GrammarCase& c = GetParam();
    PseudoTerminal pty;
    std::vector<std::string> args = c.args;
    for (std::string& a : args) {
        if (a == PTY) a = pty.slave_name();
    }
    const RunResult r = run_in_process(args, InProcess().with_ports(cable_on(pty)));
    EXPECT_EQ(r.out, "");
    if (!c.error.empty()) {
        EXPECT_EQ(r.code, c.code);
        EXPECT_THAT(r.err, StartsWith("orven-dmx: "));
        EXPECT_THAT(r.err, HasSubstr(c.error));
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        EXPECT_TRUE(pty.bytes().empty());
        return;
    }
    ASSERT_EQ(r.code, 0) << r.err;
    const auto sends = pty.sends_after_quiet(100ms);
    ASSERT_EQ(sends.size(), c.frames.size());
    for (std::size_t i = 0; i < sends.size(); ++i) {
        const DecodeResult d = decode_frame(sends[i].frame);
        ASSERT_TRUE(d.ok()) << d.words();
        EXPECT_EQ(d.value().target, c.frames[i].target);
        EXPECT_EQ(d.value().command, c.frames[i].command);
        EXPECT_EQ(d.value().parameters, c.frames[i].parameters);
    }
}

INSTANTIATE_TEST_SUITE_P(
    OptionsAndWords, CommandLineGrammar,
    ::testing::Values(
        // Flags bundled, a value in the same word or the next.
        sends({"-yt", "5", "restart"}, {{5, 0x20, {}}}),
        sends({"-yt", "all", "factory-reset"}, {{ALL, 0x22, {}}}),  // -y counted: no question
        sends({"-yt5", "restart"}, {{5, 0x20, {}}}),
        rejects({"--port=a=b", "restart"}, "cannot open port 'a=b'", 1),
        // An option that takes a value takes the next argument, whatever it looks like.
        rejects({"-p", "--yes", "restart"}, "cannot open port '--yes'", 1),
        rejects({"restart", "-t", "-3"}, "invalid target '-3'", 2),
        // "--port=" is an empty value, not a request for the next argument.
        rejects({"--target=", "restart"}, "invalid target ''", 2),
        rejects({"--port=", "restart"}, "empty port name", 2),
        // The command's own options after it, the global ones anywhere.
        sends({"-t", "1", "led-mode", "w-static", "--white", "9", "-p", PTY},
              {{1, 0x31, {9, 9, 9}}, {1, 0x30, {0x43}}}),
        // The last occurrence counts, wherever each stands.
        sends({"-t", "5", "restart", "-t", "6"}, {{6, 0x20, {}}}),
        sends({"-t", "5", "-t", "6", "restart"}, {{6, 0x20, {}}}),
        sends({"-t", "x", "restart", "-t", "7"}, {{7, 0x20, {}}}),
        // "-" alone is a word; after "--" every word is, even one that looks like an option.
        rejects({"decode", "--", "--yes"}, "cannot read '--yes'", 2),
        rejects({"factory-reset", "--", "--yes"}, "unexpected argument '--yes'", 2),
        rejects({"address", "--", "-5"}, "invalid address '-5'", 2),
        sends({"-t", "5", "--", "restart"}, {{5, 0x20, {}}}),
        rejects({"--", "restart", "-t", "5"}, "unexpected argument '-t'", 2),  // "--" holds to the end
        rejects({"-p", "--", "restart"}, "cannot open port '--'", 1),         // a value, not the end
        // Before "--", a word that begins with "-" is an option, a number too.
        rejects({"restart", "-3"}, "unknown option '-3'", 2),
        rejects({"address", "-5"}, "unknown option '-5'", 2),
        rejects({"-3", "restart"}, "unknown option '-3'", 2),
        rejects({"restart", "++"}, "unexpected argument '++'", 2),
        // A flag takes no value, not even an empty or a true one.
        rejects({"factory-reset", "--yes=1"}, "option --yes takes no value", 2),
        rejects({"factory-reset", "--yes="}, "option --yes takes no value", 2),
        rejects({"--yes=true", "factory-reset"}, "option --yes takes no value", 2),
        // An option at the end of the line without its value, as it was spelled.
        rejects({"-yt"}, "option -t needs a value: TARGET", 2),
        rejects({"restart", "--port"}, "option --port needs a value: DEVICE", 2),
        rejects({"restat", "-t"}, "unknown command 'restat'", 2),  // the first problem
        // Suggestions come from the options known where the word stands.
        rejects({"restart", "--tagret", "5"}, "unknown option '--tagret'; did you mean '--target'?", 2),
        rejects({"--whte", "9", "led-mode", "w-static"}, "unknown option '--whte'\n", 2),
        rejects({"led-mode", "w-static", "--whte", "9"}, "did you mean '--white'?", 2),
        rejects({"restat", "restart"}, "unknown command 'restat'; did you mean 'restart'?", 2),
        rejects({"restart", "help"}, "unexpected argument 'help'", 2)));

// --help and --version count even when the rest of the line is wrong, so a user can always ask;
// an unknown command stays an error, as its help cannot be shown.
TEST(CommandLineGrammar, HelpAndVersionSurviveOtherErrors) {
    const std::string address_page = run_in_process({"help", "address"}).out;
    const std::string overview = run_in_process({"--help"}).out;
    const std::string version = "orven-dmx " + std::string(APP_VERSION) + "\n";
    const struct {
        std::vector<std::string> args;
        std::string out;
    } shown[] = {
        {{"address", "--help"}, address_page},
        {{"address", "--help", "--target"}, address_page},
        {{"address", "7", "8", "--help"}, address_page},
        {{"--bogus", "--help"}, overview},
        {{"--help", "--version"}, overview},
        {{"address", "--version"}, version},
        {{"-t", "--version"}, ""},  // -t takes it for its value: no command then
    };
    for (const auto& c : shown) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const RunResult r = run_in_process(c.args);
        if (c.out.empty()) {
            EXPECT_EQ(r.code, 2);
            EXPECT_EQ(r.err, "orven-dmx: no command given (orven-dmx --help lists the commands)\n");
            continue;
        }
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
    }
    for (const std::vector<std::string>& args : {std::vector<std::string>{"restat", "--help"}, {"restat", "--version"}}) {
        const RunResult unknown = run_in_process(args);
        EXPECT_EQ(unknown.code, 2);
        EXPECT_EQ(unknown.out, "");
        EXPECT_EQ(unknown.err, "orven-dmx: unknown command 'restat'; did you mean 'restart'?\n");
    }
    const RunResult with_value = run_in_process({"--help=1"});
    EXPECT_EQ(with_value.code, 2);
    EXPECT_EQ(with_value.err, "orven-dmx: option --help takes no value\n");
}

TEST(NearestName, SuggestsOnlyWhatIsCloseEnough) {
    std::vector<std::string_view> commands;
    for (const Command& c : companion_commands()) commands.push_back(c.syntax.name);
    const struct {
        std::string typed;
        std::optional<std::string_view> suggested;
    } cases[] = {
        {"restat", "restart"},
        {"Restart", "restart"},
        {"factroy-reset", "factory-reset"},
        {"show-adress", "show-address"},
        {"mdoe", "mode"},
        {"fact", "factory-reset"},  // the only command it begins
        {"res", std::nullopt},      // begins two
        {"x", std::nullopt},
        {"frobnicate", std::nullopt},
        {"", std::nullopt},
        {std::string(100000, 'r'), std::nullopt},  // a huge word is never compared
    };
    for (const auto& c : cases) {
        EXPECT_EQ(nearest(c.typed, commands), c.suggested) << c.typed.substr(0, 20);
    }
    // Equally near: the one of the same length.
    EXPECT_EQ(nearest("RGBW (32Bit)", {"RGBW (8Bit)", "RGBW (16Bit)"}), "RGBW (16Bit)");
}

}  // namespace
