// The rig being edited: each row's problems as the table shows them (errors by column, the rows
// each clash names, the channel-overlap warnings, rows from a file named by their line and rows
// added since by their place), and the rows back as tubes, the same as the reader's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/rig_edit.h"
#include "app/rig_file.h"

using namespace orven;

namespace {

// Hand-built rows go through check_rig_rows, which gives back one list of problems per row in the
// order of the input, with totals of errors and warnings, and through tubes_of, which gives tubes
// back or nothing when a row is in error. The last test starts from CSV text instead and takes it
// through parse_rig and rows_of before the same two calls. An error makes ok() false and a warning
// does not. The tests share no state, so their order does not matter. The helper fills the first
// cells of a row; a test sets label, blackout, mode and line afterwards.
RigRow row(std::string address, std::string from = {}, std::string tube_type = {}, std::string led_mode = {},
           std::string colour = {}) {
    RigRow r;
    r.address = std::move(address);
    r.from = std::move(from);
    r.tube_type = std::move(tube_type);
    r.led_mode = std::move(led_mode);
    r.colour = std::move(colour);
    return r;
}

// Puts a row's problems one to a line, so a search finds a phrase whichever problem came first,
// and a failed check can print the whole list.
std::string all_words(const std::vector<RigProblem>& problems) {
    std::string text;
    for (const RigProblem& p : problems) text += p.words + "\n";
    return text;
}

}  // namespace

