// The settings file: its dialect, what happens to damaged files, safe writing, and files shared
// with Python's configparser.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "settings.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

// Checks load_settings and store_settings on real files, comparing the settings read, the notice
// given and the exact bytes left on disk. Two tables of cases drive the parameterised tests, one
// of sound files and one of damaged ones, and a fixture gives those tests a temporary home folder
// of their own. The sound table is used a second time, where a Python script rewrites the same
// input and both results must match byte for byte. A store replaces the file, so whatever must see
// the original input, a load or a run of the script, comes before it. GoogleTest calls the printer
// here to show settings field by field when a comparison fails.
static void PrintTo(const AppSettings& s, std::ostream* os) {
    *os << "rgbw " << s.static_r << "," << s.static_g << "," << s.static_b << "," << s.static_w << " tw "
        << s.static_tw_level << "," << s.static_tw_balance << " scan " << s.auto_scan << " connect "
        << s.auto_connect << " set " << s.auto_set << " all " << s.list_all;
}

namespace {

// What a first start writes.
const std::string NEW_FILE =
    "[STATIC_COLORS]\nstatic_r = 0\nstatic_g = 0\nstatic_b = 0\nstatic_w = 0\nstatic_tw_level = 0\n"
    "static_tw_balance = 0\n\n[SETTINGS]\nauto_scan = False\nauto_connect = False\nauto_set = False\n"
    "list_all = False\n\n";

// A section the input lacks is written after the sections it has, so this block ends the expected
// text of the cases that hold [SETTINGS] but no [STATIC_COLORS].
const std::string COLORS_ZERO =
    "[STATIC_COLORS]\nstatic_r = 0\nstatic_g = 0\nstatic_b = 0\nstatic_w = 0\nstatic_tw_level = 0\n"
    "static_tw_balance = 0\n\n";

// Arguments go by position: six numbers, then four switches, in the order a new file lists them.
// An int passed for a switch converts silently, so 0 gives false and any other value true.
AppSettings make(int r, int g, int b, int w, int level, int balance, bool scan, bool connect, bool set,
                 bool all) {
    AppSettings s;
    s.static_r = r;
    s.static_g = g;
    s.static_b = b;
    s.static_w = w;
    s.static_tw_level = level;
    s.static_tw_balance = balance;
    s.auto_scan = scan;
    s.auto_connect = connect;
    s.auto_set = set;
    s.list_all = all;
    return s;
}

// PrintToString goes through the PrintTo for AppSettings, so messages show named values and not a
// dump of the object's bytes.
std::string describe(const AppSettings& s) { return ::testing::PrintToString(s); }

// Binary mode keeps line ends and zero bytes as they are on disk, which the exact comparisons
// depend on. A file that cannot be opened gives an empty string, not an error.
std::string read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Creates the missing folders first, since the fixture leaves .orven out. An existing file is cut
// to nothing before the new bytes go in, and the stream closes on return, so the code under test
// sees the complete file.
void write_bytes(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << bytes;
}

// A directory iterator promises no order, hence the set. Hidden names are listed too, so a
// forgotten temporary file or an unexpected backup makes an exact comparison fail.
std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// A fresh folder standing in for the home directory; the real ~/.orven is never touched.
class SettingsFile : public ::testing::Test {
protected:
    // mkdtemp creates the folder and replaces the six X characters in the string itself, so the
    // pattern holds the real name afterwards. The .orven folder is deliberately not created: a
    // first start has to find nothing there.
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "orven-settings-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        home = pattern;
        path = home / ".orven" / "dmx_config.ini";
    }
    void TearDown() override {
        std::error_code ec;
        // Some tests take the write permission off a folder, and its entries could then not be
        // deleted. The owner's rights are added back before remove_all, and the error_code keeps a
        // failure here from throwing.
        fs::permissions(home, fs::perms::owner_all, fs::perm_options::add, ec);
        if (fs::exists(home / ".orven"))
            fs::permissions(home / ".orven", fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(home, ec);
    }

    fs::path home;
    fs::path path;
};

// ---- values ----------------------------------------------------------------------------------

TEST(IniValues, Booleans) {
    // Case and surrounding blanks do not matter, but the word must match whole: "1" is true while
    // "01" is nothing. An empty optional means not a boolean, which is different from false.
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
    // The accepted spellings are those of Python's int(): a sign, leading zeros, and single
    // underscores between digits, so "2_5_5" is 255 but "1__0" and "1_" are refused. The range is
    // checked on the value, so "-0" passes and "-1" does not. The number of twenty nines does not
    // fit in 64 bits and must be refused, not wrapped into range.
    const std::vector<std::pair<std::string, std::optional<int>>> cases = {
        {"0", 0},           {"255", 255},       {"17", 17},         {" 42 ", 42},       {"\t9", 9},
        {"007", 7},         {"+7", 7},          {"-0", 0},          {"1_0", 10},        {"2_5_5", 255},
        {"256", std::nullopt}, {"-1", std::nullopt}, {"", std::nullopt}, {" ", std::nullopt},
        {"abc", std::nullopt}, {"4 2", std::nullopt}, {"0x10", std::nullopt}, {"1.0", std::nullopt},
        {"1__0", std::nullopt}, {"_1", std::nullopt}, {"1_", std::nullopt}, {"+", std::nullopt},
        {"99999999999999999999", std::nullopt}, {"12a", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE("\"" + text + "\"");
        EXPECT_EQ(parse_ini_byte(text), expected);
    }
}

TEST(IniValues, TextCheck) {
    // The s suffix on the zero byte row keeps all three bytes; a plain literal would end at the
    // zero and test just "a". The literal before "e" is split because a hex escape takes every hex
    // digit that follows it.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"plain ascii\n", true},
        {"Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x98\x80", true},  // ü ß € and an emoji
        {"\xEF\xBB\xBF[SETTINGS]", true},                               // byte order mark
        {"a\0b"s, false},                                               // zero byte
        {"caf\xE9", false},                                             // Latin-1
        {"\xC0\xAF", false},                                            // overlong "/"
        {"\xE0\x80\xAF", false},                                        // overlong, three bytes
        {"\xED\xA0\x80", false},                                        // a surrogate
        {"\xF4\x90\x80\x80", false},                                    // above U+10FFFF
        {"\xE2\x82", false},                                            // cut short
        {"\x80", false},                                                // stray continuation byte
    };
    for (const auto& [bytes, text] : cases) {
        SCOPED_TRACE(::testing::PrintToString(bytes));
        // ini_text_problem returns a description of what is wrong, or nothing for good text, so
        // the result is negated to compare with the table.
        EXPECT_EQ(!ini_text_problem(bytes).has_value(), text);
    }
}

// ---- the dialect: a file as found, what is read from it, and the file after the rewrite --------

struct DialectCase {
    // Becomes the last part of the GoogleTest name, so it must be unique in its table and made of
    // letters, digits and underscores.
    const char* name;
    std::optional<std::string> input;  // nothing: no file and no folder yet
    AppSettings read;
    // The exact bytes expected after the settings just read are stored back unchanged.
    std::string rewritten;
    // False for the byte order mark case: Python's utf-8 codec leaves the mark in the text, and
    // configparser then finds no section header on the first line. The default lets the other rows
    // leave the field out.
    bool configparser_reads = true;  // configparser reads the input as it stands
};

// Shows a case by its name in test listings and failures, in place of the whole file text it
// carries.
void PrintTo(const DialectCase& c, std::ostream* os) { *os << c.name; }

// What is expected for a value that is absent or unusable: zero for the numbers and off for the
// switches, as the text of a new file shows.
const AppSettings DEFAULTS{};

// The vector is built on the first call and then shared, so the parameterised test and the
// comparison with Python work through identical cases.
const std::vector<DialectCase>& dialect_cases() {
    // Together the rows fix how a rewrite looks: keys in lower case, " = " as separator, True and
    // False for switches, no comments, known keys left in place and missing ones added at the end
    // of their section. In the defaults_section row, auto_scan from [DEFAULT] reaches [SETTINGS]
    // and is written there as True, while static_g = 3 is not used because the file has no
    // [STATIC_COLORS]. An entry splits at its first separator, so "a:b = c" becomes key a with
    // value "b = c".
    static const std::vector<DialectCase> cases = {
        {"first_start", std::nullopt, DEFAULTS, NEW_FILE},
        {"own_file_unchanged", NEW_FILE, DEFAULTS, NEW_FILE},
        {"auto_scan_yes",
         "[STATIC_COLORS]\nstatic_r = 0\nstatic_g = 0\nstatic_b = 0\nstatic_w = 0\nstatic_tw_level = 0\n"
         "static_tw_balance = 0\n\n[SETTINGS]\nauto_scan = yes\nauto_connect = False\nauto_set = False\n"
         "list_all = False\n\n",
         make(0, 0, 0, 0, 0, 0, true, false, false, false),
         "[STATIC_COLORS]\nstatic_r = 0\nstatic_g = 0\nstatic_b = 0\nstatic_w = 0\nstatic_tw_level = 0\n"
         "static_tw_balance = 0\n\n[SETTINGS]\nauto_scan = True\nauto_connect = False\nauto_set = False\n"
         "list_all = False\n\n"},
        {"missing_keys_and_section_appended", "[SETTINGS]\nauto_scan = yes\n",
         make(0, 0, 0, 0, 0, 0, true, false, false, false),
         "[SETTINGS]\nauto_scan = True\nauto_connect = False\nauto_set = False\nlist_all = False\n\n" + COLORS_ZERO},
        {"colon_separators", "[STATIC_COLORS]\nstatic_r:12\nstatic_g :  34\n[SETTINGS]\nauto_set: on\n",
         make(12, 34, 0, 0, 0, 0, false, false, true, false),
         "[STATIC_COLORS]\nstatic_r = 12\nstatic_g = 34\nstatic_b = 0\nstatic_w = 0\nstatic_tw_level = 0\n"
         "static_tw_balance = 0\n\n[SETTINGS]\nauto_set = True\nauto_scan = False\nauto_connect = False\n"
         "list_all = False\n\n"},
        {"odd_case_keys",
         "[STATIC_COLORS]\nStatic_R = 7\nSTATIC_TW_LEVEL = 9\n[SETTINGS]\nAuto_Connect = TRUE\nLIST_ALL = On\n",
         make(7, 0, 0, 0, 9, 0, false, true, false, true),
         "[STATIC_COLORS]\nstatic_r = 7\nstatic_tw_level = 9\nstatic_g = 0\nstatic_b = 0\nstatic_w = 0\n"
         "static_tw_balance = 0\n\n[SETTINGS]\nauto_connect = True\nlist_all = True\nauto_scan = False\n"
         "auto_set = False\n\n"},
        {"comments_dropped",
         "# my settings\n[SETTINGS]\n  ; an indented comment\nauto_scan = on\n    # inside a value's indent\n"
         "auto_set = 1\n\n\n# the end\n",
         make(0, 0, 0, 0, 0, 0, true, false, true, false),
         "[SETTINGS]\nauto_scan = True\nauto_set = True\nauto_connect = False\nlist_all = False\n\n" + COLORS_ZERO},
        {"extra_section_and_keys_kept_in_place",
         "[STATIC_COLORS]\nstatic_r = 1\nmy_note = keep me\n\n[Extra]\nFoo = Bar\nurl = http://x\na:b = c\n\n"
         "[SETTINGS]\nauto_scan = 1\n",
         make(1, 0, 0, 0, 0, 0, true, false, false, false),
         "[STATIC_COLORS]\nstatic_r = 1\nmy_note = keep me\nstatic_g = 0\nstatic_b = 0\nstatic_w = 0\n"
         "static_tw_level = 0\nstatic_tw_balance = 0\n\n[Extra]\nfoo = Bar\nurl = http://x\na = b = c\n\n"
         "[SETTINGS]\nauto_scan = True\nauto_connect = False\nauto_set = False\nlist_all = False\n\n"},
        {"section_names_match_case", "[settings]\nauto_scan = yes\n", DEFAULTS,
         "[settings]\nauto_scan = yes\n\n" + NEW_FILE},
        {"blanks_tabs_and_line_ends",
         "[STATIC_COLORS]\r\n\tstatic_b\t=\t200  \r\nstatic_w =   5\r[SETTINGS]\r\nlist_all\t:\tYes\r\n",
         make(0, 0, 200, 5, 0, 0, false, false, false, true),
         "[STATIC_COLORS]\nstatic_b = 200\nstatic_w = 5\nstatic_r = 0\nstatic_g = 0\nstatic_tw_level = 0\n"
         "static_tw_balance = 0\n\n[SETTINGS]\nlist_all = True\nauto_scan = False\nauto_connect = False\n"
         "auto_set = False\n\n"},
        {"value_continued_on_indented_lines",
         "[Notes]\ntext = first\n  second\n\n  fourth\n\n[SETTINGS]\nlist_all = no\n", DEFAULTS,
         "[Notes]\ntext = first\n\tsecond\n\t\n\tfourth\n\n[SETTINGS]\nlist_all = False\nauto_scan = False\n"
         "auto_connect = False\nauto_set = False\n\n" + COLORS_ZERO},
        {"defaults_section",
         "[DEFAULT]\nauto_scan = on\nstatic_g = 3\n\n[SETTINGS]\nauto_set = yes\n",
         make(0, 0, 0, 0, 0, 0, true, false, true, false),
         "[DEFAULT]\nauto_scan = on\nstatic_g = 3\n\n[SETTINGS]\nauto_set = True\nauto_scan = True\n"
         "auto_connect = False\nlist_all = False\n\n" + COLORS_ZERO},
        {"text_after_section_bracket", "[SETTINGS] trailing words\nauto_scan = on\n",
         make(0, 0, 0, 0, 0, 0, true, false, false, false),
         "[SETTINGS]\nauto_scan = True\nauto_connect = False\nauto_set = False\nlist_all = False\n\n" + COLORS_ZERO},
        {"empty_file", "", DEFAULTS, NEW_FILE},
        {"byte_order_mark_skipped", "\xEF\xBB\xBF[SETTINGS]\nauto_connect = 1\n",
         make(0, 0, 0, 0, 0, 0, false, true, false, false),
         "[SETTINGS]\nauto_connect = True\nauto_scan = False\nauto_set = False\nlist_all = False\n\n" + COLORS_ZERO,
         false},
    };
    return cases;
}

// Joins the temporary home with the table: each case runs as a test of its own, with a fresh
// folder and its row from GetParam.
class Dialect : public SettingsFile, public ::testing::WithParamInterface<DialectCase> {};

TEST_P(Dialect, ReadAndRewrite) {
    const DialectCase& c = GetParam();
    // Without input nothing is created, not even the folder, so the store further down has to make
    // .orven itself.
    if (c.input) write_bytes(path, *c.input);

    const LoadResult loaded = load_settings(path);
    EXPECT_EQ(loaded.settings, c.read) << describe(loaded.settings);
    EXPECT_EQ(loaded.file_existed, c.input.has_value());
    // A missing file is an ordinary first start, so it too must load without a notice, like the
    // sound files.
    EXPECT_EQ(loaded.notice, "");

    // An empty string is success here; anything else is the error text.
    ASSERT_EQ(store_settings(path, loaded.settings), "");
    EXPECT_EQ(read_bytes(path), c.rewritten);
    EXPECT_EQ(names_in(path.parent_path()), std::set<std::string>{"dmx_config.ini"})
        << "no backup for a sound file, no temporary file left behind";

    // The rewritten file reads the same and is rewritten unchanged.
    EXPECT_EQ(load_settings(path).settings, c.read);
    ASSERT_EQ(store_settings(path, c.read), "");
    EXPECT_EQ(read_bytes(path), c.rewritten);
}

// The lambda turns the name field into the test's suffix, giving names such as
// Files/Dialect.ReadAndRewrite/first_start in place of a bare index.
INSTANTIATE_TEST_SUITE_P(Files, Dialect, ::testing::ValuesIn(dialect_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsFile, StoringChangesValuesInPlace) {
    // A foreign section stands ahead of the known ones, so the expected text also shows that a
    // store does not move the known sections to the front.
    write_bytes(path, "[Extra]\nkeep = me\n\n" + NEW_FILE);
    ASSERT_EQ(store_settings(path, make(1, 2, 3, 4, 5, 255, true, false, true, false)), "");
    EXPECT_EQ(read_bytes(path),
              "[Extra]\nkeep = me\n\n[STATIC_COLORS]\nstatic_r = 1\nstatic_g = 2\nstatic_b = 3\nstatic_w = 4\n"
              "static_tw_level = 5\nstatic_tw_balance = 255\n\n[SETTINGS]\nauto_scan = True\nauto_connect = False\n"
              "auto_set = True\nlist_all = False\n\n");
    EXPECT_EQ(load_settings(path).settings, make(1, 2, 3, 4, 5, 255, true, false, true, false));
}

// ---- damaged files: the tool carries on, and nothing the user had is lost ---------------------

struct DamagedCase {
    const char* name;
    // Not optional, unlike in the sound cases: there must be a file for it to be damaged.
    std::string input;
    AppSettings read;
    std::string rewritten;
};

const std::vector<DamagedCase>& damaged_cases() {
    // Damage costs as little as possible. A bad value falls back to its default, a bad line is
    // dropped, and the rest is still used. A zero byte or text that is not UTF-8 discards the
    // whole file, so auto_scan = on is lost even though its own line is fine. In the indented row,
    // auto_scan takes the next line into its value, which is then no boolean, and auto_set is
    // never set at all; both end up False.
    static const std::vector<DamagedCase> cases = {
        {"line_outside_any_section", "stray = 1\n[SETTINGS]\nauto_scan = on\n",
         make(0, 0, 0, 0, 0, 0, true, false, false, false),
         "[SETTINGS]\nauto_scan = True\nauto_connect = False\nauto_set = False\nlist_all = False\n\n" + COLORS_ZERO},
        {"duplicate_key_first_one_used", "[SETTINGS]\nauto_scan = on\nAUTO_SCAN = off\n",
         make(0, 0, 0, 0, 0, 0, true, false, false, false),
         "[SETTINGS]\nauto_scan = True\nauto_connect = False\nauto_set = False\nlist_all = False\n\n" + COLORS_ZERO},
        {"duplicate_section_merged", "[SETTINGS]\nauto_scan = on\n[SETTINGS]\nauto_set = on\n",
         make(0, 0, 0, 0, 0, 0, true, false, true, false),
         "[SETTINGS]\nauto_scan = True\nauto_set = True\nauto_connect = False\nlist_all = False\n\n" + COLORS_ZERO},
        {"number_out_of_range", "[STATIC_COLORS]\nstatic_r = 256\nstatic_g = 12\n",
         make(0, 12, 0, 0, 0, 0, false, false, false, false),
         "[STATIC_COLORS]\nstatic_r = 0\nstatic_g = 12\nstatic_b = 0\nstatic_w = 0\nstatic_tw_level = 0\n"
         "static_tw_balance = 0\n\n[SETTINGS]\nauto_scan = False\nauto_connect = False\nauto_set = False\n"
         "list_all = False\n\n"},
        {"not_numbers", "[STATIC_COLORS]\nstatic_r = abc\nstatic_b = -1\nstatic_w =\nstatic_tw_balance = 9\n",
         make(0, 0, 0, 0, 0, 9, false, false, false, false),
         "[STATIC_COLORS]\nstatic_r = 0\nstatic_b = 0\nstatic_w = 0\nstatic_tw_balance = 9\nstatic_g = 0\n"
         "static_tw_level = 0\n\n[SETTINGS]\nauto_scan = False\nauto_connect = False\nauto_set = False\n"
         "list_all = False\n\n"},
        {"not_a_boolean", "[SETTINGS]\nauto_scan = maybe\nlist_all = on\n",
         make(0, 0, 0, 0, 0, 0, false, false, false, true),
         "[SETTINGS]\nauto_scan = False\nlist_all = True\nauto_connect = False\nauto_set = False\n\n" + COLORS_ZERO},
        {"indented_entry_joins_the_one_above", "[SETTINGS]\nauto_scan = yes\n  auto_set = yes\n", DEFAULTS,
         "[SETTINGS]\nauto_scan = False\nauto_connect = False\nauto_set = False\nlist_all = False\n\n" + COLORS_ZERO},
        {"line_without_separator", "[SETTINGS]\nauto_scan = on\njust some words\n",
         make(0, 0, 0, 0, 0, 0, true, false, false, false),
         "[SETTINGS]\nauto_scan = True\nauto_connect = False\nauto_set = False\nlist_all = False\n\n" + COLORS_ZERO},
        {"entry_without_key", "[SETTINGS]\n= on\nauto_set = on\n", make(0, 0, 0, 0, 0, 0, false, false, true, false),
         "[SETTINGS]\nauto_set = True\nauto_scan = False\nauto_connect = False\nlist_all = False\n\n" + COLORS_ZERO},
        {"zero_byte", "[SETTINGS]\nauto_scan = on\n\0\n"s, DEFAULTS, NEW_FILE},
        {"not_utf8", "[SETTINGS]\nauto_scan = on\nnote = caf\xE9\n", DEFAULTS, NEW_FILE},
    };
    return cases;
}

void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.name; }

// The same pairing of temporary home and table as for the sound files, but with the damaged cases.
class Damaged : public SettingsFile, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(Damaged, KeptAsBackupAndReported) {
    const DamagedCase& c = GetParam();
    write_bytes(path, c.input);

