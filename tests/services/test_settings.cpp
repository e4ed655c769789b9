// The settings file: its dialect, what happens to damaged files, safe writing, and files shared
// with Python's configparser.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../support/test_platform.h"
#include "base/text.h"
#include "services/settings.h"
#include "settings_checks.h"

using namespace orven;
using test_support::refused;
using test_support::stored;

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

// What a first start writes.
const std::string NEW_FILE =
    "[STATIC_COLORS]\nstatic_r = 0\nstatic_g = 0\nstatic_b = 0\nstatic_w = 0\nstatic_tw_level = 0\n"
    "static_tw_balance = 0\n\n[SETTINGS]\nauto_scan = False\nauto_connect = False\nauto_set = False\n"
    "list_all = False\nlast_port = \nfirmware_file = \nlanguage = system\n\n";

// The colours section at zero, the same text NEW_FILE starts with. Rows whose input has no
// [STATIC_COLORS] end with it, because a store appends an absent section after those already in
// the file. The closing empty line belongs to the expected bytes: one follows the last entry of a
// section.
const std::string COLORS_ZERO =
    "[STATIC_COLORS]\nstatic_r = 0\nstatic_g = 0\nstatic_b = 0\nstatic_w = 0\nstatic_tw_level = 0\n"
    "static_tw_balance = 0\n\n";

// Arguments are positional: six numbers in the order the file lists the colours, then the four
// switches. The three text settings keep the defaults of AppSettings, so a row that expects a
// port, firmware file or language wraps the result in a with_ helper. For example, make(0, 12, 0,
// 0, 0, 0, ...) expects static_g = 12.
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

// Takes the settings by value and returns the changed copy, so DEFAULTS can be passed in unchanged
// and the helpers nest, as in with_firmware(with_port(make(...), port), file).
AppSettings with_port(AppSettings s, std::string port) {
    s.last_port = std::move(port);
    return s;
}

AppSettings with_firmware(AppSettings s, std::string file) {
    s.firmware_file = std::move(file);
    return s;
}

AppSettings with_language(AppSettings s, std::string language) {
    s.language = std::move(language);
    return s;
}

// Goes through the PrintTo overload in settings_checks.h, so failure messages and traces show
// named values.
std::string describe(const AppSettings& s) { return ::testing::PrintToString(s); }

// Binary mode matters: the tests compare line ends byte for byte, and text mode on Windows would
// turn "\r\n" into "\n". A file that cannot be opened reads as an empty string, so a comparison
// with expected non-empty content fails instead of throwing.
std::string read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Makes the parent folders first, since SetUp leaves .orven unmade, and replaces whatever the file
// held. The stream is closed on return, so the bytes are there for the load or store that follows.
void write_bytes(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << bytes;
}

// A (short) path as messages show it: printable, so Windows' backslashes doubled.
std::string as_shown(const fs::path& p) { return printable(p.string()); }