// Every case carries exactly one fault, since the row's list must hold exactly one problem: a
// second complaint about the same cell, or about a cell that depends on it, fails the test too.
TEST(RigEdit, EachBadCellIsAnErrorOfItsOwnColumn) {
    struct Case {
        const char* label;
        RigRow row;
        RigColumn column;
        // Matched as a substring, so the sentence around it may change; severity and column are
        // compared exactly.
        const char* words;  // a part of the problem's words
    };
    RigRow bad_blackout = row("1");
    bad_blackout.blackout = "7min";
    RigRow bad_mode = row("1");
    bad_mode.mode = "party";
    // The label keeps this row from being blank. A wholly blank row has no problems, as the clash
    // test shows, so without a label there would be no missing address to report.
    RigRow no_address = row("");
    no_address.label = "truss 2 left";
    RigRow bad_label = row("1");
    // A hex escape runs on through every hex digit after it. The 'l' is not one, so the character
    // is 0x01 followed by "left"; a word starting with a to f would be swallowed into the escape.
    bad_label.label = "truss\x01left";
    // Some faults lie between two cells: "RGBW (8Bit)" is fine alone but not on a TW Tube, and
    // "1,2,3" is a good colour but not without a static mode. The column tells which of the two
    // cells is blamed.
    const Case cases[] = {
        {"no address", no_address, RigColumn::address, "no address"},
        {"address 600", row("600"), RigColumn::address, "'600'"},
        {"from 0", row("5", "0"), RigColumn::from, "'0'"},
        {"unknown type", row("1", "", "XYZ Tube"), RigColumn::tube_type, "'XYZ Tube'"},
        {"unknown LED mode", row("1", "", "", "disco"), RigColumn::led_mode, "'disco'"},
        {"static mode without colour", row("1", "", "", "RGB (Static)"), RigColumn::colour, "needs its colour"},
        {"a colour of the wrong shape", row("1", "", "", "RGB (Static)", "255,0"), RigColumn::colour, "R,G,B"},
        {"a colour for a mode that is not static", row("1", "", "", "RGBW (8Bit)", "1,2,3"), RigColumn::colour,
         "not a static mode"},
        {"a colour without a mode", row("1", "", "", "", "1,2,3"), RigColumn::colour, "needs a static LED mode"},
        {"an LED mode the type has not", row("1", "", "TW Tube", "RGBW (8Bit)"), RigColumn::led_mode,
         "is not one a TW Tube has"},
        {"blackout", bad_blackout, RigColumn::blackout, "'7min'"},
        {"operating mode", bad_mode, RigColumn::mode, "'party'"},
        {"a control character in a label", bad_label, RigColumn::label, "control characters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const RigCheck check = check_rig_rows({c.row});
        ASSERT_EQ(check.rows.size(), 1u);
        // Asserted before the first problem is read, as indexing an empty list would be undefined.
        ASSERT_EQ(check.rows[0].size(), 1u) << all_words(check.rows[0]);
        const RigProblem& p = check.rows[0][0];
        EXPECT_EQ(p.severity, RigProblem::Severity::error);
        EXPECT_EQ(p.column, c.column);
        EXPECT_NE(p.words.find(c.words), std::string::npos) << p.words;
        // A result of 0 from rfind starting at 0 means the words begin with this prefix. These
        // rows have no line set, so they are named by their place, counted from 1.
        EXPECT_EQ(p.words.rfind("row 1: ", 0), 0u) << p.words;
        EXPECT_FALSE(check.ok());
        EXPECT_FALSE(tubes_of({c.row}).has_value());
    }
}

TEST(RigEdit, ClashesAreToldOnEveryRowOfThemWithTheOthersNamed) {
    // The rows end on 1, 5, 5, 13 and 20, and are now at 1, 9, 5, 9 and 20, as an empty from means
    // the tube is already at its address. So rows[1] clashes twice: with rows[2] over the end
    // address 5, and with rows[3] over the present address 9.
    std::vector<RigRow> rows{row("1"), row("5", "9"), row("5"), row("13", "9"), row("20")};
    rows[0].line = 2;
    rows[1].line = 3;
    rows[2].line = 4;
    // rows[3] was added in the window; rows[4] too.
    const RigCheck check = check_rig_rows(rows);
    EXPECT_TRUE(check.rows[0].empty()) << all_words(check.rows[0]);
    // Lines 3 and 4 both end on 5; line 3 and row 4 are both at 9 now.
    EXPECT_NE(all_words(check.rows[1]).find("line 3: ends on address 5 as line 4"), std::string::npos)
        << all_words(check.rows[1]);
    EXPECT_NE(all_words(check.rows[1]).find("line 3: is at 9 now, as row 4"), std::string::npos);
    EXPECT_NE(all_words(check.rows[2]).find("line 4: ends on address 5 as line 3"), std::string::npos);
    EXPECT_NE(all_words(check.rows[3]).find("row 4: is at 9 now, as line 3"), std::string::npos);
    // A clash over where tubes are now belongs to the from cell. Row 4 ends on 13 alone, so this
    // is its first problem.
    EXPECT_EQ(check.rows[3][0].column, RigColumn::from);
    // Two tubes that neither move and share an address are told once each, not twice.
    const RigCheck same = check_rig_rows({row("7"), row("7")});
    // Both rows end on 7 and are at 7 now, which could count as two clashes, yet each row gets one
    // problem. The total counts rows told, hence 2 for one pair.
    EXPECT_EQ(same.rows[0].size(), 1u) << all_words(same.rows[0]);
    EXPECT_EQ(same.errors, 2u);
    // A blank row is no tube and has no problems.
    const RigCheck blank = check_rig_rows({row("1"), RigRow{}});
    EXPECT_TRUE(blank.ok());
    // The blank row still has its own, empty list, which keeps the result's indexes in step with
    // the input's.
    EXPECT_TRUE(blank.rows[1].empty());
}

// Warnings are counted per row, so one close pair gives 2. RGBW tubes at 1 and 4 are 3 apart and
// pass, at 1 and 3 they are 2 apart and are warned about, while TW tubes pass at 2 apart.
TEST(RigEdit, TubesCloserThanTheLowerOnesStepAreWarnedAboutOnBothRows) {
    struct Case {
        const char* label;
        std::vector<RigRow> rows;
        std::size_t warnings;
    };
    const Case cases[] = {
        {"RGBW 3 apart", {row("1", "", "RGBW Tube"), row("4", "", "RGBW Tube")}, 0},
        {"RGBW 2 apart", {row("1", "", "RGBW Tube"), row("3", "", "RGBW Tube")}, 2},
        {"no type counts as RGBW", {row("10"), row("12")}, 2},
        {"TW 2 apart", {row("1", "", "TW Tube"), row("3", "", "TW Tube")}, 0},
        {"the lower tube's type counts, in any row order", {row("3", "", "TW Tube"), row("1", "", "TW Tube")}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const RigCheck check = check_rig_rows(c.rows);
        EXPECT_EQ(check.warnings, c.warnings);
        EXPECT_TRUE(check.ok());  // warnings never keep the rig from being applied
        if (c.warnings > 0) {
            EXPECT_EQ(check.rows[0][0].severity, RigProblem::Severity::warning);
            EXPECT_NE(check.rows[0][0].words.find("may overlap"), std::string::npos);
        }
    }
}

TEST(RigEdit, AFileReadBecomesRowsAndTheRowsTheSameTubes) {
    // The quotes keep the commas of "255,128,0" inside one cell. The short names rgbw, rgb-static
    // and tw are here to show that rows come back with the full names.
    const std::string file =
        "address,from,label,tube_type,led_mode,rgb,white,tw,blackout,mode\n"
        "1,5,truss 1 left,rgbw,rgb-static,\"255,128,0\",,,5min,live\n"
        "5,1,,RGBW Tube,W (Static),,200,,,\n"
        "9,,tw one,tw,tw-static,,,\"128,64\",,config\n";
    const RigFileResult read = parse_rig(file, "stage.csv");
    ASSERT_TRUE(read.ok()) << read.words();
    const std::vector<RigRow> rows = rows_of(read->tubes);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].line, 2u);
    EXPECT_EQ(rows[0].from, "5");
    EXPECT_EQ(rows[0].tube_type, "RGBW Tube");
    EXPECT_EQ(rows[0].led_mode, "RGB (Static)");
    EXPECT_EQ(rows[0].colour, "255,128,0");
    // The file has separate rgb, white and tw columns but a row has one colour cell: here it is
    // filled from white, for the third row from tw.
    EXPECT_EQ(rows[1].colour, "200");
    EXPECT_EQ(rows[2].from, "");  // at its address already
    EXPECT_EQ(rows[2].colour, "128,64");
    EXPECT_TRUE(check_rig_rows(rows).ok());
    const auto tubes = tubes_of(rows);
    ASSERT_TRUE(tubes.has_value());
    ASSERT_EQ(tubes->size(), read->tubes.size());
    // Compared field by field with what the reader made, line included, so going through the table
    // must lose nothing a tube carries.
    for (std::size_t i = 0; i < tubes->size(); ++i) {
        SCOPED_TRACE(i);
        const RigTube& a = (*tubes)[i];
        const RigTube& b = read->tubes[i];
        EXPECT_EQ(a.line, b.line);
        EXPECT_EQ(a.label, b.label);
        EXPECT_EQ(a.address, b.address);
        EXPECT_EQ(a.from, b.from);
        EXPECT_EQ(a.settings.tube_type, b.settings.tube_type);
        EXPECT_EQ(a.settings.led_mode.has_value(), b.settings.led_mode.has_value());
        if (a.settings.led_mode) {
            EXPECT_EQ(a.settings.led_mode->code, b.settings.led_mode->code);
        }
        EXPECT_EQ(a.settings.rgb, b.settings.rgb);
        EXPECT_EQ(a.settings.white, b.settings.white);
        EXPECT_EQ(a.settings.tw, b.settings.tw);
        EXPECT_EQ(a.settings.blackout, b.settings.blackout);
        EXPECT_EQ(a.settings.mode, b.settings.mode);
    }
    // Cells typed as the companion takes them (short names, any case, blanks around) read the same.
    std::vector<RigRow> typed{row(" 1 ", "5", "rgbw", "RGB-STATIC", " 255, 128, 0 ")};
    typed[0].blackout = "5MIN";
    const auto back = tubes_of(typed);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ((*back)[0].settings.led_mode->name, "RGB (Static)");
    // The outer parentheses are needed: without them the preprocessor would split the macro's
    // arguments at the commas inside the braces.
    EXPECT_EQ((*back)[0].settings.rgb, (std::array<int, 3>{255, 128, 0}));
    EXPECT_EQ((*back)[0].settings.blackout, "5min");
}
