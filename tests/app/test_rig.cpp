// Rigs in the core: the rig file (its values, the checks between rows, hostile files in one
// table), the tubes' model, and the planner run against the model on random re-addressing maps.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "app/rig_file.h"
#include "app/rig_plan.h"
#include "app/tube_model.h"
#include "base/text.h"
#include "protocol/dmx.h"
#include "protocol/frame_decoder.h"
#include "temp_dir.h"

using namespace orven;

namespace {

using ::testing::HasSubstr;

DecodedFrame decoded(const Frame& frame) {
    DecodeResult d = decode_frame(frame);
    EXPECT_TRUE(d.ok()) << d.words();
    return d.value();
}

// ---- the rig file ---------------------------------------------------------------------------------

TEST(RigFile, ReadsBothSeparatorsAnyCaseQuotesAndAByteOrderMark) {
    struct Case {
        std::string name;
        std::string content;
    };
    // The same two tubes, as different spreadsheets write them.
    const std::vector<Case> cases{
        {"commas", "address,from,label,tube_type,led_mode,rgb\n1,5,truss 1,rgbw,rgb-static,\"255,128,0\"\n5,1,,rgbw,"
                   "RGBW (8Bit),\n"},
        {"semicolons, CRLF", "Address;From;Label;Tube Type;LED_Mode;RGB\r\n1;5;truss 1;RGBW Tube;RGB (Static);255,128,0"
                             "\r\n5;1;;rgbw;rgbw-8bit;\r\n"},
        {"byte-order mark, empty rows, quotes",
         "\xEF\xBB\xBF\"ADDRESS\",\"FROM\",\"LABEL\",TUBE-TYPE,led_mode,rgb\n\n1,5,\"truss 1\",rgbw,rgb-static,\" 255, "
         "128 ,0\"\n,,,,,\n\"5\",1,\"\",rgbw,rgbw-8bit,\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RigFileResult read = parse_rig(c.content, "rig.csv");
        ASSERT_TRUE(read.ok()) << read.words();
        ASSERT_EQ(read->tubes.size(), 2u);
        const RigTube& a = read->tubes[0];
        EXPECT_EQ(a.address, 1);
        EXPECT_EQ(a.from, 5);
        EXPECT_EQ(a.label, "truss 1");
        EXPECT_EQ(a.settings.tube_type, "RGBW Tube");
        ASSERT_TRUE(a.settings.led_mode);
        EXPECT_EQ(a.settings.led_mode->name, "RGB (Static)");
        // The blanks in " 255, 128 ,0" are dropped. In the file with semicolons the triple needs
        // no quotes, as a comma does not separate fields there.
        EXPECT_EQ(a.settings.rgb, (std::array<int, 3>{255, 128, 0}));
        const RigTube& b = read->tubes[1];
        EXPECT_EQ(b.address, 5);
        EXPECT_EQ(b.from, 1);
        EXPECT_EQ(b.settings.led_mode->name, "RGBW (8Bit)");
        EXPECT_FALSE(b.settings.rgb);
        // No warnings means that Tube Type, TUBE-TYPE and LED_Mode were taken as known columns; an
        // unknown one would be ignored with a warning.
        EXPECT_TRUE(read->warnings.empty());
    }
}

TEST(RigFile, RowsStartOnTheirOwnLineAndUnknownColumnsAreWarnedAboutOnce) {
    const RigFileResult read = parse_rig(
        "address,label,colour,\n1,\"truss\n2 left\",red,\n\n5,x,blue,\n7,y,,\n", "rig.csv");
    // A label over two lines holds a line break: refused, naming the line the row starts on.
    ASSERT_FALSE(read.ok());
    EXPECT_THAT(read.words(), HasSubstr("'rig.csv' line 2, column 2: a control character"));

    const RigFileResult ok = parse_rig("address,label,colour,tint\n1,a,red,\n\n5,x,blue,\n7,y,,\n", "rig.csv");
    ASSERT_TRUE(ok.ok()) << ok.words();
    EXPECT_EQ(ok->tubes[1].line, 4u);
    EXPECT_EQ(ok->tubes[2].line, 5u);
    ASSERT_EQ(ok->warnings.size(), 2u);
    EXPECT_EQ(ok->warnings[0], "'rig.csv' line 1, column 3: unknown column 'colour' is ignored");
    EXPECT_EQ(ok->warnings[1], "'rig.csv' line 1, column 4: unknown column 'tint' is ignored");
}

TEST(RigFile, EveryErrorNamesTheLineAndTheColumnAndQuotesTheValue) {
    struct Case {
        std::string content;
        std::string error;
    };
    // Long enough that the quoted value has to be cut: the message shows the first 59 characters
    // and an ellipsis, 60 in all.
    const std::string long_value(200, '9');
    const std::vector<Case> cases{
        {"address,from\n1,\n600,2\n", "'rig.csv' line 3, column address: invalid address '600': expected 1..512"},
        {"address\n1\n\n" + long_value + "\n",
         "'rig.csv' line 4, column address: invalid address '" + std::string(59, '9') + "\u2026'"},
        {"address,from\n1,0\n", "line 2, column from: invalid address '0'"},
        {"address\n\n", "'rig.csv': no tubes"},
        {"label\nx\n", "'rig.csv' line 1: no address column"},
        {"address,label\n,truss\n", "line 2, column address: empty; every tube needs its address"},
        {"address,led_mode\n1,rgb-stat\n", "line 2, column led_mode: unknown LED mode 'rgb-stat'; did you mean 'rgb-static'?"},
        {"address,tube_type\n1,rgbx\n", "line 2, column tube_type: unknown tube type 'rgbx'"},
        {"address,blackout\n1,6min\n", "line 2, column blackout: unknown blackout timeout '6min'"},
        {"address,mode\n1,lve\n", "line 2, column mode: unknown mode 'lve'"},
        {"address,led_mode,rgb\n1,rgb-static,\"255,128\"\n", "line 2, column rgb: invalid rgb '255,128': expected R,G,B"},
        {"address,led_mode,white\n1,w-static,300\n", "line 2, column white: invalid white '300': expected LEVEL"},
        {"address,led_mode\n1,rgb-static\n", "line 2, column led_mode: LED mode 'RGB (Static)' needs its colour in column rgb"},
        {"address,led_mode,tw\n1,tw-static,\n", "needs its colour in column tw (LEVEL,BALANCE)"},
        {"address,led_mode,rgb\n1,rgbw-8bit,\"1,2,3\"\n",
         "line 2, column rgb: a colour does not apply to LED mode 'RGBW (8Bit)' (not a static mode)"},
        {"address,rgb\n1,\"1,2,3\"\n", "line 2, column rgb: a colour needs a static LED mode"},
        {"address,led_mode,white\n1,rgb-static,4\n", "line 2, column white: LED mode 'RGB (Static)' takes its colour in column rgb"},
        {"address,tube_type,led_mode\n1,tw,rgbw-8bit\n", "line 2, column led_mode: LED mode 'RGBW (8Bit)' is not one a TW Tube has"},
        {"address,from\n1,\n5,\n1,7\n", "line 4, column address: address 1 is the tube's of line 2 too"},
        {"address,from\n1,7\n5,7\n", "line 3, column from: the tube of line 2 is at 7 now too"},
        {"address,from\n1,\n5,1\n", "line 3, column from: the tube of line 2 is at 1 now too"},
        {"address,label\n1,a,b\n", "'rig.csv' line 2, column 3: more fields than the header's 2 columns"},
    };
    for (const Case& c : cases) {
        const RigFileResult read = parse_rig(c.content, "rig.csv");
        ASSERT_FALSE(read.ok()) << c.content;
        EXPECT_THAT(read.words(), HasSubstr(c.error)) << c.content;
    }
}

// Files no spreadsheet writes end in one clear error, read in bounded time and memory.
TEST(RigFile, HostileFilesEndInOneClearError) {
    test_support::TempDir dir;
    struct Case {
        std::string name;
        std::string content;
        RigFileError kind;
        std::string error;
    };
    std::string million_rows = "address\n";
    // Two bytes a row make about 2 MB, so the expected error is the file's size and not its number
    // of tubes.
    for (int i = 0; i < 1000000; ++i) million_rows += "1\n";
    std::string many_tubes = "address\n";
    for (int i = 1; i <= 600; ++i) many_tubes += std::to_string(i % 512 + 1) + "\n";
    // The field of 1,000,000 bytes keeps its file just under the limit of 1,048,576, so the field
    // limit has to answer and not the file's. The NUL case gives its length, 20, because a string
    // made from the literal alone would end at the NUL.
    const std::vector<Case> cases{
        {"not UTF-8 (Latin-1)", "address,label\n1,B\xFChne\n", RigFileError::malformed,
         "line 2, column 2: not UTF-8 text: 'B\\xFChne' (save the file as CSV UTF-8)"},
        {"10 MB", "address\n" + std::string(10 * 1000 * 1000, '1'), RigFileError::too_large, "larger than 1048576 bytes"},
        {"a million rows", million_rows, RigFileError::too_large, "larger than 1048576 bytes"},
        {"more than 512 tubes", many_tubes, RigFileError::too_large, "line 514: more than 512 tubes"},
        {"a 1 MB field", "address,label\n1,\"" + std::string(1000 * 1000, 'x') + "\"\n", RigFileError::too_large,
         "line 2, column 2: a field of more than 1024 bytes"},
        {"quotes left open", "address,label\n1,ok\n2,\"truss 2\n3,left\n", RigFileError::malformed,
         "line 3: a quoted field is not closed"},
        {"a quote inside a field", "address,label\n1,tru\"ss\n", RigFileError::malformed, "line 2, column 2: not CSV"},
        {"NUL bytes", std::string("address,label\n1,a\0b\n", 20), RigFileError::malformed,
         "line 2, column 2: a control character in 'a\\x00b'"},
        {"a formula as the address", "address\n=1+1\n", RigFileError::bad_value, "invalid address '=1+1'"},
        {"duplicate headers", "address,label,Address\n1,a,2\n", RigFileError::malformed,
         "line 1, column 3: column address twice (column 1 is address too)"},
        {"thousands of columns", "address" + std::string(5000, ',') + "\n1\n", RigFileError::malformed,
         "more than 64 fields in one row"},
        {"empty", "", RigFileError::malformed, "empty; a rig file starts with a header row"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir.write("hostile.csv", c.content);
        const RigFileResult read = read_rig_file(path, "hostile.csv");
        ASSERT_FALSE(read.ok());
        EXPECT_EQ(read.kind(), c.kind) << read.words();
        EXPECT_THAT(read.words(), HasSubstr(c.error));
        // The message must not grow with the input: a line of 10 MB or a field of 1 MB may not be
        // quoted whole.
        EXPECT_LT(read.words().size(), 400u) << "one short error";
    }
    // A formula in a label stays text.
    const RigFileResult formula = parse_rig("address,label\n1,\"=cmd|' /C calc'!A0\"\n", "rig.csv");
    ASSERT_TRUE(formula.ok()) << formula.words();
    EXPECT_EQ(formula->tubes[0].label, "=cmd|' /C calc'!A0");
    // What is no file: a folder, a device that never ends, nothing at all.
    EXPECT_THAT(read_rig_file(dir.path(), "rigs").words(), HasSubstr("'rigs' is a folder"));
#ifndef _WIN32
    // This device never reports an end, so reading has to stop at the size limit; a reader that
    // first took in the whole file would not come back. Windows has no such path.
    EXPECT_EQ(read_rig_file("/dev/zero", "/dev/zero").kind(), RigFileError::too_large);
#endif
    EXPECT_THAT(read_rig_file(dir.path() / "none.csv", "none.csv").words(), HasSubstr("rig file not found: 'none.csv'"));
}

// ---- writing a rig file -----------------------------------------------------------------------------

std::vector<std::string> tubes_in_words(const std::vector<RigTube>& tubes) {
    // Tube lists compare as lists of strings, so a mismatch shows which tube and setting differ.
    // The first tube of the next test becomes "9>1 [truss 1 left] RGBW Tube RGB (Static) rgb
    // 255,128,0 5min live". A setting that is not there adds nothing, and the line number is left
    // out. A new setting has to be added here too, or the round trip does not check it.
    std::vector<std::string> out;
    for (const RigTube& t : tubes) {
        const TubeSettings& s = t.settings;
        std::string w = std::to_string(t.from) + ">" + std::to_string(t.address) + " [" + t.label + "]";
        if (s.tube_type) w += " " + std::string(*s.tube_type);
        if (s.led_mode) w += " " + std::string(s.led_mode->name);
        if (s.rgb) w += " rgb " + std::to_string((*s.rgb)[0]) + "," + std::to_string((*s.rgb)[1]) + "," + std::to_string((*s.rgb)[2]);
        if (s.white) w += " white " + std::to_string(*s.white);
        if (s.tw) w += " tw " + std::to_string((*s.tw)[0]) + "," + std::to_string((*s.tw)[1]);
        if (s.blackout) w += " " + std::string(*s.blackout);
        if (s.mode) w += " " + std::string(*s.mode);
        out.push_back(w);
    }
    return out;
}

TEST(RigFileWriting, WritesWhatTheReaderReadsBackAsTheSameTubes) {
    // The input uses semicolons, short names and mixed case; the expected text has commas, CRLF
    // and full names: rgbw becomes RGBW Tube, disabled becomes Disabled, CONFIG becomes config.
    // The tube at 20 does not move, so its from cell stays empty although the column is there for
    // the others.
    const std::string content =
        "Address;From;Label;Tube Type;LED-Mode;RGB;White;TW;Blackout;Mode\n"
        "1;9;truss 1 left;rgbw;rgb-static;255,128,0;;;5min;live\n"
        "5;1;B\xC3\xBChne;RGBW Tube;w-static;;200;;;\n"
        "9;5;;tw;tw-static;;;180,60;disabled;CONFIG\n"
        "20;;mid;mv4r;;;;;;\n";
    const RigFileResult rig = parse_rig(content, "in.csv");
    ASSERT_TRUE(rig) << rig.words();
    const auto text = rig_file_text(rig->tubes, "out.csv");
    ASSERT_TRUE(text) << text.words();
    EXPECT_EQ(*text,
              "address,from,label,tube_type,led_mode,rgb,white,tw,blackout,mode\r\n"
              "1,9,truss 1 left,RGBW Tube,RGB (Static),\"255,128,0\",,,5min,live\r\n"
              "5,1,B\xC3\xBChne,RGBW Tube,W (Static),,200,,,\r\n"
              "9,5,,TW Tube,TW (Static),,,\"180,60\",Disabled,config\r\n"
              "20,,mid,MV4R Tube,,,,,,\r\n");
    const RigFileResult back = parse_rig(*text, "out.csv");
    ASSERT_TRUE(back) << back.words();
    EXPECT_EQ(tubes_in_words(back->tubes), tubes_in_words(rig->tubes));

    // Without a move there is no from column.
    const RigFileResult still = parse_rig("address,label\n3,a\n7,b\n", "still.csv");
    EXPECT_EQ(rig_file_text(still->tubes, "x").value(), "address,label,tube_type,led_mode,rgb,white,tw,blackout,mode\r\n"
                                                        "3,a,,,,,,,\r\n7,b,,,,,,,\r\n");
}

// Labels from outside (the window's editor, a rig file) written as cells a spreadsheet keeps as
// text and the reader takes back unchanged, or refused when no rig file can hold them.
TEST(RigFileWriting, HostileLabelsStayTextOrAreRefused) {
    // Labels that begin with =, +, - or @ are expected in quotes even without a separator in them,
    // and a quote inside a label is doubled. A label of 1024 bytes is the longest taken, 1025 the
    // first refused. A tab at the start is a blank and is trimmed, but inside the label it is a
    // control character, so the same byte passes in one place and is refused in the other.
    const struct {
        std::string name;
        std::string label;
        std::string cell;     // as written; empty: refused
        std::string back;     // as read back
        std::string refusal;  // the words, when refused
    } cases[] = {
        {"a formula", "=cmd|' /C calc'!A0", "\"=cmd|' /C calc'!A0\"", "=cmd|' /C calc'!A0", ""},
        {"a plus", "+1+1", "\"+1+1\"", "+1+1", ""},
        {"a minus", "-2+3", "\"-2+3\"", "-2+3", ""},
        {"an at", "@SUM(A1:A9)", "\"@SUM(A1:A9)\"", "@SUM(A1:A9)", ""},
        {"a tab before a formula is a blank around it", "\t=1+1", "\"=1+1\"", "=1+1", ""},
        {"quotes", "truss \"2\"", "\"truss \"\"2\"\"\"", "truss \"2\"", ""},
        {"the separator", "left, high", "\"left, high\"", "left, high", ""},
        {"blanks around", "  mid  ", "mid", "mid", ""},
        {"UTF-8", "B\xC3\xBChne \xE2\x86\x92 links", "B\xC3\xBChne \xE2\x86\x92 links", "B\xC3\xBChne \xE2\x86\x92 links", ""},
        {"1024 bytes", std::string(1024, 'x'), std::string(1024, 'x'), std::string(1024, 'x'), ""},
        {"a line break", "truss 2\nleft", "", "", "its label 'truss 2\\x0Aleft' holds a line break"},
        {"a carriage return", "a\rb", "", "", "holds a line break or another control character"},
        {"a tab inside", "a\tb", "", "", "holds a line break or another control character"},
        {"a NUL", std::string("a\0b", 3), "", "", "holds a line break or another control character"},
        {"not UTF-8", "B\xFChne", "", "", "tube 1 (address 7): its label is not UTF-8 text"},
        {"1025 bytes", std::string(1025, 'x'), "", "", "its label has more than 1024 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RigTube tube;
        tube.address = tube.from = 7;
        tube.label = c.label;
        const auto text = rig_file_text({tube}, "out.csv");
        if (c.cell.empty()) {
            ASSERT_FALSE(text);
            EXPECT_EQ(text.kind(), RigSaveError::bad_tube);
            EXPECT_THAT(text.words(), HasSubstr(c.refusal));
            // The message quotes the label with its control characters spelled out, as in \x0A, so
            // that it stays on one line itself.
            EXPECT_FALSE(has_control_character(text.words()));
            continue;
        }
        ASSERT_TRUE(text) << text.words();
        // The row is matched whole: its start, the cell, then seven commas for the empty cells
        // from tube_type to mode. This relies on from being equal to address, as then no from
        // column stands between the address and the label.
        EXPECT_THAT(*text, HasSubstr("\r\n7," + c.cell + ",,,,,,,\r\n"));
        const RigFileResult back = parse_rig(*text, "out.csv");
        ASSERT_TRUE(back) << back.words();
        EXPECT_EQ(back->tubes[0].label, c.back);
    }
}

TEST(RigFileWriting, RowsThatContradictEachOtherAreRefusedInTheReadersWords) {
    RigTube a, b;
    a.address = a.from = 5;
    b.address = b.from = 5;
    EXPECT_THAT(rig_file_text({a, b}, "out.csv").words(),
                HasSubstr("'out.csv' line 3, column address: address 5 is the tube's of line 2 too"));
    RigTube colour_only;
    colour_only.address = colour_only.from = 1;
    colour_only.settings.led_mode = find_led_mode("RGB (Static)");
    EXPECT_THAT(rig_file_text({colour_only}, "out.csv").words(),
                HasSubstr("LED mode 'RGB (Static)' needs its colour in column rgb"));
    RigTube outside;
    outside.address = 513;
    outside.from = 1;
    EXPECT_THAT(rig_file_text({outside}, "out.csv").words(), HasSubstr("tube 1 (address 513): an address outside 1..512"));
    EXPECT_THAT(rig_file_text({}, "out.csv").words(), HasSubstr("no tubes"));
    // These 513 copies of one tube also clash at address 5, but the number of tubes is what is
    // reported.
    EXPECT_EQ(rig_file_text(std::vector<RigTube>(513, a), "out.csv").words(), "513 tubes: a DMX line has 512 addresses");
}

// Saved at once: a new file, or the old one replaced only when asked, never a part of either and
// no temporary file left behind.
TEST(RigFileWriting, SavedAtOnceAndReplacedOnlyWhenAsked) {
    test_support::TempDir dir;
    RigTube tube;
    tube.address = tube.from = 7;
    tube.label = "first";
    const auto file = dir.path() / "sheet.csv";
    // Opened anew for each check, as a save may put another file in the place of the old one.
    // Binary mode keeps CRLF from being translated on Windows.
    const auto content = [&] {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    // directory_iterator gives no fixed order, hence the sort. The full list of names is compared
    // later, so a temporary file left in the folder would show.
    const auto names = [&] {
        std::vector<std::string> n;
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) n.push_back(e.path().filename().string());
        std::sort(n.begin(), n.end());
        return n;
    };
    ASSERT_TRUE(save_rig_file(file, "sheet.csv", {tube}, false));
    EXPECT_THAT(content(), HasSubstr("\r\n7,first,"));

    tube.label = "second";
    const RigSaveResult again = save_rig_file(file, "sheet.csv", {tube}, false);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.kind(), RigSaveError::exists);
    EXPECT_EQ(again.words(), "'sheet.csv' exists; it is not replaced unless asked");
    EXPECT_THAT(content(), HasSubstr("\r\n7,first,"));
#ifndef _WIN32
    // Narrowed to the owner so that kept permissions can be told from the usual defaults of a new
    // file, which let others read it.
    std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
#endif
    ASSERT_TRUE(save_rig_file(file, "sheet.csv", {tube}, true));
    EXPECT_THAT(content(), HasSubstr("\r\n7,second,"));
#ifndef _WIN32
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
        << "the old file's permissions";
    // A symbolic link is followed: the file it names is replaced, the link stays.
    std::filesystem::create_symlink(file, dir.path() / "link.csv");
    tube.label = "third";
    // If the link itself were replaced, link.csv would become a regular file and sheet.csv would
    // still say second; the next two checks look at one each.
    ASSERT_TRUE(save_rig_file(dir.path() / "link.csv", "link.csv", {tube}, true));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "link.csv"));
    EXPECT_THAT(content(), HasSubstr("\r\n7,third,"));
    EXPECT_EQ(names(), (std::vector<std::string>{"link.csv", "sheet.csv"}));
#else
    EXPECT_EQ(names(), (std::vector<std::string>{"sheet.csv"}));
#endif

    // A bad tube writes nothing; nor does a folder that is not there, or a folder in the way.
    tube.label = "two\nlines";
    // Replacing is allowed here, so the refusal comes from the label alone. The last check of the
    // test sees that no new.csv was made, not even an empty one.
    EXPECT_EQ(save_rig_file(dir.path() / "new.csv", "new.csv", {tube}, true).kind(), RigSaveError::bad_tube);
    tube.label = "ok";
    const RigSaveResult no_folder = save_rig_file(dir.path() / "none" / "x.csv", "none/x.csv", {tube}, true);
    EXPECT_EQ(no_folder.kind(), RigSaveError::cannot_write);
    EXPECT_THAT(no_folder.words(), HasSubstr("cannot write 'none/x.csv': "));
    std::filesystem::create_directory(dir.path() / "folder.csv");
    EXPECT_EQ(save_rig_file(dir.path() / "folder.csv", "folder.csv", {tube}, true).words(),
              "cannot write 'folder.csv': it is a folder");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "new.csv"));
}