// Returns a set because directory order is unspecified. Comparing the whole set catches leftovers:
// a forgotten temporary file or an unexpected backup appears as an extra name. A link is listed
// under its own name, not its target's.
std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// A fresh folder standing in for the home directory; the real ~/.orven is never touched.
class SettingsFile : public ::testing::Test {
protected:
    // Only the temporary home is made. Neither .orven nor the settings file exists yet, which is
    // the state a first start meets; tests that need them write the file or make the folder
    // themselves.
    void SetUp() override {
        home = test_support::make_temp_folder("orven-settings-");
        path = home / ".orven" / "dmx_config.ini";
    }
    // Permissions come back before the removal, because some tests leave .orven without write
    // permission and its entries could not be deleted then. The error_code overloads keep a failed
    // permission change or removal from throwing out of the cleanup.
    void TearDown() override {
        std::error_code ec;
        fs::permissions(home, fs::perms::owner_all, fs::perm_options::add, ec);
        if (fs::exists(home / ".orven"))
            fs::permissions(home / ".orven", fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(home, ec);
    }

    // Root of the test's temporary tree. Link targets, the peer script and its output are put
    // beside .orven here, so checks on the settings folder's content do not see them.
    fs::path home;
    fs::path path;
};

// ---- the dialect: a file as found, what is read from it, and the file after the rewrite --------

struct DialectCase {
    // Also becomes the last part of the test's name, so within one table it must be unique and
    // made of letters, digits and underscores, as GoogleTest requires.
    const char* name;
    std::optional<std::string> input;  // nothing: no file and no folder yet
    // What the load must give, and also what the test then stores. The rewrite therefore shows
    // values in the tool's own spelling: "yes" is read as true and written as "True".
    AppSettings read;
    // Compared byte for byte. Keys found in the file keep their order and turn lower case, absent
    // ones follow in the order of NEW_FILE, and comments are gone. Input with static_r and then
    // static_tw_level keeps these two first and gets static_g, static_b, static_w and
    // static_tw_balance after them.
    std::string rewritten;
    // Rows marked false are left out of the byte comparison with Python: the two that are not
    // UTF-8 and the one that starts with a byte order mark.
    bool configparser_reads = true;  // configparser reads the input as it stands
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DialectCase. Without it, the parameter would be shown as a dump of the object's bytes.
void PrintTo(const DialectCase& c, std::ostream* os) { *os << c.name; }

// The expected result wherever nothing valid was read. Storing it into a path with no file yields
// NEW_FILE, so its language is "system" and its port and firmware file are empty.
const AppSettings DEFAULTS{};

// One table for two users: the Dialect suite and the Peer comparison with configparser, so a new
// row is checked by both unless configparser_reads is false. In defaults_section, auto_scan from
// [DEFAULT] reaches [SETTINGS] and reads as true, while static_g = 3 has no [STATIC_COLORS]
// section to reach and stays 0.
const std::vector<DialectCase>& dialect_cases() {
    // Built on the first call and then shared. Rows with zero bytes need the s suffix on their
    // literals: without it the conversion to std::string would stop at the first \0 and the row
    // would test a shorter file.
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
         "list_all = False\nlast_port = \nfirmware_file = \nlanguage = system\n\n"},
        {"missing_keys_and_section_appended", "[SETTINGS]\nauto_scan = yes\n",
         make(0, 0, 0, 0, 0, 0, true, false, false, false),
         "[SETTINGS]\nauto_scan = True\nauto_connect = False\nauto_set = False\nlist_all = False\nlast_port = \nfirmware_file = \nlanguage = system\n\n" + COLORS_ZERO},
        {"colon_separators", "[STATIC_COLORS]\nstatic_r:12\nstatic_g :  34\n[SETTINGS]\nauto_set: on\n",
         make(12, 34, 0, 0, 0, 0, false, false, true, false),
         "[STATIC_COLORS]\nstatic_r = 12\nstatic_g = 34\nstatic_b = 0\nstatic_w = 0\nstatic_tw_level = 0\n"
         "static_tw_balance = 0\n\n[SETTINGS]\nauto_set = True\nauto_scan = False\nauto_connect = False\n"
         "list_all = False\nlast_port = \nfirmware_file = \nlanguage = system\n\n"},
        {"odd_case_keys",
         "[STATIC_COLORS]\nStatic_R = 7\nSTATIC_TW_LEVEL = 9\n[SETTINGS]\nAuto_Connect = TRUE\nLIST_ALL = On\n",
         make(7, 0, 0, 0, 9, 0, false, true, false, true),
         "[STATIC_COLORS]\nstatic_r = 7\nstatic_tw_level = 9\nstatic_g = 0\nstatic_b = 0\nstatic_w = 0\n"
         "static_tw_balance = 0\n\n[SETTINGS]\nauto_connect = True\nlist_all = True\nauto_scan = False\n"
         "auto_set = False\nlast_port = \nfirmware_file = \nlanguage = system\n\n"},
        {"comments_dropped",
         "# my settings\n[SETTINGS]\n  ; an indented comment\nauto_scan = on\n    # inside a value's indent\n"
         "auto_set = 1\n\n\n# the end\n",
         make(0, 0, 0, 0, 0, 0, true, false, true, false),
         "[SETTINGS]\nauto_scan = True\nauto_set = True\nauto_connect = False\nlist_all = False\nlast_port = \nfirmware_file = \nlanguage = system\n\n" + COLORS_ZERO},
        {"extra_section_and_keys_kept_in_place",
         "[STATIC_COLORS]\nstatic_r = 1\nmy_note = keep me\n\n[Extra]\nFoo = Bar\nurl = http://x\na:b = c\n\n"
         "[SETTINGS]\nauto_scan = 1\n",
         make(1, 0, 0, 0, 0, 0, true, false, false, false),
         "[STATIC_COLORS]\nstatic_r = 1\nmy_note = keep me\nstatic_g = 0\nstatic_b = 0\nstatic_w = 0\n"
         "static_tw_level = 0\nstatic_tw_balance = 0\n\n[Extra]\nfoo = Bar\nurl = http://x\na = b = c\n\n"
         "[SETTINGS]\nauto_scan = True\nauto_connect = False\nauto_set = False\nlist_all = False\nlast_port = \nfirmware_file = \nlanguage = system\n\n"},
        {"section_names_match_case", "[settings]\nauto_scan = yes\n", DEFAULTS,
         "[settings]\nauto_scan = yes\n\n" + NEW_FILE},
        {"blanks_tabs_and_line_ends",
         "[STATIC_COLORS]\r\n\tstatic_b\t=\t200  \r\nstatic_w =   5\r[SETTINGS]\r\nlist_all\t:\tYes\r\n",
         make(0, 0, 200, 5, 0, 0, false, false, false, true),
         "[STATIC_COLORS]\nstatic_b = 200\nstatic_w = 5\nstatic_r = 0\nstatic_g = 0\nstatic_tw_level = 0\n"
         "static_tw_balance = 0\n\n[SETTINGS]\nlist_all = True\nauto_scan = False\nauto_connect = False\n"
         "auto_set = False\nlast_port = \nfirmware_file = \nlanguage = system\n\n"},
        {"value_continued_on_indented_lines",
         "[Notes]\ntext = first\n  second\n\n  fourth\n\n[SETTINGS]\nlist_all = no\n", DEFAULTS,
         "[Notes]\ntext = first\n\tsecond\n\t\n\tfourth\n\n[SETTINGS]\nlist_all = False\nauto_scan = False\n"
         "auto_connect = False\nauto_set = False\nlast_port = \nfirmware_file = \nlanguage = system\n\n" + COLORS_ZERO},
        {"defaults_section",
         "[DEFAULT]\nauto_scan = on\nstatic_g = 3\n\n[SETTINGS]\nauto_set = yes\n",
         make(0, 0, 0, 0, 0, 0, true, false, true, false),
         "[DEFAULT]\nauto_scan = on\nstatic_g = 3\n\n[SETTINGS]\nauto_set = True\nauto_scan = True\n"
         "auto_connect = False\nlist_all = False\nlast_port = \nfirmware_file = \nlanguage = system\n\n" + COLORS_ZERO},
        {"text_after_section_bracket", "[SETTINGS] trailing words\nauto_scan = on\n",
         make(0, 0, 0, 0, 0, 0, true, false, false, false),
         "[SETTINGS]\nauto_scan = True\nauto_connect = False\nauto_set = False\nlist_all = False\nlast_port = \nfirmware_file = \nlanguage = system\n\n" + COLORS_ZERO},
        {"empty_file", "", DEFAULTS, NEW_FILE},
        {"last_port_kept", "[SETTINGS]\nlast_port = /dev/ttyUSB0\nauto_scan = on\n",
         with_port(make(0, 0, 0, 0, 0, 0, true, false, false, false), "/dev/ttyUSB0"),
         "[SETTINGS]\nlast_port = /dev/ttyUSB0\nauto_scan = True\nauto_connect = False\nauto_set = False\n"
         "list_all = False\nfirmware_file = \nlanguage = system\n\n" + COLORS_ZERO},
        {"last_port_from_defaults",
         "[DEFAULT]\nlast_port = /dev/serial/by-id/usb-ORVEN_Config_Cable-if00\n\n[SETTINGS]\nauto_set = no\n",
         with_port(DEFAULTS, "/dev/serial/by-id/usb-ORVEN_Config_Cable-if00"),
         "[DEFAULT]\nlast_port = /dev/serial/by-id/usb-ORVEN_Config_Cable-if00\n\n[SETTINGS]\nauto_set = False\n"
         "auto_scan = False\nauto_connect = False\nlist_all = False\n"
         "last_port = /dev/serial/by-id/usb-ORVEN_Config_Cable-if00\nfirmware_file = \nlanguage = system\n\n" + COLORS_ZERO},
        {"language_kept", "[SETTINGS]\nlanguage = de\nauto_set = on\n",
         with_language(make(0, 0, 0, 0, 0, 0, false, false, true, false), "de"),
         "[SETTINGS]\nlanguage = de\nauto_set = True\nauto_scan = False\nauto_connect = False\nlist_all = False\n"
         "last_port = \nfirmware_file = \n\n" + COLORS_ZERO},
        {"language_with_region_and_blanks", "[SETTINGS]\nLanguage :  pt_BR  \n",
         with_language(DEFAULTS, "pt_BR"),
         "[SETTINGS]\nlanguage = pt_BR\nauto_scan = False\nauto_connect = False\nauto_set = False\nlist_all = False\n"
         "last_port = \nfirmware_file = \n\n" + COLORS_ZERO},
        {"firmware_file_kept", "[SETTINGS]\nfirmware_file = /home/tech/Tube Firmware/fw 2.1.bin\n",
         with_firmware(DEFAULTS, "/home/tech/Tube Firmware/fw 2.1.bin"),
         "[SETTINGS]\nfirmware_file = /home/tech/Tube Firmware/fw 2.1.bin\nauto_scan = False\nauto_connect = False\n"
         "auto_set = False\nlist_all = False\nlast_port = \nlanguage = system\n\n" + COLORS_ZERO},
        // Bytes the tool does not read are the user's: a zero byte reads as configparser reads it
        // (one more character), in a comment it goes with the comment, elsewhere it stays.
        {"zero_bytes_where_the_tool_does_not_read",
         "# a \0 in a comment\n[Mine]\nnote = a\0b\nk\0ey = v\n\n[Odd\0Name]\nx = 1\n[SETTINGS]\nauto_set = on\n"s,
         make(0, 0, 0, 0, 0, 0, false, false, true, false),
         "[Mine]\nnote = a\0b\nk\0ey = v\n\n[Odd\0Name]\nx = 1\n\n[SETTINGS]\nauto_set = True\nauto_scan = False\n"
         "auto_connect = False\nlist_all = False\nlast_port = \nfirmware_file = \nlanguage = system\n\n"s + COLORS_ZERO},
        // Not UTF-8 (configparser refuses such a file whole): a comment is dropped anyway, and
        // sections and keys the tool does not read are written back byte for byte.
        {"latin1_comment", "# Einstellungen f\xFCr die B\xFChne\n[STATIC_COLORS]\nstatic_r = 5\n[SETTINGS]\nauto_scan = on\n",
         make(5, 0, 0, 0, 0, 0, true, false, false, false),
         "[STATIC_COLORS]\nstatic_r = 5\nstatic_g = 0\nstatic_b = 0\nstatic_w = 0\nstatic_tw_level = 0\n"
         "static_tw_balance = 0\n\n[SETTINGS]\nauto_scan = True\nauto_connect = False\nauto_set = False\n"
         "list_all = False\nlast_port = \nfirmware_file = \nlanguage = system\n\n",
         false},
        {"not_utf8_where_the_tool_does_not_read",
         "[Caf\xE9]\nna\xEFve = \xFF\xFE\n\n[SETTINGS]\nnote = caf\xE9\nlist_all = 1\n\xE9t\xE9 = oui\n",
         make(0, 0, 0, 0, 0, 0, false, false, false, true),
         "[Caf\xE9]\nna\xEFve = \xFF\xFE\n\n[SETTINGS]\nnote = caf\xE9\nlist_all = True\n\xE9t\xE9 = oui\n"
         "auto_scan = False\nauto_connect = False\nauto_set = False\nlast_port = \nfirmware_file = \nlanguage = system\n\n" + COLORS_ZERO,
         false},
        {"byte_order_mark_skipped", "\xEF\xBB\xBF[SETTINGS]\nauto_connect = 1\n",
         make(0, 0, 0, 0, 0, 0, false, true, false, false),
         "[SETTINGS]\nauto_connect = True\nauto_scan = False\nauto_set = False\nlist_all = False\nlast_port = \nfirmware_file = \nlanguage = system\n\n" + COLORS_ZERO,
         false},
    };
    // Hands out a reference to the static table, so callers loop over it without copying.
    return cases;
}

// The fixture comes from SettingsFile and the row from WithParamInterface. GoogleTest makes a new
// fixture object for each row, so each starts in an empty home of its own.
class Dialect : public SettingsFile, public ::testing::WithParamInterface<DialectCase> {};

// Runs a row through load, store, load and store. The first pass checks the reading and the
// rewrite; the second checks that the rewrite is stable, meaning that it reads as the same
// settings and a further store leaves its bytes as they are.
TEST_P(Dialect, ReadAndRewrite) {
    const DialectCase& c = GetParam();
    // A row without input leaves even the folder unmade, so the store has to create it. An empty
    // string is different: it writes a file of no bytes, which must count as existing.
    if (c.input) write_bytes(path, *c.input);

    const LoadResult loaded = load_settings(path);
    EXPECT_EQ(loaded.settings, c.read) << describe(loaded.settings);
    EXPECT_EQ(loaded.file_existed, c.input.has_value());
    // An empty notice means the file was found sound. Rows with odd spelling, zero bytes or
    // Latin-1 text outside the values the tool reads have to pass this too.
    EXPECT_EQ(loaded.notice, "");

    // Fatal on failure, because the checks below read the file this store is meant to leave.
    ASSERT_TRUE(stored(path, loaded.settings));
    EXPECT_EQ(read_bytes(path), c.rewritten);
    EXPECT_EQ(names_in(path.parent_path()), std::set<std::string>{"dmx_config.ini"})
        << "no backup for a sound file, no temporary file left behind";

    // The rewritten file reads the same and is rewritten unchanged.
    EXPECT_EQ(load_settings(path).settings, c.read);
    // Stores the expected settings rather than the loaded ones, so the stability check does not
    // depend on what the load returned.
    ASSERT_TRUE(stored(path, c.read));
    EXPECT_EQ(read_bytes(path), c.rewritten);
}

// The last argument names each test after its row, which gives names such as
// Files/Dialect.ReadAndRewrite/empty_file that a filter can select. The prefix Files can be shared
// with the other suites because the suite names differ.
INSTANTIATE_TEST_SUITE_P(Files, Dialect, ::testing::ValuesIn(dialect_cases()),
                         [](const auto& row) { return std::string(row.param.name); });