    const LoadResult loaded = load_settings(path);
    EXPECT_TRUE(loaded.file_existed);
    EXPECT_EQ(loaded.settings, c.read) << describe(loaded.settings);
    // The suffix is added to the full name, giving dmx_config.ini.bak; replacing the extension
    // would lose the .ini.
    const fs::path backup = path.string() + ".bak";
    EXPECT_EQ(loaded.backup, backup);
    // The backup has to be the raw input, including comments, bad lines and bytes that could not
    // be decoded, since the rewrite drops them.
    EXPECT_EQ(read_bytes(backup), c.input);
    EXPECT_NE(loaded.notice.find(backup.string()), std::string::npos) << loaded.notice;
    EXPECT_NE(loaded.notice.find("default"), std::string::npos) << loaded.notice;

    ASSERT_EQ(store_settings(path, loaded.settings), "");
    EXPECT_EQ(read_bytes(path), c.rewritten);
    // Checked again after the store, because the store also deals with backups and must not
    // replace this one with the repaired text.
    EXPECT_EQ(read_bytes(backup), c.input);
    EXPECT_EQ(names_in(path.parent_path()), (std::set<std::string>{"dmx_config.ini", "dmx_config.ini.bak"}))
        << "the store reuses the backup the load made";

    // Told once: the next start finds a sound file.
    const LoadResult again = load_settings(path);
    EXPECT_EQ(again.notice, "");
    EXPECT_EQ(again.settings, c.read);
}

INSTANTIATE_TEST_SUITE_P(Files, Damaged, ::testing::ValuesIn(damaged_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsFile, ProblemsNamedInTheNotice) {
    write_bytes(path, "stray\n[STATIC_COLORS]\nstatic_r = 300\n[SETTINGS]\nauto_scan = maybe\nauto_scan = on\n");
    const std::string notice = load_settings(path).notice;
    for (const char* part : {"line 1", "static_r", "300", "auto_scan", "maybe", "line 6"})
        EXPECT_NE(notice.find(part), std::string::npos) << part << " in: " << notice;
}

TEST_F(SettingsFile, EarlierBackupNeverOverwritten) {
    // This backup holds other bytes than the damaged file, so it cannot be reused and the next
    // free name, .bak.1, is taken. Where an existing backup has the same bytes, as when a store
    // follows a load, no second one appears.
    const fs::path bak = path.string() + ".bak";
    const fs::path bak1 = path.string() + ".bak.1";
    write_bytes(bak, "an older backup\n");
    write_bytes(path, "[SETTINGS]\nauto_scan = maybe\n");

    const LoadResult loaded = load_settings(path);
    EXPECT_EQ(loaded.backup, bak1);
    EXPECT_EQ(read_bytes(bak), "an older backup\n");
    EXPECT_EQ(read_bytes(bak1), "[SETTINGS]\nauto_scan = maybe\n");
    EXPECT_NE(loaded.notice.find(bak1.string()), std::string::npos) << loaded.notice;
}

TEST_F(SettingsFile, DamagedFileBackedUpEvenWhenOnlyStored) {
    // Edited by hand while the tool runs: the next store must not throw the edit away.
    write_bytes(path, "[SETTINGS]\nauto_scan = sometimes\n");
    // No load has come first, so the store itself must notice the damage and make the copy before
    // it replaces the file.
    ASSERT_EQ(store_settings(path, DEFAULTS), "");
    EXPECT_EQ(read_bytes(path.string() + ".bak"), "[SETTINGS]\nauto_scan = sometimes\n");
    EXPECT_EQ(read_bytes(path), "[SETTINGS]\nauto_scan = False\nauto_connect = False\nauto_set = False\n"
                                "list_all = False\n\n" + COLORS_ZERO);
}

// ---- places that cannot be read or written: reported, never thrown ----------------------------

TEST_F(SettingsFile, ParentIsARegularFile) {
    // With a regular file in the middle of the path, the folder can be neither opened nor created.
    write_bytes(home / ".orven", "a file where the folder should be");
    const LoadResult loaded = load_settings(path);
    EXPECT_EQ(loaded.settings, DEFAULTS);
    EXPECT_FALSE(loaded.file_existed);

    EXPECT_NE(store_settings(path, make(1, 1, 1, 1, 1, 1, true, true, true, true)), "");
    EXPECT_EQ(read_bytes(home / ".orven"), "a file where the folder should be");
    // The obstacle must stay as it was, and the failed store must not leave a temporary file
    // beside it.
    EXPECT_EQ(names_in(home), std::set<std::string>{".orven"});
}

TEST_F(SettingsFile, PathIsAFolder) {
    // The inner folder keeps the path from being an empty directory, which could be removed to
    // make room for the file.
    fs::create_directories(path / "inside");
    const LoadResult loaded = load_settings(path);
    EXPECT_EQ(loaded.settings, DEFAULTS);
    EXPECT_NE(loaded.notice, "");
    EXPECT_NE(store_settings(path, DEFAULTS), "");
    EXPECT_TRUE(fs::is_directory(path / "inside"));
    EXPECT_EQ(names_in(path.parent_path()), std::set<std::string>{"dmx_config.ini"});
}

TEST_F(SettingsFile, ReadOnlyFolder) {
    // Root may write whatever the permission bits say, so the failure this test waits for would
    // not happen.
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not stop root";
    write_bytes(path, "[SETTINGS]\nauto_scan = maybe\n");
    // Reading and entering the folder stay allowed, so the file can still be loaded. Creating
    // names in it is not, which stops both a backup and a temporary file.
    fs::permissions(path.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);

    const LoadResult loaded = load_settings(path);
    EXPECT_EQ(loaded.settings, DEFAULTS);
    EXPECT_NE(loaded.notice.find("could not be made"), std::string::npos) << loaded.notice;
    // The file is damaged and no copy of it can be made, so the store must fail and leave the
    // user's text as it is.
    EXPECT_NE(store_settings(path, DEFAULTS), "");
    EXPECT_EQ(read_bytes(path), "[SETTINGS]\nauto_scan = maybe\n");
}

TEST_F(SettingsFile, UnreadableFileLeftAlone) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not stop root";
    write_bytes(path, "[SETTINGS]\nauto_scan = on\n");
    // Just the file is closed off; its folder stays writable, so a rename over it would succeed.
    // The store must therefore refuse because it could not read what it would be replacing.
    fs::permissions(path, fs::perms::none);
    EXPECT_NE(load_settings(path).notice, "");
    EXPECT_NE(store_settings(path, DEFAULTS), "");
    // Gives back enough permission for the test itself to read the file and see that nothing
    // changed.
    fs::permissions(path, fs::perms::owner_read);
    EXPECT_EQ(read_bytes(path), "[SETTINGS]\nauto_scan = on\n");
}

// ---- writing ---------------------------------------------------------------------------------

TEST_F(SettingsFile, RewriteKeepsPermissionsAndLinks) {
    const fs::path real = home / "dotfiles" / "dmx_config.ini";
    write_bytes(real, "[Mine]\nx = 1\n");
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write);
    fs::create_directories(path.parent_path());
    // A rename onto the link's own path would replace the link with a regular file. The store has
    // to follow it and put the new file in place of the target in dotfiles.
    fs::create_symlink(real, path);

