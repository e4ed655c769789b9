// The INI dialect: configparser's booleans and numbers, and parsing in linear time.

#include <gtest/gtest.h>

#include <ctime>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../support/test_platform.h"  // <windows.h> there
#include "services/ini.h"

using namespace orven;

namespace {

// The processor time this process has used, in seconds: unlike the clock on the wall, not
// stretched by other programs on a busy machine.
double cpu_seconds() {
#ifdef _WIN32
    FILETIME created{};
    FILETIME ended{};
    FILETIME kernel{};
    FILETIME user{};
    ::GetProcessTimes(::GetCurrentProcess(), &created, &ended, &kernel, &user);
    auto seconds = [](const FILETIME& t) {
        return static_cast<double>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
    };
    return seconds(kernel) + seconds(user);
#else
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
#endif
}

// Sanitizers make every memory access slower, some of them tenfold: the bounds on time grow with
// them.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr double SLOWDOWN = 10;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
constexpr double SLOWDOWN = 10;
#else
constexpr double SLOWDOWN = 1;
#endif
#else
constexpr double SLOWDOWN = 1;
#endif

}  // namespace

TEST(IniValues, Booleans) {
    const std::vector<std::pair<std::string, std::optional<bool>>> cases = {
        {"1", true},       {"yes", true},    {"true", true},   {"on", true},      {"YES", true},
        {"True", true},    {"oN", true},     {"0", false},     {"no", false},     {"false", false},
        {"off", false},    {"NO", false},    {"False", false}, {"OFF", false},    {" on ", true},
        {"", std::nullopt}, {"2", std::nullopt}, {"y", std::nullopt}, {"enabled", std::nullopt},
        {"true!", std::nullopt}, {"t rue", std::nullopt}, {"01", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE("\"" + text + "\"");
        EXPECT_EQ(parse_ini_bool(text), expected);
    }
}

TEST(IniValues, Bytes) {
    const std::vector<std::pair<std::string, std::optional<int>>> cases = {
        {"0", 0},           {"255", 255},       {"17", 17},         {" 42 ", 42},       {"\t9", 9},
        {"007", 7},         {"+7", 7},          {"-0", 0},          {"1_0", 10},        {"2_5_5", 255},
        {"256", std::nullopt}, {"-1", std::nullopt}, {"", std::nullopt}, {" ", std::nullopt},
        {"abc", std::nullopt}, {"4 2", std::nullopt}, {"0x10", std::nullopt}, {"1.0", std::nullopt},
        {"1__0", std::nullopt}, {"_1", std::nullopt}, {"1_", std::nullopt}, {"+", std::nullopt},
        {"99999999999999999999", std::nullopt}, {"12a", std::nullopt},
        // The blanks Python strips: the separators U+001C..U+001F and the Unicode spaces too.
        {"\x1C" "8\x1F", 8}, {"\xC2\xA0" "9\xE3\x80\x80", 9}, {"\xE2\x80\x83" "10", 10},
        {"1\xC2\xA0" "0", std::nullopt}, {"\xC2\xAD" "1", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE("\"" + text + "\"");
        EXPECT_EQ(parse_ini_byte(text), expected);
    }
}

TEST(IniParsing, LinearInTheNumberOfLinesKeysAndSections) {
    // A parser that compares each key or section with the ones before it needs some 5 * 10^9
    // comparisons for this text, which take tens of seconds; one that finds names through an
    // index takes about a fifth of a second (a second and more under a sanitizer). The bound lies
    // far from both.
    std::string text;
    for (int i = 0; i < 10000; ++i) text += "outside " + std::to_string(i) + "\n";
    text += "[Big]\n";
    for (int i = 0; i < 100000; ++i) text += "key" + std::to_string(i) + " = " + std::to_string(i) + "\n";
    for (int i = 0; i < 10000; ++i) text += "KEY" + std::to_string(i) + " = again\n";
    for (int i = 0; i < 10000; ++i) text += "[section " + std::to_string(i) + "]\nk = v\n";
    for (int i = 0; i < 10000; ++i) text += "[Big]\n";

    const double start = cpu_seconds();
    IniProblems problems;
    const IniDocument doc = IniDocument::parse(text, &problems);
    // Looking every key up, in another letter case, is as cheap.
    std::size_t found = 0;
    for (int i = 0; i < 100000; ++i)
        if (doc.get("Big", "KEY" + std::to_string(i)) == std::to_string(i)) ++found;
    const double spent = cpu_seconds() - start;

    EXPECT_LT(spent, 1.0 * SLOWDOWN) << "seconds to parse " << text.size() << " bytes and look up 100000 keys";
    EXPECT_EQ(found, 100000u);
    EXPECT_FALSE(doc.get("Big", "key100000").has_value());
    EXPECT_EQ(doc.sections().size(), 10001u);
    EXPECT_EQ(doc.sections().front().entries.size(), 100000u);
    EXPECT_EQ(problems.count, 30000u) << "lines outside, repeated keys, repeated sections";
    EXPECT_EQ(problems.first.size(), IniProblems::KEPT);
}