// Stores without loading first, so the store itself has to read the file to keep [Extra] and the
// order of sections. The value 255 exercises the top of the byte range.
TEST_F(SettingsFile, StoringChangesValuesInPlace) {
    write_bytes(path, "[Extra]\nkeep = me\n\n" + NEW_FILE);
    ASSERT_TRUE(stored(path, make(1, 2, 3, 4, 5, 255, true, false, true, false)));
    EXPECT_EQ(read_bytes(path),
              "[Extra]\nkeep = me\n\n[STATIC_COLORS]\nstatic_r = 1\nstatic_g = 2\nstatic_b = 3\nstatic_w = 4\n"
              "static_tw_level = 5\nstatic_tw_balance = 255\n\n[SETTINGS]\nauto_scan = True\nauto_connect = False\n"
              "auto_set = True\nlist_all = False\nlast_port = \nfirmware_file = \nlanguage = system\n\n");
    EXPECT_EQ(load_settings(path).settings, make(1, 2, 3, 4, 5, 255, true, false, true, false));
}

// ---- damaged files: the tool carries on, and nothing the user had is lost ---------------------

struct DamagedCase {
    const char* name;
    // The file's bytes before the load, and exactly what the backup must hold afterwards. There is
    // no optional here, since a damaged file has to exist.
    std::string input;
    // Damage costs only the values it touches. With static_r = 256 and static_g = 12, the first
    // falls back to 0 and the second is still read as 12.
    AppSettings read;
    // The repaired file. A stray line, a repeated key or a value that is not valid does not come
    // back here; it survives in the backup.
    std::string rewritten;
};

// Each row has to be reported by the load, unlike the dialect rows. In
// indented_entry_joins_the_one_above, the indented "auto_set = yes" continues the value of
// auto_scan, which is then no boolean, so both switches end up false. In
// duplicate_key_first_one_used, AUTO_SCAN counts as the same key as auto_scan and the earlier "on"
// wins.
const std::vector<DamagedCase>& damaged_cases() {
    // Where the odd bytes stand decides whether a file is damaged: a zero byte or a Latin-1 letter
    // in a value the tool reads puts a row here, while the same bytes in the user's own entries
    // are sound. Likewise an empty static_w is no number, but an empty last_port is an ordinary
    // value.
    static const std::vector<DamagedCase> cases = {
        {"line_outside_any_section", "stray = 1\n[SETTINGS]\nauto_scan = on\n",
         make(0, 0, 0, 0, 0, 0, true, false, false, false),
         "[SETTINGS]\nauto_scan = True\nauto_connect = False\nauto_set = False\nlist_all = False\nlast_port = \nfirmware_file = \nlanguage = system\n\n" + COLORS_ZERO},
        {"duplicate_key_first_one_used", "[SETTINGS]\nauto_scan = on\nAUTO_SCAN = off\n",
         make(0, 0, 0, 0, 0, 0, true, false, false, false),
         "[SETTINGS]\nauto_scan = True\nauto_connect = False\nauto_set = False\nlist_all = False\nlast_port = \nfirmware_file = \nlanguage = system\n\n" + COLORS_ZERO},
        {"duplicate_section_merged", "[SETTINGS]\nauto_scan = on\n[SETTINGS]\nauto_set = on\n",
         make(0, 0, 0, 0, 0, 0, true, false, true, false),
         "[SETTINGS]\nauto_scan = True\nauto_set = True\nauto_connect = False\nlist_all = False\nlast_port = \nfirmware_file = \nlanguage = system\n\n" + COLORS_ZERO},
        {"number_out_of_range", "[STATIC_COLORS]\nstatic_r = 256\nstatic_g = 12\n",
         make(0, 12, 0, 0, 0, 0, false, false, false, false),
         "[STATIC_COLORS]\nstatic_r = 0\nstatic_g = 12\nstatic_b = 0\nstatic_w = 0\nstatic_tw_level = 0\n"
         "static_tw_balance = 0\n\n[SETTINGS]\nauto_scan = False\nauto_connect = False\nauto_set = False\n"
         "list_all = False\nlast_port = \nfirmware_file = \nlanguage = system\n\n"},
        {"not_numbers", "[STATIC_COLORS]\nstatic_r = abc\nstatic_b = -1\nstatic_w =\nstatic_tw_balance = 9\n",
         make(0, 0, 0, 0, 0, 9, false, false, false, false),
         "[STATIC_COLORS]\nstatic_r = 0\nstatic_b = 0\nstatic_w = 0\nstatic_tw_balance = 9\nstatic_g = 0\n"
         "static_tw_level = 0\n\n[SETTINGS]\nauto_scan = False\nauto_connect = False\nauto_set = False\n"
         "list_all = False\nlast_port = \nfirmware_file = \nlanguage = system\n\n"},
        {"not_a_boolean", "[SETTINGS]\nauto_scan = maybe\nlist_all = on\n",
         make(0, 0, 0, 0, 0, 0, false, false, false, true),
         "[SETTINGS]\nauto_scan = False\nlist_all = True\nauto_connect = False\nauto_set = False\nlast_port = \nfirmware_file = \nlanguage = system\n\n" + COLORS_ZERO},
        {"indented_entry_joins_the_one_above", "[SETTINGS]\nauto_scan = yes\n  auto_set = yes\n", DEFAULTS,
         "[SETTINGS]\nauto_scan = False\nauto_connect = False\nauto_set = False\nlist_all = False\nlast_port = \nfirmware_file = \nlanguage = system\n\n" + COLORS_ZERO},
        {"line_without_separator", "[SETTINGS]\nauto_scan = on\njust some words\n",
         make(0, 0, 0, 0, 0, 0, true, false, false, false),
         "[SETTINGS]\nauto_scan = True\nauto_connect = False\nauto_set = False\nlist_all = False\nlast_port = \nfirmware_file = \nlanguage = system\n\n" + COLORS_ZERO},
        {"entry_without_key", "[SETTINGS]\n= on\nauto_set = on\n", make(0, 0, 0, 0, 0, 0, false, false, true, false),
         "[SETTINGS]\nauto_set = True\nauto_scan = False\nauto_connect = False\nlist_all = False\nlast_port = \nfirmware_file = \nlanguage = system\n\n" + COLORS_ZERO},
        {"zero_byte_line", "[SETTINGS]\nauto_scan = on\n\0\n"s, make(0, 0, 0, 0, 0, 0, true, false, false, false),
         "[SETTINGS]\nauto_scan = True\nauto_connect = False\nauto_set = False\nlist_all = False\nlast_port = \nfirmware_file = \nlanguage = system\n\n" +
             COLORS_ZERO},
        {"zero_byte_in_a_value_read", "[STATIC_COLORS]\nstatic_r = 1\0\nstatic_g = 2\n"s,
         make(0, 2, 0, 0, 0, 0, false, false, false, false),
         "[STATIC_COLORS]\nstatic_r = 0\nstatic_g = 2\nstatic_b = 0\nstatic_w = 0\nstatic_tw_level = 0\n"
         "static_tw_balance = 0\n\n[SETTINGS]\nauto_scan = False\nauto_connect = False\nauto_set = False\n"
         "list_all = False\nlast_port = \nfirmware_file = \nlanguage = system\n\n"},
        {"not_utf8_in_a_value_read", "[SETTINGS]\nauto_scan = on\xE9\nlist_all = on\n",
         make(0, 0, 0, 0, 0, 0, false, false, false, true),
         "[SETTINGS]\nauto_scan = False\nlist_all = True\nauto_connect = False\nauto_set = False\nlast_port = \nfirmware_file = \nlanguage = system\n\n" +
             COLORS_ZERO},
        {"last_port_not_utf8", "[SETTINGS]\nlast_port = /dev/tty\xE9\nauto_set = on\n",
         make(0, 0, 0, 0, 0, 0, false, false, true, false),
         "[SETTINGS]\nlast_port = \nauto_set = True\nauto_scan = False\nauto_connect = False\nlist_all = False\n"
         "firmware_file = \nlanguage = system\n\n" +
             COLORS_ZERO},
        {"last_port_over_two_lines", "[SETTINGS]\nlast_port = /dev/ttyUSB0\n  /dev/ttyUSB1\n", DEFAULTS,
         "[SETTINGS]\nlast_port = \nauto_scan = False\nauto_connect = False\nauto_set = False\nlist_all = False\n"
         "firmware_file = \nlanguage = system\n\n" +
             COLORS_ZERO},
        {"firmware_file_with_a_terminal_escape", "[SETTINGS]\nfirmware_file = /tmp/\x1B[2Jfw.bin\nauto_set = on\n",
         make(0, 0, 0, 0, 0, 0, false, false, true, false),
         "[SETTINGS]\nfirmware_file = \nauto_set = True\nauto_scan = False\nauto_connect = False\nlist_all = False\n"
         "last_port = \nlanguage = system\n\n" + COLORS_ZERO},
        // The language names a catalog's folder: a path or a word is no language.
        {"language_not_a_code", "[SETTINGS]\nlanguage = ../../../tmp/x\n", DEFAULTS,
         "[SETTINGS]\nlanguage = system\nauto_scan = False\nauto_connect = False\nauto_set = False\nlist_all = False\n"
         "last_port = \nfirmware_file = \n\n" + COLORS_ZERO},
        {"language_by_its_name", "[SETTINGS]\nlanguage = Deutsch\n", DEFAULTS,
         "[SETTINGS]\nlanguage = system\nauto_scan = False\nauto_connect = False\nauto_set = False\nlist_all = False\n"
         "last_port = \nfirmware_file = \n\n" + COLORS_ZERO},
        {"last_port_with_a_terminal_escape", "[SETTINGS]\nlast_port = \x1B]0;x\x07\n", DEFAULTS,
         "[SETTINGS]\nlast_port = \nauto_scan = False\nauto_connect = False\nauto_set = False\nlist_all = False\n"
         "firmware_file = \nlanguage = system\n\n" +
             COLORS_ZERO},
    };
    return cases;
}