    ASSERT_EQ(store_settings(path, DEFAULTS), "");
    EXPECT_TRUE(fs::is_symlink(path));
    EXPECT_EQ(read_bytes(real), "[Mine]\nx = 1\n\n" + NEW_FILE);
    // The target is replaced by a new file, which does not inherit the old mode by itself; owner
    // read and write, and nothing more, must be carried over.
    EXPECT_EQ(fs::status(real).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(names_in(real.parent_path()), std::set<std::string>{"dmx_config.ini"});
}

TEST_F(SettingsFile, StoringWhatTheFileHoldsLeavesItAlone) {
    ASSERT_EQ(store_settings(path, DEFAULTS), "");
    // The inode number tells whether the file was replaced, which its bytes cannot show. A failed
    // stat gives 0, and the check below rules that out before the number is used for comparison.
    const auto inode = [&] {
        struct stat st{};
        return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
    };
    const auto first = inode();
    ASSERT_NE(first, 0u);
    ASSERT_EQ(store_settings(path, DEFAULTS), "");
    EXPECT_EQ(inode(), first) << "the same bytes were written again";
    EXPECT_EQ(read_bytes(path), NEW_FILE);

    // Any change is written (a new file renamed over the old one).
    ASSERT_EQ(store_settings(path, make(1, 0, 0, 0, 0, 0, false, false, false, false)), "");
    // The old file still exists while the new one is created, so the two cannot share an inode
    // number and the comparison is reliable.
    EXPECT_NE(inode(), first);
    EXPECT_EQ(load_settings(path).settings, make(1, 0, 0, 0, 0, 0, false, false, false, false));
}

TEST_F(SettingsFile, ReadOnlyFolderReportedEvenWhenNothingChanges) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not stop root";
    ASSERT_EQ(store_settings(path, DEFAULTS), "");
    fs::permissions(path.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
    // The bytes to store equal those on disk, so no write is needed, yet a folder that cannot be
    // written must still be reported. Skipping the write must not skip that check.
    EXPECT_NE(store_settings(path, DEFAULTS), "");
    EXPECT_EQ(read_bytes(path), NEW_FILE);
}

TEST_F(SettingsFile, ManyStoresLeaveOneWholeFile) {
    // The numbers change in each round, so no store finds its own values already there. The switch
    // auto_scan gets i % 2, so the last round, with i = 49, leaves 49 everywhere and auto_scan on.
    for (int i = 0; i < 50; ++i) ASSERT_EQ(store_settings(path, make(i, i, i, i, i, i, i % 2, 0, 0, 0)), "");
    EXPECT_EQ(names_in(path.parent_path()), std::set<std::string>{"dmx_config.ini"});
    EXPECT_EQ(load_settings(path).settings, make(49, 49, 49, 49, 49, 49, true, false, false, false));
}

TEST_F(SettingsFile, NoHomeKnown) {
    // An empty path stands for no known home folder. Both calls must answer with a message, not
    // throw or fall back to the current folder.
    EXPECT_NE(load_settings({}).notice, "");
    EXPECT_NE(store_settings({}, DEFAULTS), "");
}

// ---- where the file lives --------------------------------------------------------------------

class HomeVariable : public ::testing::Test {
protected:
    void SetUp() override {
        // The text is copied because the pointer from getenv may become invalid once a test calls
        // setenv or unsetenv.
        if (const char* h = std::getenv("HOME")) saved = h;
    }
    void TearDown() override {
        // A variable that was not set is removed again, since an empty HOME is not the same as
        // none and later tests share this process.
        if (saved)
            ::setenv("HOME", saved->c_str(), 1);
        else
            ::unsetenv("HOME");
    }
    // Empty when HOME was not set at all, which keeps that state apart from HOME set to an empty
    // string.
    std::optional<std::string> saved;
};

TEST_F(HomeVariable, PathUnderHome) {
    ::setenv("HOME", "/some/home", 1);
    EXPECT_EQ(config_path(), fs::path("/some/home/.orven/dmx_config.ini"));
}

TEST_F(HomeVariable, WithoutHomeTheUserDatabaseIsAsked) {
    ::unsetenv("HOME");
    const fs::path unset = config_path();
    ::setenv("HOME", "", 1);
    const fs::path empty = config_path();
    // An empty HOME must count as unset; joined as it stands, it would not give the user's folder.
    EXPECT_EQ(unset, empty);
    // A user id without an entry in the database has no home to find, so an empty path is accepted
    // and the remaining checks apply to a path that was found.
    if (!unset.empty()) {
        EXPECT_EQ(unset.filename(), "dmx_config.ini");
        EXPECT_EQ(unset.parent_path().filename(), ".orven");
        EXPECT_TRUE(unset.is_absolute());
    }
}

// ---- files shared with Python's configparser -------------------------------------------------

const char* const PEER_SCRIPT = R"PY(
import configparser, sys

COLORS = ['static_r', 'static_g', 'static_b', 'static_w', 'static_tw_level', 'static_tw_balance']
SWITCHES = ['auto_scan', 'auto_connect', 'auto_set', 'list_all']

def parser():
    return configparser.ConfigParser(interpolation=None)

def esc(v):
    return v.replace('\\', '\\\\').replace('\n', '\\n')

mode = sys.argv[1]
if mode == 'rewrite':
    cfg = parser()
    cfg.read(sys.argv[2], encoding='utf-8')
    values = sys.argv[4:]
    for section in ['STATIC_COLORS', 'SETTINGS']:
        if not cfg.has_section(section):
            cfg.add_section(section)
    for key, value in zip(COLORS + SWITCHES, values):
        cfg.set('STATIC_COLORS' if key in COLORS else 'SETTINGS', key, value)
    with open(sys.argv[3], 'w', encoding='utf-8') as f:
        cfg.write(f)
elif mode == 'dump':
    cfg = parser()
    cfg.read(sys.argv[2], encoding='utf-8')
    out = []
    if cfg.defaults():
        out.append('[DEFAULT]')
        out += [k + '=' + esc(v) for k, v in cfg.defaults().items()]
    for s in cfg.sections():
        out.append('[' + s + ']')
        out += [k + '=' + esc(v) for k, v in cfg._sections[s].items()]
    out += [k + ':' + str(cfg.getint('STATIC_COLORS', k, fallback=0)) for k in COLORS]
    out += [k + ':' + str(cfg.getboolean('SETTINGS', k, fallback=False)) for k in SWITCHES]
    print('\n'.join(out))
elif mode == 'odd':
    cfg = parser()
    cfg['DEFAULT'] = {'Shared_Key': 'from defaults', 'list_all': 'On'}
    cfg['Zeta'] = {'Mixed_Case': '  Value  With  Spaces  ', 'multi': 'line one\n  indented two\n\nline four',
                   'empty': '', 'signs': 'a = b : c', 'hash': 'x # not a comment', 'unicode': 'Gr\u00fc\u00dfe \u2713'}
    cfg['SETTINGS'] = {'AUTO_SCAN': 'YES', 'auto_connect': 'off', 'auto_set': '1'}
    cfg['settings'] = {'auto_scan': 'no'}
    cfg['STATIC_COLORS'] = {'static_r': '007', 'static_g': '+5', 'static_b': '1_0', 'static_w': '255',
                            'static_tw_level': ' 0 ', 'static_tw_balance': '128'}
    cfg['[odd] name'] = {'k': 'v'}
    with open(sys.argv[2], 'w', encoding='utf-8') as f:
        cfg.write(f)
)PY";