// ---- the tubes' model --------------------------------------------------------------------------------

template <typename Apply>
DecodedFrame frame_for(int target, Apply apply) {
    // Encoded and then decoded again, so the model gets what can be read back from the frame's
    // bytes and not the values the test passed in.
    DmxConfigPacket packet(target);
    apply(packet);
    return decoded(packet.get_message().value());
}

TEST(TubeModel, MovesRestoresStoresAndTellsACollisionAtOnce) {
    TubeModel model({{1, "a"}, {5, "b"}, {9, "c"}});
    EXPECT_TRUE(model.apply(frame_for(1, [](DmxConfigPacket& p) { p.set_tube_address(2); })).empty());
    EXPECT_TRUE(model.apply(frame_for(4, [](DmxConfigPacket& p) { p.set_tube_address(9); })).empty())
        << "no tube at 4: nothing moves";
    EXPECT_TRUE(model.apply(frame_for(5, [](DmxConfigPacket& p) { p.set_operating_mode("test"); })).empty());
    EXPECT_TRUE(model.apply(frame_for(ALL_TUBES, [](DmxConfigPacket& p) { p.set_led_output("TW (8Bit)"); })).empty());
    // tubes() keeps the order of the start list and does not follow the addresses: index 0 is
    // still the tube that started at 1 and is at 2 now.
    EXPECT_EQ(model.tubes()[0].address, 2);
    EXPECT_EQ(model.tubes()[1].mode, "test");
    EXPECT_EQ(model.tubes()[2].led_mode, "TW (8Bit)");

    // Tube 1 back to 1; then onto tube 3's address: told at once, and only once.
    EXPECT_TRUE(model.apply(frame_for(2, [](DmxConfigPacket& p) { p.restore_tube_address(); })).empty());
    // The restore undid the set-address, 2 back to 1, so the next frame has to go to 1 to reach
    // this tube.
    EXPECT_EQ(model.tubes()[0].address, 1);
    const auto met = model.apply(frame_for(1, [](DmxConfigPacket& p) { p.set_tube_address(9); }));
    ASSERT_EQ(met.size(), 1u);
    EXPECT_EQ(met[0].address, 9);
    // Collisions number the tubes from 1 in start order, while tubes() counts from 0: the tube
    // called 3 here is index 2.
    EXPECT_EQ(met[0].tubes, (std::vector<std::size_t>{1, 3}));
    EXPECT_EQ(met[0].text(), "tubes 1 and 3 are both at address 9: no command can tell them apart any more");
    // Tubes 1 and 3 still share address 9, but that was told with the frame before, so the result
    // is empty.
    EXPECT_TRUE(model.apply(frame_for(9, [](DmxConfigPacket& p) { p.sync_tube(); })).empty());
    EXPECT_EQ(model.tubes()[2].other, "sync_tube");

    // A tube that never had a set-address stays where it is; all tubes to one address meet there.
    EXPECT_TRUE(model.apply(frame_for(5, [](DmxConfigPacket& p) { p.restore_tube_address(); })).empty());
    EXPECT_EQ(model.tubes()[1].address, 5);
    const auto all = model.apply(frame_for(ALL_TUBES, [](DmxConfigPacket& p) { p.set_tube_address(7); }));
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].tubes, (std::vector<std::size_t>{1, 2, 3}));
    // Tubes 1 and 3 have left 9, so only the meeting at 7 remains: collisions() gives the present
    // state and not a history.
    EXPECT_EQ(model.collisions().size(), 1u);
}

