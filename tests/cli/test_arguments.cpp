// The command line's grammar, the matching of names, and the suggestions for near misses.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/args.h"
#include "cli/command.h"
#include "cli/commands.h"
#include "cli/matching.h"

using namespace orven;

namespace {


CommandLine parse(const std::vector<std::string>& args) {
    std::vector<std::string_view> names;
    for (const Command& c : companion_commands()) names.push_back(c.syntax.name);
    return parse_command_line(
        args, global_options(),
        [](std::string_view word) -> const CommandSyntax* {
            const Command* c = find_command(word);
            return c ? &c->syntax : nullptr;
        },
        names);
}

// getopt_long's conventions, which scripts rely on.
TEST(CommandLineGrammar, OptionsAsGetoptTakesThem) {
    const struct {
        std::vector<std::string> args;
        std::vector<std::pair<std::string_view, std::string>> options;
        std::vector<std::string> arguments;
    } cases[] = {
        {{"-yt", "5", "restart"}, {{"yes", ""}, {"target", "5"}}, {}},
        {{"-yt5", "restart"}, {{"yes", ""}, {"target", "5"}}, {}},
        {{"--port=a=b", "restart"}, {{"port", "a=b"}}, {}},
        // An option that takes a value takes the next argument, whatever it looks like.
        {{"-p", "--yes", "restart"}, {{"port", "--yes"}}, {}},
        {{"restart", "-t", "-3"}, {{"target", "-3"}}, {}},
        // "-" alone is an argument; after "--" everything is.
        {{"decode", "-"}, {}, {"-"}},
        {{"decode", "--", "--yes"}, {}, {"--yes"}},
        // The command's own options after it, the global ones anywhere.
        {{"-t", "1", "led-mode", "w-static", "--white", "9", "-p", "/dev/x"},
         {{"target", "1"}, {"white", "9"}, {"port", "/dev/x"}},
         {"w-static"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const CommandLine line = parse(c.args);
        ASSERT_FALSE(line.error) << *line.error;
        ASSERT_NE(line.command, nullptr);
        EXPECT_EQ(line.options, c.options);
        EXPECT_EQ(line.arguments, c.arguments);
    }
}

TEST(CommandLineGrammar, LastOccurrenceWins) {
    const CommandLine line = parse({"-t", "5", "restart", "-t", "6"});
    EXPECT_EQ(line.value("target"), "6");
    EXPECT_FALSE(line.value("port"));
}

// --help and --version count even when the rest of the line is wrong, so a user can always ask;
// an unknown command stays an error, as its help cannot be shown.
TEST(CommandLineGrammar, HelpAndVersionSurviveOtherErrors) {
    const CommandLine missing_argument = parse({"address", "--help"});
    EXPECT_TRUE(missing_argument.error);
    EXPECT_TRUE(missing_argument.has("help"));
    EXPECT_FALSE(missing_argument.command_unknown);

    const CommandLine unknown = parse({"restat", "--help"});
    EXPECT_TRUE(unknown.command_unknown);
    EXPECT_EQ(unknown.error, "unknown command 'restat'; did you mean 'restart'?");
}

TEST(NearestName, EditDistance) {
    const struct {
        std::string_view a, b;
        std::size_t distance;
    } cases[] = {
        {"restart", "restart", 0}, {"RESTART", "restart", 0}, {"restat", "restart", 1},
        {"rsetart", "restart", 1},  // two neighbours swapped: one edit
        {"", "sync", 4},           {"sync", "", 4},          {"confg", "config", 1},
        {"5mni", "5min", 1},       {"party", "test", 4},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(edit_distance(c.a, c.b), c.distance) << c.a << " / " << c.b;
    }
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