// Shows the row's name in place of a byte dump of the object, as for DialectCase.
void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.name; }

class Damaged : public SettingsFile, public ::testing::WithParamInterface<DamagedCase> {};

// Follows a damaged file through its whole course: the load backs it up and reports it, the store
// repairs it, and the next load has nothing to tell. The backup is compared before and after the
// store, so a store that overwrote it with repaired content would fail.
TEST_P(Damaged, KeptAsBackupAndReported) {
    const DamagedCase& c = GetParam();
    write_bytes(path, c.input);

    const LoadResult loaded = load_settings(path);
    EXPECT_TRUE(loaded.file_existed);
    EXPECT_EQ(loaded.settings, c.read) << describe(loaded.settings);
    // The suffix is added to the whole name, giving dmx_config.ini.bak. Replacing the extension
    // would give dmx_config.bak, which is not the name expected.
    const fs::path backup = path.string() + ".bak";
    EXPECT_EQ(loaded.backup, backup);
    // Checked before anything is stored: the load alone must already have preserved the bytes.
    EXPECT_EQ(read_bytes(backup), c.input);
    // The notice shows paths in printable form, so the search text goes through as_shown. On
    // Windows a plain path would not match, because its backslashes are doubled in the message.
    EXPECT_NE(loaded.notice.find(as_shown(backup)), std::string::npos) << loaded.notice;
    EXPECT_NE(loaded.notice.find("default"), std::string::npos) << loaded.notice;

    ASSERT_TRUE(stored(path, loaded.settings));
    EXPECT_EQ(read_bytes(path), c.rewritten);
    EXPECT_EQ(read_bytes(backup), c.input);
    // Exactly two names: a second backup such as dmx_config.ini.bak.1 or a temporary file would
    // make the sets differ.
    EXPECT_EQ(names_in(path.parent_path()), (std::set<std::string>{"dmx_config.ini", "dmx_config.ini.bak"}))
        << "the store reuses the backup the load made";

    // Told once: the next start finds a sound file.
    const LoadResult again = load_settings(path);
    EXPECT_EQ(again.notice, "");
    EXPECT_EQ(again.settings, c.read);
}

INSTANTIATE_TEST_SUITE_P(Files, Damaged, ::testing::ValuesIn(damaged_cases()),
                         [](const auto& row) { return std::string(row.param.name); });