// ---- the planner against the model -------------------------------------------------------------------

std::vector<RigTube> rig_of(const std::vector<std::pair<int, int>>& from_to) {
    std::vector<RigTube> tubes;
    for (const auto& [from, to] : from_to) {
        RigTube t;
        t.line = tubes.size() + 2;
        t.from = from;
        t.address = to;
        tubes.push_back(t);
    }
    return tubes;
}

// Cycles among the moving tubes, counted here on their own.
std::size_t count_cycles(const std::vector<RigTube>& tubes) {
    // Following these links from address to address, a chain ends where no moving tube leaves,
    // while a cycle comes back into its own path. With 1 to 5, 5 to 9 and 9 to 1, the walk takes
    // 1, 5 and 9 and returns to 1: one cycle. The map holds one link per address, so the count
    // relies on no two moving tubes sharing a from.
    std::map<int, int> next;  // from -> address, for tubes that move
    for (const RigTube& t : tubes) {
        // A tube that stays would link to itself and be counted as a cycle.
        if (t.moves()) next[t.from] = t.address;
    }
    std::set<int> seen;
    std::size_t cycles = 0;
    for (const auto& [start, ignored] : next) {
        if (seen.count(start)) continue;
        std::vector<int> path;
        int a = start;
        while (next.count(a) && !seen.count(a)) {
            seen.insert(a);
            path.push_back(a);
            a = next[a];
        }
        // The walk can also stop at an address seen on an earlier walk, when it started further up
        // the same chain: with 9 to 1 and 1 to 5, the walk from 1 comes first and the walk from 9
        // stops at 1. Only an address in this walk's own path closes a cycle.
        if (std::find(path.begin(), path.end(), a) != path.end()) ++cycles;
    }
    return cycles;
}

