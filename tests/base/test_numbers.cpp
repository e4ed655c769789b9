// Whole numbers as a user types them or a file holds them.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/numbers.h"

using namespace orven;

// Blanks around the number, a leading plus, leading zeros and single underscores between digits
// are accepted, so "1_0" is 10. Blanks inside, doubled or outer underscores and other notations
// are refused.
TEST(WholeNumber, TableOfTexts) {
    struct Case {
        std::string text;
        std::optional<int> value;  // in 1..512
    };
    const std::vector<Case> cases = {
        {"1", 1},
        {"512", 512},
        {" 7 ", 7},
        {"\t42\n", 42},
        {"+5", 5},
        {"007", 7},
        {"1_0", 10},
        {"0", std::nullopt},
        {"513", std::nullopt},
        {"-1", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"+", std::nullopt},
        {"+-5", std::nullopt},
        {"- 5", std::nullopt},
        {"5 0", std::nullopt},
        {"1__0", std::nullopt},
        {"_10", std::nullopt},
        {"10_", std::nullopt},
        {"0x10", std::nullopt},
        {"1e2", std::nullopt},
        {"12.0", std::nullopt},
        {"abc", std::nullopt},
        {"\xEF\xBC\x95", std::nullopt},  // a full-width digit
        {"99999999999999999999999999999", std::nullopt},
        {std::string(100000, '9'), std::nullopt},
    };
    for (const Case& c : cases) {
        // The cut keeps the trace short for the text of 100000 nines.
        SCOPED_TRACE("'" + c.text.substr(0, 40) + "'");
        // Both bounds belong to the range: 1 and 512 pass, 0 and 513 do not.
        EXPECT_EQ(parse_whole_number(c.text, 1, 512), c.value);
    }
}

TEST(WholeNumber, TheWholeRangeOfSixtyFourBits) {
    // The values one beyond either end must be refused, not wrapped around or clamped.
    EXPECT_EQ(parse_whole_number("-9223372036854775808", INT64_MIN, INT64_MAX), INT64_MIN);
    EXPECT_EQ(parse_whole_number("9223372036854775807", INT64_MIN, INT64_MAX), INT64_MAX);
    EXPECT_EQ(parse_whole_number("9223372036854775808", INT64_MIN, INT64_MAX), std::nullopt);
    EXPECT_EQ(parse_whole_number("-9223372036854775809", INT64_MIN, INT64_MAX), std::nullopt);
    // A minus sign is no reason to refuse by itself: -0 is 0 and lies in the range.
    EXPECT_EQ(parse_whole_number("-0", 0, 255), 0);
    // The result has the type of the bounds.
    EXPECT_EQ(parse_whole_number("255", std::uint8_t{0}, std::uint8_t{255}), std::uint8_t{255});
}