// The window reads its language before it is built, and that read leaves the file alone: the
// full load that follows makes the backup and tells what is wrong, once.
TEST_F(SettingsFile, LanguageReadAloneLeavesTheFileAsItIs) {
    // A row without a file stands for a first start. That case must give "system" and must not
    // create anything.
    struct Row {
        const char* name;
        std::optional<std::string> file;
        std::string language;
    };
    // The row damaged elsewhere has a stray line and an invalid auto_scan, which a full load would
    // back up and report. Here its language still reads as "es" and the file stays alone in its
    // folder. A value that is no code falls back to "system" without being corrected in the file.
    const Row rows[] = {
        {"no file", std::nullopt, "system"},
        {"no key", "[SETTINGS]\nauto_scan = on\n", "system"},
        {"chosen", "[SETTINGS]\nlanguage = fr\n", "fr"},
        {"damaged elsewhere", "stray line\n[SETTINGS]\nlanguage = es\nauto_scan = maybe\n", "es"},
        {"not a code", "[SETTINGS]\nlanguage = de/../../x\n", "system"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Clears the whole folder so that neither the previous row's file nor a backup of it can
        // affect the checks on names and existence.
        fs::remove_all(path.parent_path());
        if (row.file) write_bytes(path, *row.file);
        EXPECT_EQ(read_language_setting(path), row.language);
        // A read that created the file would fail the first row, where none was written.
        EXPECT_EQ(fs::exists(path), row.file.has_value());
        if (row.file) {
            EXPECT_EQ(read_bytes(path), *row.file);
            EXPECT_EQ(names_in(path.parent_path()), std::set<std::string>{"dmx_config.ini"}) << "no backup made";
        }
    }
    // An empty path, as when no home is known, gives the default rather than an error.
    EXPECT_EQ(read_language_setting({}), "system");
}

// The accepted codes are "system", two or three lower-case letters, or such letters with an
// underscore and two capitals. The refused ones each break one part of that form: letter case,
// length, the separator or extra characters.
TEST(LanguageSetting, CodesAndSystem) {
    for (const char* good : {"system", "en", "de", "fr", "es", "pt_BR", "ast"}) EXPECT_TRUE(is_language_setting(good)) << good;
    // The trailing blank in "de " is refused here although the settings file may have blanks
    // around the value: those are stripped while the file is parsed, before the code is judged.
    for (const char* bad : {"", "System", "DE", "d", "deutsch", "de_de", "de-DE", "de_DEU", "../de", "de ", "zh_Hans"})
        EXPECT_FALSE(is_language_setting(bad)) << bad;
}

TEST_F(SettingsFile, ProblemsNamedInTheNotice) {
    write_bytes(path, "stray\n[STATIC_COLORS]\nstatic_r = 300\n[SETTINGS]\nauto_scan = maybe\nauto_scan = on\n");
    const std::string notice = load_settings(path).notice;
    for (const char* part : {"line 1", "static_r", "300", "auto_scan", "maybe", "line 6"})
        EXPECT_NE(notice.find(part), std::string::npos) << part << " in: " << notice;
}

// With .bak already taken, the new backup goes to .bak.1 and the notice names that file. Both are
// read back: the older one must be unchanged and the new one must hold the damaged input.
TEST_F(SettingsFile, EarlierBackupNeverOverwritten) {
    const fs::path bak = path.string() + ".bak";
    const fs::path bak1 = path.string() + ".bak.1";
    write_bytes(bak, "an older backup\n");
    write_bytes(path, "[SETTINGS]\nauto_scan = maybe\n");

    const LoadResult loaded = load_settings(path);
    EXPECT_EQ(loaded.backup, bak1);
    EXPECT_EQ(read_bytes(bak), "an older backup\n");
    EXPECT_EQ(read_bytes(bak1), "[SETTINGS]\nauto_scan = maybe\n");
    EXPECT_NE(loaded.notice.find(as_shown(bak1)), std::string::npos) << loaded.notice;
}

// No load runs here, so the store has to detect the damage and make the backup on its own.
TEST_F(SettingsFile, DamagedFileBackedUpEvenWhenOnlyStored) {
    // Edited by hand while the tool runs: the next store must not throw the edit away.
    struct Case {
        const char* name;
        std::string input;
        std::string rewritten;
    };
    // The second input is a header of 11 bytes, MAX_SETTINGS_FILE_BYTES of '#' and a line end, 12
    // bytes past the limit. As text it would be a sound section with a comment, so size alone
    // makes it damaged. The result is NEW_FILE, colours first, because not even its [SETTINGS]
    // header was read.
    const std::vector<Case> cases = {
        {"a value that is not valid", "[SETTINGS]\nauto_scan = sometimes\n",
         "[SETTINGS]\nauto_scan = False\nauto_connect = False\nauto_set = False\nlist_all = False\nlast_port = \nfirmware_file = \nlanguage = system\n\n" +
             COLORS_ZERO},
        // Not read, so nothing of it is kept but the backup.
        {"larger than a settings file can be", "[SETTINGS]\n" + std::string(MAX_SETTINGS_FILE_BYTES, '#') + "\n",
         NEW_FILE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the second round would find the first round's .bak, and its own backup
        // would get another name.
        fs::remove_all(path.parent_path());
        write_bytes(path, c.input);
        ASSERT_TRUE(stored(path, DEFAULTS));
        // EXPECT_TRUE with == instead of EXPECT_EQ, so a failure does not print a mebibyte of
        // text.
        EXPECT_TRUE(read_bytes(path.string() + ".bak") == c.input);
        EXPECT_EQ(read_bytes(path), c.rewritten);
    }
}

// ---- hostile files: a notice that fits any screen, nothing of the user's lost ------------------

// A notice fits any message box: a few lines, each short and without long unbroken runs (a path
// is the longest), nothing unprintable.
void expect_fits_a_message_box(const std::string& notice) {
    // Shortened quotations are the reason for this check: a cut in the middle of a multi-byte
    // character would leave the notice invalid.
    EXPECT_TRUE(is_valid_utf8(notice));
    // Splitting at line ends first lets the control character check below apply to each line
    // without tripping over the newlines.
    std::vector<std::string> lines;
    std::stringstream in(notice);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    EXPECT_LE(lines.size(), 12u) << notice.substr(0, 2000);
    for (const std::string& line : lines) {
        EXPECT_FALSE(has_control_character(line)) << line;
        // The limit counts bytes, so a character such as the ellipsis, three bytes in UTF-8,
        // weighs more than one.
        EXPECT_LE(line.size(), 200u) << line.substr(0, 500);
        // Length of the current stretch without a space. A message box cannot wrap inside such a
        // stretch, so a long one would widen the window.
        std::size_t run = 0;
        for (char c : line) {
            run = c == ' ' ? 0 : run + 1;
            EXPECT_LE(run, 110u) << line.substr(0, 500);
            // Stops at the first excess. Otherwise a line of half a mebibyte would report a
            // failure for each further character.
            if (run > 110) break;
        }
    }
}

// Joins line(0) to line(count - 1). The callback supplies its own line end: repeated(2, ...) with
// "k" + i + "=\n" gives "k0=\nk1=\n". A count of 0 gives an empty string.
std::string repeated(std::size_t count, const std::function<std::string(std::size_t)>& line) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += line(i);
    return out;
}

struct HostileCase {
    const char* name;
    std::string input;
    // Chooses which checks apply: true demands a notice and a backup equal to the input, false
    // demands that there is neither.
    bool damaged;
    AppSettings read;
    // Fragments, not the full notice, so the wording around them can change without touching the
    // table.
    std::vector<std::string> told;  // in the notice
    // Fragments again, because these files are too large to spell out whole. Those that span
    // several lines also pin the order and layout of what surrounds them.
    std::vector<std::string> kept;  // in the file after the rewrite
};

// Prints the name alone. The inputs run up to about a mebibyte and would swamp a failure message.
void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

const std::vector<HostileCase>& hostile_cases() {
    // The rows are pushed one by one inside a lambda that is called at once, because several are
    // computed from shared strings, while the finished table can still be const.
    static const std::vector<HostileCase> cases = [] {
        // Two terminal sequences, one that sets the window title and one that clears the screen.
        // The notice may show them only in escaped, printable form, whereas the settings file has
        // to keep the user's bytes.
        const std::string escape = "\x1B]0;gotcha\x07\x1B[2J";
        std::vector<HostileCase> c;
        c.push_back({"ten_thousand_lines_outside_any_section",
                     repeated(10000, [](std::size_t i) { return "stray line " + std::to_string(i) + "\n"; }) +
                         "[SETTINGS]\nauto_set = on\n",
                     true, make(0, 0, 0, 0, 0, 0, false, false, true, false),
                     {"line 1 is not inside a section", "line 5 is not inside a section", "and 9995 more"},
                     {"auto_set = True\n"}});
        // Large but sound. The key lines take 788890 bytes, and the rewrite adds two blanks to
        // each, giving 988890, still under the limit of 1048576. Longer key names here could push
        // the rewrite over the limit and make the store refuse.
        c.push_back({"hundred_thousand_keys_of_the_user",
                     "[Mine]\n" + repeated(100000, [](std::size_t i) { return "k" + std::to_string(i) + "=\n"; }) +
                         "[SETTINGS]\nlist_all = on\n",
                     false, make(0, 0, 0, 0, 0, 0, false, false, false, true), {},
                     {"[Mine]\nk0 = \nk1 = \n", "k99999 = \n\n[SETTINGS]\nlist_all = True\n"}});
        // The appended [STATIC_COLORS] must come after the last of the user's sections, which the
        // final fragment pins.
        c.push_back({"ten_thousand_sections",
                     repeated(10000, [](std::size_t i) { return "[s" + std::to_string(i) + "]\nk = v\n"; }), false,
                     DEFAULTS, {}, {"[s0]\nk = v\n\n[s1]\n", "[s9999]\nk = v\n\n[STATIC_COLORS]\n"}});
        c.push_back({"eighty_thousand_repeats_of_a_key",
                     "[SETTINGS]\n" + repeated(80000, [](std::size_t) { return std::string("auto_scan=1\n"); }), true,
                     make(0, 0, 0, 0, 0, 0, true, false, false, false),
                     {"line 3 repeats the key 'auto_scan'; the first one is used", "and 79994 more"},
                     {"auto_scan = True\n"}});
        // A number far beyond what an integer type holds has to be rejected as out of range, not
        // wrapped or thrown on. The notice quotes just its beginning, and static_g on the next
        // line is still read.
        c.push_back({"a_value_the_tool_reads_of_900000_digits",
                     "[STATIC_COLORS]\nstatic_r = " + std::string(900000, '9') + "\nstatic_g = 3\n", true,
                     make(0, 3, 0, 0, 0, 0, false, false, false, false), {"static_r = '9999999999999999999\u2026'"},
                     {"static_r = 0\nstatic_g = 3\n"}});
        // The repeated key is quoted in the notice as it was typed, ending in [2J, but written to
        // the file in lower case, ending in [2j. The value and the key are escaped for display
        // only; the file keeps the raw bytes.
        c.push_back({"terminal_escapes_and_bad_bytes_quoted",
                     "[SETTINGS]\nauto_scan = " + escape + "\xFF\n" + escape + "=1\n" + escape + "=2\n", true,
                     DEFAULTS, {"auto_scan = '\\x1B]0;gotcha\\x07\u2026'", "repeats the key '\\x1B]0;gotcha\\x07\\x1B[2J'"},
                     {"\x1B]0;gotcha\x07\x1B[2j = 1\n"}});
        c.push_back({"a_line_of_half_a_mebibyte_outside_any_section",
                     escape + std::string(500000, 'A') + "\n[SETTINGS]\nauto_connect = yes\n", true,
                     make(0, 0, 0, 0, 0, 0, false, true, false, false), {"line 1 is not inside a section"},
                     {"auto_connect = True\n"}});
        const std::string long_name = std::string(200000, 'S');
        // The notice cuts the name to 23 characters and an ellipsis, while the file keeps all
        // 200000. The two sections merge under the first header, so j follows k directly.
        c.push_back({"a_long_section_name_repeated",
                     "[" + long_name + "]\nk = v\n[" + long_name + "]\nj = w\n", true, DEFAULTS,
                     {"line 3 repeats the section [" + std::string(23, 'S') + "\u2026]"}, {"[" + long_name + "]\nk = v\nj = w\n\n"}});
        // The size limit: a file of exactly MAX_SETTINGS_FILE_BYTES is read, one byte more is not.
        const std::string head = "[SETTINGS]\nauto_scan = on\n# ";
        // The head, the filler and the final newline add up to exactly MAX_SETTINGS_FILE_BYTES:
        // the filler is the limit less the head, less one for the newline. The filler sits in a
        // comment, so it does not change the settings.
        const std::string at_limit = head + std::string(MAX_SETTINGS_FILE_BYTES - head.size() - 1, 'x') + "\n";
        c.push_back({"exactly_the_size_limit", at_limit, false, make(0, 0, 0, 0, 0, 0, true, false, false, false), {},
                     {"auto_scan = True\n"}});
        // One more newline makes 1048577 bytes, the number the notice quotes. The file says
        // auto_scan = on, yet the settings are the defaults and "False" is written, since nothing
        // in an oversized file is read.
        c.push_back({"one_byte_over_the_size_limit", at_limit + "\n", true, DEFAULTS,
                     {"the file is larger than 1 MiB (1048577 bytes), so it is not read", "The default settings are used."},
                     {"auto_scan = False\n"}});
        return c;
    }();
    return cases;
}

class Hostile : public SettingsFile, public ::testing::WithParamInterface<HostileCase> {};

// Applies the same course to sound and damaged rows: load, judge the notice, store, then look for
// the fragments that must survive. Exact file content is not compared, as the kept fragments cover
// what matters for these sizes.
TEST_P(Hostile, ToldBrieflyAndNothingLost) {
    const HostileCase& c = GetParam();
    write_bytes(path, c.input);

    const LoadResult loaded = load_settings(path);
    EXPECT_EQ(loaded.settings, c.read) << describe(loaded.settings);
    // Runs for sound rows too, where the notice is empty and has no lines to object to.
    expect_fits_a_message_box(loaded.notice);
    for (const std::string& part : c.told) EXPECT_NE(loaded.notice.find(part), std::string::npos) << part << " in:\n" << loaded.notice;
    if (c.damaged) {
        EXPECT_NE(loaded.notice, "");
        EXPECT_TRUE(read_bytes(loaded.backup) == c.input) << "the backup holds the file as it was";
    } else {
        EXPECT_EQ(loaded.notice, "");
        // An empty path means that no backup was made.
        EXPECT_EQ(loaded.backup, fs::path());
    }

    ASSERT_TRUE(stored(path, loaded.settings));
    const std::string rewritten = read_bytes(path);
    for (const std::string& part : c.kept)
        EXPECT_NE(rewritten.find(part), std::string::npos) << ::testing::PrintToString(part.substr(0, 200));
    EXPECT_EQ(load_settings(path).notice, "") << "told once";
}

INSTANTIATE_TEST_SUITE_P(Files, Hostile, ::testing::ValuesIn(hostile_cases()),
                         [](const auto& row) { return std::string(row.param.name); });

// ---- links -----------------------------------------------------------------------------------

TEST_F(SettingsFile, LinkToAFileThatIsNotASettingsFileIsNeverWritten) {
    if (!test_support::symbolic_links_available()) GTEST_SKIP() << "no symbolic links here";
    // A settings path made a link to some other file by mistake: that file is left exactly as
    // it is, nothing is copied from it, and nothing is written through the link.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"shell start-up file", "# ~/.bashrc\nexport PATH=\"$HOME/bin:$PATH\"\nalias ll='ls -l'\n"},
        {"settings file with a value that is not valid", "[SETTINGS]\nauto_scan = sometimes\n"},
        {"program", "\x7F" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0"s},
        {"file larger than a settings file can be", std::string(MAX_SETTINGS_FILE_BYTES + 10, '#')},
    };
    // Kept outside .orven so that the two folders can be checked separately for new files.
    const fs::path elsewhere = home / "elsewhere";
    for (const auto& [name, content] : cases) {
        SCOPED_TRACE(name);
        fs::remove_all(path.parent_path());
        fs::remove_all(elsewhere);
        const fs::path target = elsewhere / "start-up";
        write_bytes(target, content);
        // Owner read and write only, a distinct mode that is compared again after the store to
        // show that the target's permissions were not changed.
        fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
        // write_bytes made only the target's folder, and a link cannot be created in a folder that
        // does not exist.
        fs::create_directories(path.parent_path());
        fs::create_symlink(target, path);

        const LoadResult loaded = load_settings(path);
        expect_fits_a_message_box(loaded.notice);
        for (const char* part : {"is a link to", "start-up", "will not be saved"})
            EXPECT_NE(loaded.notice.find(part), std::string::npos) << part << " in:\n" << loaded.notice;
        EXPECT_EQ(loaded.backup, fs::path());

        // Differs from the defaults in the numbers and switches, so writing through the link could
        // not go unnoticed by leaving equal content.
        const auto result = store_settings(path, make(1, 2, 3, 4, 5, 6, true, true, true, true));
        ASSERT_FALSE(result);
        EXPECT_EQ(result.kind(), SettingsError::foreign_link);
        EXPECT_NE(result.words().find("is a link to"), std::string::npos) << result.words();
        EXPECT_TRUE(read_bytes(target) == content);
        EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
        // is_symlink looks at the link itself. A store that renamed a new file over the path would
        // leave a regular file here even if the target stayed intact.
        EXPECT_TRUE(fs::is_symlink(path));
        // No backup or temporary file may appear beside the link, and the next line demands the
        // same of the target's folder.
        EXPECT_EQ(names_in(path.parent_path()), std::set<std::string>{"dmx_config.ini"});
        EXPECT_EQ(names_in(elsewhere), std::set<std::string>{"start-up"});
    }
}

// A settings path that is a link to a file not made yet (settings kept with other dot files): the
// file is made where the link leads, and the link stays a link. Where no file can be made there,
// the link is left as it is and the store says why.
TEST_F(SettingsFile, LinkToAFileNotMadeYet) {
    if (!test_support::symbolic_links_available()) GTEST_SKIP() << "no symbolic links here";
    const fs::path dotfiles = home / "dotfiles";
    struct Case {
        const char* name;
        // The text of the link, not a resolved path. A relative one counts from the folder the
        // link is in: "../dotfiles/orven.ini" in .orven leads to dotfiles/orven.ini under the
        // home.
        fs::path holds;                  // what the settings link holds
        std::vector<std::pair<fs::path, fs::path>> more_links;  // further links: where, what they hold
        // Set only in rows where the store succeeds; rows with a refusal leave it empty and never
        // reach the checks that use it.
        fs::path written;                // where the file is made; empty: nowhere
        std::optional<SettingsError> refusal;
        bool read_only_folder = false;   // the folder of `holds` cannot be written
    };
    // In the row with a second link, the settings path leads to dotfiles/first, whose own
    // "second.ini" counts from dotfiles, so the file is made at dotfiles/second.ini. A link to
    // itself leads nowhere, and a target folder that does not exist is not created; both are
    // refused as broken_link.
    const std::vector<Case> cases = {
        {"absolute", dotfiles / "dmx_config.ini", {}, dotfiles / "dmx_config.ini", std::nullopt},
        {"relative", "../dotfiles/orven.ini", {}, dotfiles / "orven.ini", std::nullopt},
        {"through a second link", dotfiles / "first", {{dotfiles / "first", "second.ini"}}, dotfiles / "second.ini",
         std::nullopt},
        {"into a folder that does not exist", home / "nowhere" / "dmx_config.ini", {}, {}, SettingsError::broken_link},
        {"to itself", "dmx_config.ini", {}, {}, SettingsError::broken_link},
        {"into a folder that cannot be written", dotfiles / "dmx_config.ini", {}, {}, SettingsError::cannot_write, true},
    };
    // Not the defaults, so reading them back proves that a file was written. A load that found
    // nothing would return DEFAULTS.
    const AppSettings settings = with_port(make(1, 2, 3, 4, 5, 6, true, false, true, false), "/dev/ttyUSB1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Leaves out just this row when permissions do not stop the user, as for root; the other
        // rows still run.
        if (c.read_only_folder && !test_support::permissions_keep_us_out()) continue;
        fs::remove_all(path.parent_path());
        fs::remove_all(dotfiles);
        fs::create_directories(path.parent_path());
        fs::create_directories(dotfiles);
        fs::create_symlink(c.holds, path);
        for (const auto& [where, holds] : c.more_links) fs::create_symlink(holds, where);
        // Comes after the links are made, because nothing can be created in dotfiles once its
        // write permission is gone.
        if (c.read_only_folder) fs::permissions(dotfiles, fs::perms::owner_read | fs::perms::owner_exec);

        const LoadResult loaded = load_settings(path);
        EXPECT_EQ(loaded.settings, DEFAULTS);
        const auto result = store_settings(path, settings);
        // Restored before the checks, so that an assertion that ends the test cannot leave the
        // folder locked and the next round can clear it.
        if (c.read_only_folder) fs::permissions(dotfiles, fs::perms::owner_all);

        EXPECT_TRUE(fs::is_symlink(path));
        // Compared with the link's original text: replacing a relative link with an absolute one
        // to the same place would fail.
        EXPECT_EQ(fs::read_symlink(path), c.holds);
        for (const auto& [where, holds] : c.more_links) EXPECT_EQ(fs::read_symlink(where), holds);
        EXPECT_EQ(names_in(path.parent_path()), std::set<std::string>{"dmx_config.ini"});
        if (c.refusal) {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.kind(), *c.refusal);
            EXPECT_NE(result.words().find("is a link"), std::string::npos) << result.words();
            EXPECT_FALSE(fs::exists(home / "nowhere"));
            // The refused rows have no further links, so dotfiles must be empty: the failed store
            // may leave no partial file there.
            EXPECT_EQ(fs::is_empty(dotfiles), c.more_links.empty());
            continue;
        }
        // A link whose target is not there yet counts as no file, the same as a first start, and
        // is no reason for a notice.
        EXPECT_FALSE(loaded.file_existed);
        EXPECT_EQ(loaded.notice, "");
        ASSERT_TRUE(result) << result.words();
        // symlink_status does not follow links, so this shows that the file itself is at the end
        // of the chain and not one more link.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(c.written)));
        EXPECT_EQ(load_settings(path).settings, settings);
        EXPECT_EQ(load_settings(c.written).settings, settings);
        // And the next change goes the same way.
        ASSERT_TRUE(stored(path, DEFAULTS));
        EXPECT_TRUE(fs::is_symlink(path));
        EXPECT_EQ(read_bytes(c.written), NEW_FILE);
    }
}