bool has_spare(const std::vector<RigTube>& tubes) {
    std::set<int> used;
    // Both the present and the future address count as used, so a spare is free during the whole
    // plan and not just at one moment. The comparison with 512 relies on addresses within 1..512.
    for (const RigTube& t : tubes) used.insert({t.from, t.address});
    return used.size() < 512;
}

// Runs `plan` on tubes at the file's `from` addresses: every frame is for exactly one tube, no
// two tubes ever meet, and all end where the file says, with their settings.
void check_on_model(const std::vector<RigTube>& tubes, const RigPlan& plan) {
    std::vector<TubeModel::Start> starts;
    for (const RigTube& t : tubes) starts.push_back({t.from, t.label});
    // The model keeps the order of the rows, so tubes[i], model.tubes()[i] and a frame's tube
    // index mean the same tube. The checks below depend on it.
    TubeModel model(starts);
    std::size_t set_address = 0;
    for (std::size_t i = 0; i < plan.frames.size(); ++i) {
        const PlannedFrame& f = plan.frames[i];
        const DecodedFrame frame = decoded(f.frame);
        ASSERT_NE(frame.target, ALL_TUBES) << "frame " << i;
        ASSERT_EQ(frame.target, f.target);
        const auto at_target = std::count_if(model.tubes().begin(), model.tubes().end(),
                                             [&](const ModelTube& t) { return t.address == frame.target; });
        // With no tube there the command would be lost; with two, both would take it, and no later
        // command could tell them apart.
        ASSERT_EQ(at_target, 1) << "frame " << i << " is for " << at_target << " tubes";
        ASSERT_EQ(model.tubes()[f.tube].address, frame.target) << "frame " << i << " is not for its tube";
        if (frame.command == dmx_cmd::SET_TUBE_ADDRESS) ++set_address;
        const auto met = model.apply(frame);
        // met[0] is read only when the assertion fails, and then there is at least one collision
        // to name.
        ASSERT_TRUE(met.empty()) << "after frame " << i << ": " << met[0].text();
    }
    for (std::size_t i = 0; i < tubes.size(); ++i) {
        const ModelTube& t = model.tubes()[i];
        ASSERT_EQ(t.address, tubes[i].address) << "tube " << i + 1;
        if (tubes[i].settings.led_mode) {
            ASSERT_EQ(t.led_mode, tubes[i].settings.led_mode->name);
        }
        if (tubes[i].settings.mode) {
            ASSERT_EQ(t.mode, *tubes[i].settings.mode);
        }
    }
    const auto moved = static_cast<std::size_t>(
        std::count_if(tubes.begin(), tubes.end(), [](const RigTube& t) { return t.moves(); }));
    EXPECT_EQ(plan.tubes_moved, moved);
    EXPECT_EQ(plan.cycles, count_cycles(tubes));
    // A move costs one set-address, a cycle one more to bring its first tube to the spare: a
    // rotation of three takes at most 3 + 1 = 4 frames.
    EXPECT_LE(set_address, moved + count_cycles(tubes));
}

