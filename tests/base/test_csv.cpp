// CSV cells as spreadsheets read them: quoted when they must be, quotes doubled, and a cell that
// starts as a formula would quoted so that it can stay text.
#include <gtest/gtest.h>

#include <string>

#include "base/csv.h"

using namespace orven;

namespace {

TEST(CsvCell, QuotedWhenItMustBe) {
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"R 1, G 2, B 3", "\"R 1, G 2, B 3\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\rhere", "\"cr\rhere\""},
        {" padded", "\" padded\""},
        {"padded ", "\"padded \""},
        {"=cmd|' /C calc'!A0", "\"=cmd|' /C calc'!A0\""},
        {"+1", "\"+1\""},
        {"-2+3", "\"-2+3\""},
        {"@SUM(A1)", "\"@SUM(A1)\""},
        {"\t=1+1", "\"\t=1+1\""},
        {"a=b", "a=b"},  // only a leading sign makes a formula
        {"caf\xc3\xa9", "caf\xc3\xa9"},
    };
    for (const auto& c : cases) EXPECT_EQ(csv_cell(c.in), c.out) << c.in;
    EXPECT_EQ(csv_row({"a", "b,c", ""}), "a,\"b,c\",\r\n");
    EXPECT_EQ(csv_row({}), "\r\n");
}

}  // namespace