// ---- places that cannot be read or written: reported, never thrown ----------------------------

TEST_F(SettingsFile, ParentIsARegularFile) {
    // A regular file takes the folder's name, so the settings path cannot exist and its folder
    // cannot be made. The load treats this as a first start, and the store has to refuse without
    // replacing the file.
    write_bytes(home / ".orven", "a file where the folder should be");
    const LoadResult loaded = load_settings(path);
    EXPECT_EQ(loaded.settings, DEFAULTS);
    EXPECT_FALSE(loaded.file_existed);

    EXPECT_EQ(refused(path, make(1, 1, 1, 1, 1, 1, true, true, true, true)), SettingsError::cannot_make_folder);
    EXPECT_EQ(read_bytes(home / ".orven"), "a file where the folder should be");
    EXPECT_EQ(names_in(home), std::set<std::string>{".orven"});
}

TEST_F(SettingsFile, PathIsAFolder) {
    // The folder in the settings file's place is not empty, so the last checks can tell whether
    // the store moved or removed it. The load falls back to the defaults with a notice, and the
    // store refuses because it cannot read what is there.
    fs::create_directories(path / "inside");
    const LoadResult loaded = load_settings(path);
    EXPECT_EQ(loaded.settings, DEFAULTS);
    EXPECT_NE(loaded.notice, "");
    EXPECT_EQ(refused(path, DEFAULTS), SettingsError::cannot_read);
    EXPECT_TRUE(fs::is_directory(path / "inside"));
    EXPECT_EQ(names_in(path.parent_path()), std::set<std::string>{"dmx_config.ini"});
}

TEST_F(SettingsFile, ReadOnlyFolder) {
    if (!test_support::permissions_keep_us_out()) GTEST_SKIP() << "permissions do not keep this user out";
    // Two sizes because the backup is made in two ways, by copying and by moving. Both need a new
    // name in the folder, and that is what the missing write permission prevents.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"damaged file (copied to a backup)", "[SETTINGS]\nauto_scan = maybe\n"},
        {"file over the size limit (moved to a backup)", std::string(MAX_SETTINGS_FILE_BYTES + 1, '#')},
    };
    for (const auto& [name, input] : cases) {
        SCOPED_TRACE(name);
        write_bytes(path, input);
        // Read and execute stay, so the file can still be opened and the folder listed. Only
        // adding, renaming or removing names fails.
        fs::permissions(path.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);

        const LoadResult loaded = load_settings(path);
        EXPECT_EQ(loaded.settings, DEFAULTS);
        EXPECT_NE(loaded.notice.find("could not be made"), std::string::npos) << loaded.notice;
        expect_fits_a_message_box(loaded.notice);
        // The damaged file itself could still be written, but without a backup the store has to
        // refuse, or the user's content would be lost.
        EXPECT_EQ(refused(path, DEFAULTS), SettingsError::no_backup);
        EXPECT_TRUE(read_bytes(path) == input);
        EXPECT_EQ(names_in(path.parent_path()), std::set<std::string>{"dmx_config.ini"});
        fs::permissions(path.parent_path(), fs::perms::owner_all);
    }
}