TEST(RigPlan, KnownMapsInTheirSafeOrder) {
    struct Case {
        std::string name;
        std::vector<std::pair<int, int>> map;
        std::vector<std::string> moves;  // "from>to" in the order planned
        std::size_t cycles;
    };
    // A tube may go only to an address that no tube has at that moment. The chain therefore starts
    // at its free end: 5 goes to 9 first, which frees 5 for the tube at 1. A cycle has no free
    // end, so one tube waits at the spare while the others move up, then takes the last gap. In
    // these cases the spare is the highest address in no row: with 510, 511 and 512 taken it is
    // 509, although the tube at 510 stays.
    const std::vector<Case> cases{
        {"a chain goes from its free end", {{1, 5}, {5, 9}}, {"5>9", "1>5"}, 0},
        {"a swap through the spare", {{1, 5}, {5, 1}}, {"1>512", "5>1", "512>5"}, 1},
        {"a rotation, one extra frame", {{1, 5}, {5, 9}, {9, 1}}, {"1>512", "9>1", "5>9", "512>5"}, 1},
        {"a tube that stays", {{3, 3}, {1, 2}}, {"1>2"}, 0},
        {"the spare is free of every tube, moving or not", {{512, 511}, {511, 512}, {510, 510}},
         {"512>509", "511>512", "509>511"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto tubes = rig_of(c.map);
        const PlanResult plan = plan_rig(tubes, "rig.csv");
        ASSERT_TRUE(plan.ok()) << plan.words();
        std::vector<std::string> moves;
        for (const PlannedFrame& f : plan->frames) {
            // The target is where the tube is when the frame goes out, so a tube waiting at the
            // spare shows as 512>5 and not under its from address.
            if (f.move) moves.push_back(std::to_string(f.target) + ">" + f.value);
        }
        EXPECT_EQ(moves, c.moves);
        EXPECT_EQ(plan->cycles, c.cycles);
        check_on_model(tubes, *plan);
    }
}

TEST(RigPlan, SettingsFollowTheMovesInTheToolsOrderWithTheColoursPause) {
    const RigFileResult file = parse_rig(
        "address,from,tube_type,led_mode,rgb,blackout,mode\n5,1,rgbw,rgb-static,\"1,2,3\",5min,live\n9,,tw,,,,test\n",
        "rig.csv");
    ASSERT_TRUE(file.ok()) << file.words();
    const PlanResult plan = plan_rig(file->tubes, "rig.csv");
    ASSERT_TRUE(plan.ok()) << plan.words();
    std::vector<std::string> steps;
    for (const PlannedFrame& f : plan->frames) {
        steps.push_back(std::to_string(f.target) + " " + std::string(setting_name(f.sets)) + " " + f.value +
                        (f.pause_after.count() ? " +" + std::to_string(f.pause_after.count()) + "ms" : ""));
    }
    // Moves come first, so the settings of the tube from 1 go to its new address 5. The colour is
    // sent before its static mode, with 500 ms after it. The tube at 9 has neither a from nor a
    // colour, so it gets no move and no pause.
    EXPECT_EQ(steps, (std::vector<std::string>{"1 address 5", "5 tube_type RGBW Tube", "5 colour 1,2,3 +500ms",
                                               "5 led_mode RGB (Static)", "5 blackout 5min", "5 mode live",
                                               "9 tube_type TW Tube", "9 mode test"}));
    // 8 frames of 29.1 ms on a real line and the pause.
    EXPECT_EQ(plan->line_time(), std::chrono::milliseconds(8 * 29 + 500 + 1));
    check_on_model(file->tubes, *plan);
}

TEST(RigPlan, ImpossibleMapsAreRefusedWithNothingPlanned) {
    // Every address is a tube's: a rotation has no spare to pass through.
    std::vector<std::pair<int, int>> full;
    // Each tube goes one address up, and 512 % 512 + 1 brings the last to 1: one cycle of 512
    // tubes with no address left over. The error names the first eight addresses and shortens the
    // rest.
    for (int a = 1; a <= 512; ++a) full.push_back({a, a % 512 + 1});
    const struct {
        std::string name;
        std::vector<RigTube> tubes;
        std::string error;
    } cases[] = {
        {"a full rotation", rig_of(full), "the cycle 1 \u2192 2 \u2192 3 \u2192 4 \u2192 5 \u2192 6 \u2192 7 \u2192 8 \u2192 "
                                          "\u2026 \u2192 1 need a spare address"},
        {"two tubes to one address", rig_of({{1, 5}, {2, 5}}), "two tubes to address 5 (line 2 and line 3)"},
        {"two tubes on one address", rig_of({{1, 5}, {1, 6}}), "two tubes at address 1 now"},
        {"an address outside the line", rig_of({{1, 513}}), "an address outside 1..512"},
    };
    for (const auto& c : cases) {
        const PlanResult plan = plan_rig(c.tubes, "rig.csv");
        ASSERT_FALSE(plan.ok()) << c.name;
        EXPECT_EQ(plan.kind(), PlanError::impossible);
        EXPECT_THAT(plan.words(), HasSubstr(c.error)) << c.name;
    }
}

// 1,000 random re-addressing maps, 2 to 512 tubes: swaps, long cycles, random permutations and
// maps onto addresses that overlap the old ones. Seeded: a failure names its map's seed.
TEST(RigPlan, ThousandRandomMapsAreSafeAfterEveryFrame) {
    std::size_t refused = 0, with_cycles = 0;
    for (unsigned seed = 1; seed <= 1000; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        // A generator of its own for each map lets one seed be repeated alone. The standard does
        // not fix how shuffle and uniform_int_distribution use the numbers, so a seed is sure to
        // give the same map only with the same standard library.
        std::mt19937 gen(seed);
        const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
        // A map of 512 tubes here leaves no spare, so a cycle in one must be refused. Multiples of
        // 7 that are not multiples of 50 get 256 to 511 tubes, the rest 2 to 64.
        const int n = seed % 50 == 0 ? 512 : seed % 7 == 0 ? pick(256, 511) : pick(2, 64);
        std::vector<int> all(512);
        std::iota(all.begin(), all.end(), 1);
        std::shuffle(all.begin(), all.end(), gen);
        // Where the tubes are now: a block or scattered.
        std::vector<int> from(all.begin(), all.begin() + n);
        if (seed % 3 == 0) {
            // The highest start is 513 - n, which puts the last tube at 512; with 512 tubes only 1
            // is possible.
            const int start = pick(1, 513 - n);
            std::iota(from.begin(), from.end(), start);
        }
        std::vector<int> to = from;
        switch (seed % 4) {
            case 0:  // a random permutation of their own addresses
                std::shuffle(to.begin(), to.end(), gen);
                break;
            case 1:  // swaps of pairs
                // An odd tube at the end stays where it is, and about one pair in four is not
                // swapped, so moving and resting tubes are mixed.
                for (int i = 0; i + 1 < n; i += 2) {
                    if (pick(0, 3) != 0) std::swap(to[static_cast<std::size_t>(i)], to[static_cast<std::size_t>(i + 1)]);
                }
                break;
            case 2:  // one long cycle (a rotation)
                // Each tube takes the address of the next and the last that of the first, so the n
                // tubes form one cycle.
                std::rotate(to.begin(), to.begin() + 1, to.end());
                break;
            default: {  // onto addresses that overlap the old ones: some old, some new
                // The pool has between n and 2n addresses, 512 at most, so there are enough
                // different ones to give out. For scattered tubes its first n are their present
                // addresses, which brings about chains and cycles; a block overlaps with it only
                // by chance.
                std::vector<int> pool(all.begin(), all.begin() + std::min(512, n + pick(0, n)));
                std::shuffle(pool.begin(), pool.end(), gen);
                to.assign(pool.begin(), pool.begin() + n);
                break;
            }
        }
        std::vector<std::pair<int, int>> map;
        for (int i = 0; i < n; ++i) map.push_back({from[static_cast<std::size_t>(i)], to[static_cast<std::size_t>(i)]});
        std::vector<RigTube> tubes = rig_of(map);
        // Some tubes get settings too, so their frames must find them at their new address.
        for (RigTube& t : tubes) {
            // The upper bound of pick is included, so 7 has to be a valid index of this table, as
            // 2 has to be for the modes below.
            if (pick(0, 4) == 0) t.settings.led_mode = RGBW_LED_MODES[static_cast<std::size_t>(pick(0, 7))];
            if (pick(0, 4) == 0) t.settings.mode = OPERATING_MODES[static_cast<std::size_t>(pick(0, 2))].name;
        }
        const std::size_t cycles = count_cycles(tubes);
        with_cycles += cycles > 0;
        const PlanResult plan = plan_rig(tubes, "rig.csv");
        // This is the one case to be refused. Without a cycle the moves can be ordered from their
        // free ends, and with one spare address the cycles can pass through it one after another.
        if (cycles > 0 && !has_spare(tubes)) {
            ASSERT_FALSE(plan.ok());
            EXPECT_EQ(plan.kind(), PlanError::impossible);
            ++refused;
            continue;
        }
        ASSERT_TRUE(plan.ok()) << plan.words();
        check_on_model(tubes, *plan);
        // An ASSERT_ in check_on_model leaves only that function; this ends the run at the first
        // bad map, whose seed is in the trace.
        if (HasFatalFailure()) return;
    }
    // These two counts keep the test from passing without having met both kinds of map. The 250
    // rotations have a cycle each, as n is at least 2; the swaps, permutations and overlapping
    // maps have to bring the total above 500.
    EXPECT_GT(refused, 0u);
    EXPECT_GT(with_cycles, 500u);
}

}  // namespace
