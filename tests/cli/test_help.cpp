// The help: the overview and every command's page, their width, the global options each page
// shows, the examples, the shared exit-status footer, and --version.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/init.h"
#include "cli/commands.h"
#include "cli/help.h"
#include "companion_runner.h"

using namespace orven;

namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using test_support::lines_of;
using test_support::run_binary;
using test_support::run_in_process;
using test_support::RunResult;

// Counts code points instead of bytes: every UTF-8 continuation byte has the form 10xxxxxx, so
// masking with 0xC0 gives 0x80 and it is skipped. The three bytes of "→" thus count as one column.
std::size_t columns(const std::string& line) {
    std::size_t n = 0;
    for (char c : line) {
        if ((static_cast<unsigned char>(c) & 0xC0u) != 0x80u) ++n;
    }
    return n;
}

// Checks what all help pages share. The width is compared in columns, so a line with non-ASCII
// text may hold more than HELP_WIDTH bytes, and nothing may follow the footer, not even a blank
// line.
void expect_page_shape(const std::string& page) {
    for (const std::string& line : lines_of(page)) EXPECT_LE(columns(line), HELP_WIDTH) << line;
    EXPECT_THAT(page, EndsWith(exit_status_help()));
}

TEST(CompanionHelp, OverviewListsEveryCommandAndGlobalOption) {
    RunResult r = run_binary({"--help"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "");
    expect_page_shape(r.out);
    // The line break and two blanks tie the name to the start of an indented line, so a mention of
    // the command in running text does not count as its entry.
    for (const Command& c : companion_commands()) EXPECT_THAT(r.out, HasSubstr("\n  " + std::string(c.syntax.name)));
    for (const char* option : {"-p, --port DEVICE", "-t, --target TARGET", "(default: all", "-y, --yes", "-h, --help",
                               "-V, --version"}) {
        EXPECT_THAT(r.out, HasSubstr(option)) << option;
    }
    // The first page came from the real executable and these two run in the test's own process, so
    // the comparison also shows that both ways of running print the same bytes.
    EXPECT_EQ(run_in_process({"-h"}).out, r.out);
    EXPECT_EQ(run_in_process({"help"}).out, r.out);
}

// Each page: its usage, the global options that apply to it (-t with its default said plainly),
// one or two examples, and the footer every page shares.
TEST(CompanionHelp, EveryCommandHasItsPage) {
    for (const Command& c : companion_commands()) {
        const std::string name(c.syntax.name);
        SCOPED_TRACE(name);
        // A command of a group is two words ("rig plan").
        std::vector<std::string> words{std::string(command_word(c))};
        // The name of a grouped command holds a blank but has to reach the parser as two
        // arguments, so the group goes in front of the word: "rig apply" becomes {"rig", "apply"}.
        if (!command_group(c).empty()) words.insert(words.begin(), std::string(command_group(c)));
        // Puts the command's words between two lists of arguments: with({"help"}, {}) gives help
        // rig plan, and with({}, {"--help"}) gives rig plan --help. The first list is taken by
        // value because it is extended and returned.
        const auto with = [&](std::vector<std::string> before, std::vector<std::string> after) {
            before.insert(before.end(), words.begin(), words.end());
            before.insert(before.end(), after.begin(), after.end());
            return before;
        };
        RunResult r = run_in_process(with({}, {"--help"}));
        // A failure here ends the whole test, so the commands after this one are not checked. The
        // trace above tells which command it was.
        ASSERT_EQ(r.code, 0) << r.err;
        expect_page_shape(r.out);
        EXPECT_THAT(r.out, ::testing::StartsWith("Usage: orven-dmx [OPTIONS] " + name));
        EXPECT_EQ(run_in_process(with({"help"}, {})).out, r.out);
        EXPECT_EQ(run_in_process(with({"-h"}, {})).out, r.out);

        EXPECT_THAT(r.out, HasSubstr("Examples:\n  orven-dmx "));
        EXPECT_GE(c.examples.size(), 1u);
        EXPECT_LE(c.examples.size(), 2u);
        for (const CliArgument& a : c.syntax.arguments) EXPECT_THAT(r.out, HasSubstr("  " + std::string(a.name)));
        for (const CliOption& o : c.syntax.options) EXPECT_THAT(r.out, HasSubstr("--" + std::string(o.long_name)));

        // Checks absence as well as presence: a page that offers an option which does not apply to
        // its command fails just like one that leaves an option out.
        const auto shows = [&](const char* text, bool expected) {
            EXPECT_EQ(r.out.find(text) != std::string::npos, expected) << text;
        };
        shows("-p, --port DEVICE", c.on_the_line);
        // A rig's frames take their targets from the rig file.
        shows("-t, --target TARGET   Tube address 1..512, or all (default: all",
              c.on_the_line && command_group(c) != "rig");
        // This list is kept by hand and not derived from the command table, so a command that
        // starts or stops showing --yes must be changed here too.
        shows("-y, --yes",
              name == "factory-reset" || name == "address" || name == "restore-address" || name == "firmware" ||
                  name == "rig apply");
        shows("-h, --help", true);
    }
}

// Asking for help works even when the rest of the line would be wrong.
TEST(CompanionHelp, HelpWinsOverAnIncompleteLine) {
    // The address command lacks its NEW argument here, and below the target 999 lies outside
    // 1..512 while led-mode has no mode. Each would be an error without --help.
    const RunResult incomplete = run_in_process({"address", "--help"});
    EXPECT_EQ(incomplete.code, 0);
    EXPECT_THAT(incomplete.out, ::testing::StartsWith("Usage: orven-dmx [OPTIONS] address NEW"));
    EXPECT_EQ(run_in_process({"-t", "999", "led-mode", "--help"}).code, 0);

    // The limit of the rule: a misspelt command has no page to show, so --help does not rescue it
    // and the line ends with code 2 and a suggestion.
    const RunResult unknown = run_in_process({"restat", "--help"});
    EXPECT_EQ(unknown.code, 2);
    EXPECT_EQ(unknown.err, "orven-dmx: unknown command 'restat'; did you mean 'restart'?\n");
}

TEST(CompanionHelp, VersionNamesTheProgram) {
    for (const char* flag : {"--version", "-V"}) {
        RunResult r = run_binary({flag});
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.out, "orven-dmx " + std::string(APP_VERSION) + "\n");
        // The line above compares with APP_VERSION, whatever that holds; this one checks the form
        // of the constant itself. The whole output must match, so a version of three numbers would
        // fail.
        EXPECT_THAT(r.out, ::testing::MatchesRegex("orven-dmx [0-9]+\\.[0-9]+\n"));
        EXPECT_EQ(r.err, "");
    }
    EXPECT_EQ(run_in_process({"restart", "--version"}).out, "orven-dmx " + std::string(APP_VERSION) + "\n");
}