// Does the same as esc in the Python script, so a value of several lines stays on one line of the
// listing. Doubling the backslash keeps a real line break apart from a backslash followed by n in
// the value itself.
std::string escaped(const std::string& v) {
    std::string out;
    for (char c : v) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

// Changes ASCII letters alone, whatever the locale. configparser lists its keys already in lower
// case, so the tool's keys are brought to the same form before the listings are compared.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The same listing the peer script prints, from what this tool reads.
std::string tool_dump(const fs::path& file) {
    // The file is read in two ways: the parsed document supplies the raw entries as written, and
    // load_settings supplies the typed values with their defaults applied.
    const IniDocument doc = IniDocument::parse(read_bytes(file));
    const AppSettings s = load_settings(file).settings;
    std::string out;
    auto list = [&](const IniDocument::Section& section) {
        out += "[" + section.name + "]\n";
        for (const auto& e : section.entries) out += lower(e.key) + "=" + escaped(e.value) + "\n";
    };
    // The script prints the defaults first and leaves them out when empty, so [DEFAULT] is listed
    // here first wherever it stands in the file. The other sections follow in file order, even if
    // empty.
    for (const auto& section : doc.sections())
        if (section.name == "DEFAULT" && !section.entries.empty()) list(section);
    for (const auto& section : doc.sections())
        if (section.name != "DEFAULT") list(section);
    const std::vector<std::pair<const char*, int>> colors = {
        {"static_r", s.static_r}, {"static_g", s.static_g}, {"static_b", s.static_b},
        {"static_w", s.static_w}, {"static_tw_level", s.static_tw_level}, {"static_tw_balance", s.static_tw_balance}};
    // The colon marks a typed value, apart from the "=" of raw entries. The names and their order
    // must match COLORS and SWITCHES in the script, because the two listings are compared as plain
    // text.
    for (const auto& [k, v] : colors) out += std::string(k) + ":" + std::to_string(v) + "\n";
    const std::vector<std::pair<const char*, bool>> switches = {
        {"auto_scan", s.auto_scan}, {"auto_connect", s.auto_connect}, {"auto_set", s.auto_set}, {"list_all", s.list_all}};
    for (const auto& [k, v] : switches) out += std::string(k) + ":" + (v ? "True" : "False") + "\n";
    return out;
}

class Peer : public SettingsFile {
protected:
    void SetUp() override {
        // This override replaces the base version, which has to be called by hand and first: it
        // creates the home folder the script is written to.
        SettingsFile::SetUp();
        // The shell reports a failure both when python3 is missing and when the import fails. The
        // skip ends SetUp, and GoogleTest then does not run the test body.
        if (std::system("python3 -c 'import configparser' >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "python3 with configparser is not available";
        script = home / "peer.py";
        write_bytes(script, PEER_SCRIPT);
    }

    // Runs the peer script; its standard output, or a failure.
    std::string peer(const std::vector<std::string>& args) {
        // The command goes through the shell, so the arguments are put in single quotes to keep
        // blanks intact; none of them may contain a single quote.
        std::string command = "python3 '" + script.string() + "'";
        for (const auto& a : args) command += " '" + a + "'";
        // Standard error joins the output, so a Python traceback shows up in the failure message
        // below.
        command += " 2>&1";
        FILE* pipe = ::popen(command.c_str(), "r");
        // An ASSERT macro works just in functions returning void, so the failure is recorded here
        // and the return is written out below.
        EXPECT_NE(pipe, nullptr);
        if (!pipe) return {};
        std::string out;
        char buffer[4096];
        // Reads up to the end of the output before pclose, so the script can finish writing and
        // its exit status is its own.
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
        EXPECT_EQ(::pclose(pipe), 0) << command << "\n" << out;
        return out;
    }

    // The order is the one the script relies on when it zips its arguments with COLORS and
    // SWITCHES. Switches are spelled True and False as the tool writes them, because the script
    // stores the text unchanged.
    static std::vector<std::string> values(const AppSettings& s) {
        auto b = [](bool v) { return std::string(v ? "True" : "False"); };
        return {std::to_string(s.static_r), std::to_string(s.static_g), std::to_string(s.static_b),
                std::to_string(s.static_w), std::to_string(s.static_tw_level), std::to_string(s.static_tw_balance),
                b(s.auto_scan), b(s.auto_connect), b(s.auto_set), b(s.list_all)};
    }

    fs::path script;
};

TEST_F(Peer, RewritesAreByteForByteTheSame) {
    // Differs from the defaults and from what the cases hold, so the rewrite has to replace values
    // and not merely copy them.
    const AppSettings stored = make(1, 22, 133, 255, 0, 7, true, false, true, false);
    const fs::path peer_out = home / "peer.ini";
    for (const DialectCase& c : dialect_cases()) {
        if (!c.configparser_reads) continue;
        SCOPED_TRACE(c.name);
        // Leftovers of the previous case would otherwise serve as input for a case that has none,
        // or pass for the script's result.
        fs::remove(path);
        fs::remove(peer_out);
        if (c.input) write_bytes(path, *c.input);
        // For a case without a file, a name that does not exist is passed: configparser's read
        // skips missing files and starts empty.
        const fs::path input = c.input ? path : home / "missing.ini";
        std::vector<std::string> args = {"rewrite", input.string(), peer_out.string()};
        for (const auto& v : values(stored)) args.push_back(v);
        // Must run before the store, since both take the same file as input and the store
        // overwrites it.
        peer(args);

        ASSERT_EQ(store_settings(path, stored), "");
        EXPECT_EQ(read_bytes(path), read_bytes(peer_out));
    }
}

TEST_F(Peer, ReadsWhatTheToolWrites) {
    const std::vector<AppSettings> cases = {
        DEFAULTS,
        make(255, 255, 255, 255, 255, 255, true, true, true, true),
        make(1, 0, 200, 17, 128, 64, false, true, false, true),
    };
    for (const AppSettings& s : cases) {
        SCOPED_TRACE(describe(s));
        // Written anew for each set of values, so the store always starts from the same mixed-case
        // key and the same continued value.
        write_bytes(path, "[Kept]\nnote = from\n   the user\n\n[SETTINGS]\nAuto_Scan = on\n");
        ASSERT_EQ(store_settings(path, s), "");
        const std::string dump = peer({"dump", path.string()});
        // Compares every section, entry and typed value as seen by both readers; the checks below
        // also pin the text itself, so a mistake shared by the two listings would still show.
        EXPECT_EQ(dump, tool_dump(path));
        const std::vector<std::string> v = values(s);
        const std::string expected_tail = "static_r:" + v[0] + "\nstatic_g:" + v[1] + "\nstatic_b:" + v[2] +
                                          "\nstatic_w:" + v[3] + "\nstatic_tw_level:" + v[4] +
                                          "\nstatic_tw_balance:" + v[5] + "\nauto_scan:" + v[6] +
                                          "\nauto_connect:" + v[7] + "\nauto_set:" + v[8] + "\nlist_all:" + v[9] + "\n";
        EXPECT_TRUE(dump.ends_with(expected_tail)) << dump;
        // The continuation's indent is dropped on reading, so the value is "from", a line break
        // and "the user". [SETTINGS] was in the file before the store and so stays ahead of the
        // added colours.
        EXPECT_TRUE(dump.starts_with("[Kept]\nnote=from\\nthe user\n[SETTINGS]\nauto_scan=")) << dump;
    }
}

TEST_F(Peer, ToolReadsWhatThePeerWrites) {
    // Python's open does not create folders, so .orven has to exist before the script writes into
    // it.
    fs::create_directories(path.parent_path());
    peer({"odd", path.string()});
    const LoadResult loaded = load_settings(path);
    EXPECT_EQ(loaded.notice, "");
    // The spellings come out as numbers: 007 is 7, +5 is 5, 1_0 is 10 and a blank-padded 0 is 0.
    // list_all is on through [DEFAULT] alone, and auto_scan follows YES in [SETTINGS], not the no
    // in the lower-case [settings].
    EXPECT_EQ(loaded.settings, make(7, 5, 10, 255, 0, 128, true, false, true, true)) << describe(loaded.settings);
    EXPECT_EQ(tool_dump(path), peer({"dump", path.string()}));

    // And the tool's rewrite of it is the peer's rewrite.
    const AppSettings stored = make(9, 8, 7, 6, 5, 4, false, true, false, true);
    const fs::path peer_out = home / "peer.ini";
    std::vector<std::string> args = {"rewrite", path.string(), peer_out.string()};
    for (const auto& v : values(stored)) args.push_back(v);
    // The script's rewrite again comes before the store, while the file still holds the odd input.
    peer(args);
    ASSERT_EQ(store_settings(path, stored), "");
    EXPECT_EQ(read_bytes(path), read_bytes(peer_out));
}

}  // namespace