// A file that cannot be read is not taken for an absent one: the load reports it and the store
// refuses, since replacing it would discard content nobody has seen. Read permission is given back
// afterwards only to compare the bytes.
TEST_F(SettingsFile, UnreadableFileLeftAlone) {
    if (!test_support::permissions_keep_us_out()) GTEST_SKIP() << "permissions do not keep this user out";
    write_bytes(path, "[SETTINGS]\nauto_scan = on\n");
    fs::permissions(path, fs::perms::none);
    EXPECT_NE(load_settings(path).notice, "");
    EXPECT_EQ(refused(path, DEFAULTS), SettingsError::cannot_read);
    fs::permissions(path, fs::perms::owner_read);
    EXPECT_EQ(read_bytes(path), "[SETTINGS]\nauto_scan = on\n");
}

// ---- writing ---------------------------------------------------------------------------------

TEST_F(SettingsFile, RewriteKeepsPermissionsAndLinks) {
    if (!test_support::symbolic_links_available()) GTEST_SKIP() << "no symbolic links here";
    const fs::path real = home / "dotfiles" / "dmx_config.ini";
    // Sound INI text with no section of the tool. That is enough for the store to write through
    // the link, unlike the targets in LinkToAFileThatIsNotASettingsFileIsNeverWritten.
    write_bytes(real, "[Mine]\nx = 1\n");
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write);
    fs::create_directories(path.parent_path());
    fs::create_symlink(real, path);

    ASSERT_TRUE(stored(path, DEFAULTS));
    EXPECT_TRUE(fs::is_symlink(path));
    EXPECT_EQ(read_bytes(real), "[Mine]\nx = 1\n\n" + NEW_FILE);
    // The store puts a new file in place of the old one, so the owner-only mode has to be carried
    // over; a file made with the usual defaults could be readable by others.
    EXPECT_EQ(fs::status(real).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(names_in(real.parent_path()), std::set<std::string>{"dmx_config.ini"});
}

TEST_F(SettingsFile, StoringWhatTheFileHoldsLeavesItAlone) {
    ASSERT_TRUE(stored(path, DEFAULTS));
    // The identity tells a replaced file from an untouched one, which comparing bytes cannot do
    // when the content is equal.
    const auto inode = [&] { return test_support::file_identity(path); };
    const auto first = inode();
    // A zero identity on both sides would make the next comparison pass without proving anything.
    ASSERT_NE(first, 0u);
    ASSERT_TRUE(stored(path, DEFAULTS));
    EXPECT_EQ(inode(), first) << "the same bytes were written again";
    EXPECT_EQ(read_bytes(path), NEW_FILE);

    // Any change is written (a new file renamed over the old one).
    ASSERT_TRUE(stored(path, make(1, 0, 0, 0, 0, 0, false, false, false, false)));
    // The old file still exists while its replacement is made, so the two cannot share an
    // identity.
    EXPECT_NE(inode(), first);
    EXPECT_EQ(load_settings(path).settings, make(1, 0, 0, 0, 0, 0, false, false, false, false));
}

TEST_F(SettingsFile, ARewriteTooLargeToBeReadAgainIsNotWritten) {
    // Sound and just under the size limit, but in the tool's layout ("key = value", an empty line
    // after each section) past it: the next start would not read what this store wrote.
    std::string input = "[SETTINGS]\nauto_scan = on\n[Mine]\n";
    // Stops once fewer than 17 bytes are left below the limit. The last line adds at most 9 bytes,
    // such as "k128000=\n", so the input stays under it. The rewrite adds two blanks to each of
    // more than 100000 keys, over 200000 bytes, and so goes well past the limit.
    for (int i = 0; input.size() < MAX_SETTINGS_FILE_BYTES - 16; ++i) input += "k" + std::to_string(i) + "=\n";
    write_bytes(path, input);

    const LoadResult loaded = load_settings(path);
    EXPECT_EQ(loaded.notice, "");
    EXPECT_EQ(loaded.settings, make(0, 0, 0, 0, 0, 0, true, false, false, false));
    // The static_r of 1 makes this a real change. The refusal has to come before the old file is
    // touched, as the next check confirms.
    EXPECT_EQ(refused(path, make(1, 0, 0, 0, 0, 0, true, false, false, false)), SettingsError::too_large);
    EXPECT_TRUE(read_bytes(path) == input);
    EXPECT_EQ(names_in(path.parent_path()), std::set<std::string>{"dmx_config.ini"});
}