TEST(CompanionModes, ListsEachTubeTypesModesWithTheirColours) {
    RunResult all = run_in_process({"modes"});
    ASSERT_EQ(all.code, 0);
    const auto lines = lines_of(all.out);
    ASSERT_EQ(lines.size(), 2u + RGBW_LED_MODES.size() + TW_LED_MODES.size()) << all.out;
    EXPECT_EQ(lines[0], "RGBW Tube (rgbw):");
    EXPECT_EQ(lines[1], "  rgbw-mix-8bit    RGBW_MIX (8Bit)");
    EXPECT_EQ(lines[9], "  rgbw-mix-static  RGBW_MIX (Static)  colour: --rgb R,G,B");
    EXPECT_EQ(lines[12], "  w-static         W (Static)         colour: --white LEVEL");
    EXPECT_EQ(lines[13], "TW Tube (tw):");
    EXPECT_EQ(lines[16], "  tw-static        TW (Static)        colour: --tw LEVEL,BALANCE");

    for (const char* type : {"tw", "TW", "TW Tube", "tw tube"}) {
        RunResult tw = run_in_process({"modes", "--tube-type", type});
        EXPECT_EQ(tw.code, 0);
        EXPECT_EQ(lines_of(tw.out), std::vector<std::string>(lines.begin() + 13, lines.end())) << type;
    }
    // A type without modes is still a known type: it gets its heading and a sentence instead of an
    // error. This also covers the --option=value spelling.
    RunResult mv4r = run_in_process({"modes", "--tube-type=mv4r"});
    EXPECT_EQ(mv4r.out, "MV4R Tube (mv4r):\n  no LED modes are offered for this tube type\n");
}

}  // namespace