TEST_F(SettingsFile, ReadOnlyFolderReportedEvenWhenNothingChanges) {
    if (!test_support::permissions_keep_us_out()) GTEST_SKIP() << "permissions do not keep this user out";
    ASSERT_TRUE(stored(path, DEFAULTS));
    fs::permissions(path.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
    // The settings equal the file's content, which in a writable folder means that nothing is
    // written. The store still has to report that it could not save, rather than claim success
    // because there was nothing to do.
    EXPECT_EQ(refused(path, DEFAULTS), SettingsError::cannot_write);
    EXPECT_EQ(read_bytes(path), NEW_FILE);
}

TEST_F(SettingsFile, ManyStoresLeaveOneWholeFile) {
    // i % 2 becomes auto_scan, so the last round, i = 49, leaves 49 in the six numbers and true in
    // the switch. A temporary file forgotten by one of the 50 rounds would show in the folder's
    // names.
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(stored(path, make(i, i, i, i, i, i, i % 2, 0, 0, 0)));
    EXPECT_EQ(names_in(path.parent_path()), std::set<std::string>{"dmx_config.ini"});
    EXPECT_EQ(load_settings(path).settings, make(49, 49, 49, 49, 49, 49, true, false, false, false));
}

TEST_F(SettingsFile, NoHomeKnown) {
    // An empty path stands for a home that could not be found: the load says so in its notice, and
    // the store refuses with its own kind of error.
    EXPECT_NE(load_settings({}).notice, "");
    EXPECT_EQ(refused({}, DEFAULTS), SettingsError::no_home);
}

// ---- where the file lives --------------------------------------------------------------------

class HomeVariable : public ::testing::Test {
protected:
    // The environment belongs to the whole process, so the value is copied before a test changes
    // it. The pointer from getenv may not stay valid once the variable is set again.
    void SetUp() override {
        if (const char* h = std::getenv(test_support::HOME_VARIABLE)) saved = h;
    }
    void TearDown() override {
        // Restores an unset variable as unset, not as empty, so later tests see what they would
        // have seen without this fixture.
        test_support::set_environment(test_support::HOME_VARIABLE, saved ? saved->c_str() : nullptr);
    }
    // Holds nothing when the variable was not set, which differs from being set to an empty
    // string.
    std::optional<std::string> saved;
};

TEST_F(HomeVariable, PathUnderHome) {
    test_support::set_environment(test_support::HOME_VARIABLE, "/some/home");
    EXPECT_EQ(config_path(), fs::path("/some/home/.orven/dmx_config.ini"));
}

TEST_F(HomeVariable, WithoutHomeTheUserDatabaseIsAsked) {
    // Unset and empty must lead to the same path. Taking the empty value literally would give a
    // path without a home in front.
    test_support::set_environment(test_support::HOME_VARIABLE, nullptr);
    const fs::path unset = config_path();
    test_support::set_environment(test_support::HOME_VARIABLE, "");
    const fs::path empty = config_path();
    EXPECT_EQ(unset, empty);
    // An account may have no home in the user database either. The path may then be empty, and
    // only the agreement of the two cases is checked.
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
SWITCHES = ['auto_scan', 'auto_connect', 'auto_set', 'list_all', 'last_port', 'firmware_file', 'language']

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
    out += [k + ':' + str(cfg.getboolean('SETTINGS', k, fallback=False)) for k in SWITCHES[:4]]
    out.append('last_port:' + esc(cfg.get('SETTINGS', 'last_port', fallback='')))
    out.append('firmware_file:' + esc(cfg.get('SETTINGS', 'firmware_file', fallback='')))
    out.append('language:' + esc(cfg.get('SETTINGS', 'language', fallback='system')))
    print('\n'.join(out))
elif mode == 'odd':
    cfg = parser()
    cfg['DEFAULT'] = {'Shared_Key': 'from defaults', 'list_all': 'On'}
    cfg['Zeta'] = {'Mixed_Case': '  Value  With  Spaces  ', 'multi': 'line one\n  indented two\n\nline four',
                   'empty': '', 'signs': 'a = b : c', 'hash': 'x # not a comment', 'unicode': 'Gr\u00fc\u00dfe \u2713'}
    cfg['SETTINGS'] = {'AUTO_SCAN': 'YES', 'auto_connect': 'off', 'auto_set': '1', 'Last_Port': ' /dev/ttyUSB3 ',
                       'Firmware_File': ' /home/tech/Tube Firmware/100% fw \u00fc.bin ', 'LANGUAGE': ' fr '}
    cfg['settings'] = {'auto_scan': 'no'}
    cfg['STATIC_COLORS'] = {'static_r': '007', 'static_g': '+5', 'static_b': '1_0', 'static_w': '255',
                            'static_tw_level': ' 0 ', 'static_tw_balance': '128'}
    cfg['[odd] name'] = {'k': 'v'}
    with open(sys.argv[2], 'w', encoding='utf-8') as f:
        cfg.write(f)
)PY";

// Counterpart of esc in the peer script; the two must change together. Working one character at a
// time keeps the backslash of an inserted "\n" from being doubled. A line break becomes the two
// characters \n, so each entry stays on one line of the listing.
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

// Changes ASCII letters only and leaves the bytes of UTF-8 sequences alone. It brings a key such
// as Auto_Scan to the form configparser lists.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The same listing the peer script prints, from what this tool reads.
std::string tool_dump(const fs::path& file) {
    // Reads the file twice: the parsed document supplies the raw entries for the first part of the
    // listing, and load_settings the interpreted values for the end.
    const IniDocument doc = IniDocument::parse(read_bytes(file));
    const AppSettings s = load_settings(file).settings;
    std::string out;
    auto list = [&](const IniDocument::Section& section) {
        out += "[" + section.name + "]\n";
        for (const auto& e : section.entries) out += lower(e.key) + "=" + escaped(e.value) + "\n";
    };
    // [DEFAULT] comes first wherever it stands in the file, and only if it has entries, because
    // the script prints cfg.defaults() ahead of the sections. The other sections follow in file
    // order.
    for (const auto& section : doc.sections())
        if (section.name == "DEFAULT" && !section.entries.empty()) list(section);
    for (const auto& section : doc.sections())
        if (section.name != "DEFAULT") list(section);
    // The order must match COLORS in the script, as the listings are compared as plain text.
    const std::vector<std::pair<const char*, int>> colors = {
        {"static_r", s.static_r}, {"static_g", s.static_g}, {"static_b", s.static_b},
        {"static_w", s.static_w}, {"static_tw_level", s.static_tw_level}, {"static_tw_balance", s.static_tw_balance}};
    for (const auto& [k, v] : colors) out += std::string(k) + ":" + std::to_string(v) + "\n";
    const std::vector<std::pair<const char*, bool>> switches = {
        {"auto_scan", s.auto_scan}, {"auto_connect", s.auto_connect}, {"auto_set", s.auto_set}, {"list_all", s.list_all}};
    // Written as Python prints its booleans. A "1" or "true" here would make equal files look
    // different.
    for (const auto& [k, v] : switches) out += std::string(k) + ":" + (v ? "True" : "False") + "\n";
    out += "last_port:" + escaped(s.last_port) + "\n";
    out += "firmware_file:" + escaped(s.firmware_file) + "\n";
    out += "language:" + escaped(s.language) + "\n";
    return out;
}

class Peer : public SettingsFile {
protected:
    // The base SetUp has to run first, since the script is written into the home it makes.
    // Skipping here ends SetUp early, and GoogleTest then does not run the test body.
    void SetUp() override {
        SettingsFile::SetUp();
        if (std::system("python3 -c 'import configparser' >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "python3 with configparser is not available";
        script = home / "peer.py";
        write_bytes(script, PEER_SCRIPT);
    }

    // Runs the peer script; its standard output, or a failure.
    std::string peer(const std::vector<std::string>& args) {
        // Arguments go in single quotes, so blanks, backslashes and % reach Python unchanged. An
        // empty setting still takes its place as '', without which the values after it would move
        // to the wrong keys. An argument must not contain a single quote itself.
        std::string command = "python3 '" + script.string() + "'";
        for (const auto& a : args) command += " '" + a + "'";
        // Error output joins the normal output, so a Python traceback appears in the failure
        // message.
        command += " 2>&1";
        FILE* pipe = ::popen(command.c_str(), "r");
        EXPECT_NE(pipe, nullptr);
        // GoogleTest's ASSERT macros need a function returning void, so the null case is left by
        // an explicit return after the EXPECT.
        if (!pipe) return {};
        std::string out;
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
        // pclose waits for the script and gives its exit status. An exception in Python makes it
        // non-zero, so callers that ignore the output still get a failure.
        EXPECT_EQ(::pclose(pipe), 0) << command << "\n" << out;
        return out;
    }

    // The order is that of COLORS + SWITCHES in the script, which pairs values with keys by
    // position. A new setting has to go to the same place in both: zip stops at the shorter list,
    // so a value left out would not raise an error.
    static std::vector<std::string> values(const AppSettings& s) {
        auto b = [](bool v) { return std::string(v ? "True" : "False"); };
        return {std::to_string(s.static_r), std::to_string(s.static_g), std::to_string(s.static_b),
                std::to_string(s.static_w), std::to_string(s.static_tw_level), std::to_string(s.static_tw_balance),
                b(s.auto_scan), b(s.auto_connect), b(s.auto_set), b(s.list_all), s.last_port, s.firmware_file,
                s.language};
    }

    fs::path script;
};

// Gives each input and the same new values to configparser and to store_settings, then compares
// the two files byte for byte. This checks the layout against Python itself rather than against
// the expectations typed into the table.
TEST_F(Peer, RewritesAreByteForByteTheSame) {
    // This local hides the stored helper brought in above, which is why the call further down is
    // written test_support::stored.
    const AppSettings stored = with_firmware(
        with_port(make(1, 22, 133, 255, 0, 7, true, false, true, false), "/dev/ttyACM0"), "/srv/fw/tube 2.1.bin");
    const fs::path peer_out = home / "peer.ini";
    for (const DialectCase& c : dialect_cases()) {
        if (!c.configparser_reads) continue;
        SCOPED_TRACE(c.name);
        fs::remove(path);
        // Removes the previous row's output, so a script that failed to write cannot be compared
        // by way of an old file.
        fs::remove(peer_out);
        if (c.input) write_bytes(path, *c.input);
        // For a first start the script gets a name that does not exist. configparser's read skips
        // files it cannot open, so it starts from an empty configuration.
        const fs::path input = c.input ? path : home / "missing.ini";
        std::vector<std::string> args = {"rewrite", input.string(), peer_out.string()};
        for (const auto& v : values(stored)) args.push_back(v);
        // The peer must run before the store: both start from the same input, and the store
        // rewrites that file in place.
        peer(args);

        ASSERT_TRUE(test_support::stored(path, stored));
        EXPECT_EQ(read_bytes(path), read_bytes(peer_out));
    }
}

TEST_F(Peer, ReadsWhatTheToolWrites) {
    const std::vector<AppSettings> cases = {
        DEFAULTS,
        with_port(make(255, 255, 255, 255, 255, 255, true, true, true, true), "/dev/ttyUSB0"),
        with_firmware(with_port(make(1, 0, 200, 17, 128, 64, false, true, false, true),
                                "/dev/serial/by-id/usb-ORVEN_Kabel_\xC3\xBC-if00"),
                      "C:\\Users\\Tech\\Tube Firmware\\100% fw_\xC3\xBC.bin"),
        with_language(DEFAULTS, "es"),
    };
    for (const AppSettings& s : cases) {
        SCOPED_TRACE(describe(s));
        // Starting content with a continued value, a key in mixed case and no colours section, so
        // the store has to merge into a user's file rather than write a new one.
        write_bytes(path, "[Kept]\nnote = from\n   the user\n\n[SETTINGS]\nAuto_Scan = on\n");
        ASSERT_TRUE(stored(path, s));
        const std::string dump = peer({"dump", path.string()});
        EXPECT_EQ(dump, tool_dump(path));
        const std::vector<std::string> v = values(s);
        // Built from the settings that were stored, not from what either reader returned. A
        // mistake shared by tool_dump and the script would pass the comparison above but fail
        // here.
        const std::string expected_tail = "static_r:" + v[0] + "\nstatic_g:" + v[1] + "\nstatic_b:" + v[2] +
                                          "\nstatic_w:" + v[3] + "\nstatic_tw_level:" + v[4] +
                                          "\nstatic_tw_balance:" + v[5] + "\nauto_scan:" + v[6] +
                                          "\nauto_connect:" + v[7] + "\nauto_set:" + v[8] + "\nlist_all:" + v[9] +
                                          "\nlast_port:" + escaped(v[10]) + "\nfirmware_file:" + escaped(v[11]) +
                                          "\nlanguage:" + escaped(v[12]) + "\n";
        EXPECT_TRUE(dump.ends_with(expected_tail)) << dump;
        // The continued value is read without its indentation, so its line break shows as \n in
        // "from\nthe user". Auto_Scan is listed in lower case and stays the first entry of its
        // section.
        EXPECT_TRUE(dump.starts_with("[Kept]\nnote=from\\nthe user\n[SETTINGS]\nauto_scan=")) << dump;
    }
}

TEST_F(Peer, ToolReadsWhatThePeerWrites) {
    // The script opens the output file itself and does not create folders.
    fs::create_directories(path.parent_path());
    peer({"odd", path.string()});
    const LoadResult loaded = load_settings(path);
    EXPECT_EQ(loaded.notice, "");
    // Unusual spellings that are still valid: "007" is 7, "+5" is 5, "1_0" is 10 and " 0 " is 0.
    // list_all is true through [DEFAULT], the lower-case [settings] with auto_scan = no has no
    // effect, and blanks around the port, firmware file and language are dropped.
    EXPECT_EQ(loaded.settings,
              with_language(with_firmware(with_port(make(7, 5, 10, 255, 0, 128, true, false, true, true), "/dev/ttyUSB3"),
                                          "/home/tech/Tube Firmware/100% fw \xC3\xBC.bin"),
                            "fr"))
        << describe(loaded.settings);
    EXPECT_EQ(tool_dump(path), peer({"dump", path.string()}));

    // And the tool's rewrite of it is the peer's rewrite.
    const AppSettings stored =
        with_language(with_firmware(with_port(make(9, 8, 7, 6, 5, 4, false, true, false, true), "COM3"), "D:\\fw.bin"), "de");
    const fs::path peer_out = home / "peer.ini";
    std::vector<std::string> args = {"rewrite", path.string(), peer_out.string()};
    for (const auto& v : values(stored)) args.push_back(v);
    // Again the peer goes first, while the file still holds its original content.
    peer(args);
    ASSERT_TRUE(test_support::stored(path, stored));
    EXPECT_EQ(read_bytes(path), read_bytes(peer_out));
}

}  // namespace
