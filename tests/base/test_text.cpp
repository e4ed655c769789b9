// Text from outside the tool: UTF-8 checks, and the short, printable forms messages quote.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/text.h"

using namespace orven;
using namespace std::string_literals;

// The valid cases sit on the edges of each sequence length and of the surrogate gap, the invalid
// ones just across them. E0 9F BF would decode to U+07FF, which fits in two bytes and is thus
// overlong; F4 90 80 80 would be U+110000, one past the largest code point.
TEST(Utf8, KnownAnswers) {
    struct Case {
        const char* name;
        std::string bytes;
        bool valid;
    };
    using namespace std::string_literals;
    // Some literals are split because an escape takes in the digits that follow: "\xC3A" would be
    // one escape, and "\01" an octal one. The s suffix keeps the bytes after a NUL, where a plain
    // literal would end.
    const std::vector<Case> cases = {
        {"empty", "", true},
        {"ASCII", "2.1\n", true},
        {"embedded NUL", "2\0" "1"s, true},
        {"U+00FC two bytes", "\xC3\xBC", true},
        {"U+0080 smallest two-byte", "\xC2\x80", true},
        {"U+07FF largest two-byte", "\xDF\xBF", true},
        {"U+0800 smallest three-byte", "\xE0\xA0\x80", true},
        {"U+20AC euro", "\xE2\x82\xAC", true},
        {"U+D7FF below surrogates", "\xED\x9F\xBF", true},
        {"U+E000 above surrogates", "\xEE\x80\x80", true},
        {"U+FFFF", "\xEF\xBF\xBF", true},
        {"U+10000 smallest four-byte", "\xF0\x90\x80\x80", true},
        {"U+1D11E clef", "\xF0\x9D\x84\x9E", true},
        {"U+10FFFF largest", "\xF4\x8F\xBF\xBF", true},
        {"overlong NUL C0 80", "\xC0\x80", false},
        {"overlong C1 BF", "\xC1\xBF", false},
        {"overlong three-byte slash", "\xE0\x80\xAF", false},
        {"overlong three-byte U+07FF", "\xE0\x9F\xBF", false},
        {"overlong four-byte", "\xF0\x80\x80\xAF", false},
        {"overlong four-byte U+FFFF", "\xF0\x8F\xBF\xBF", false},
        {"surrogate U+D800", "\xED\xA0\x80", false},
        {"surrogate U+DFFF", "\xED\xBF\xBF", false},
        {"U+110000", "\xF4\x90\x80\x80", false},
        {"lead F5", "\xF5\x80\x80\x80", false},
        {"byte FE", "\xFE", false},
        {"byte FF", "\xFF", false},
        {"lone continuation", "\x80", false},
        {"continuation after ASCII", "2.1\xBF", false},
        {"truncated two-byte at end", "2.\xC3", false},
        {"truncated three-byte at end", "\xE2\x82", false},
        {"truncated four-byte at end", "\xF0\x9D\x84", false},
        {"two-byte cut by ASCII", "\xC3" "A", false},
        {"three-byte cut by ASCII", "\xE2\x82" "A", false},
        {"four-byte cut by a new lead", "\xF0\x9D\xC3\xBC", false},
        {"five-byte form", "\xF8\x88\x80\x80\x80", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(is_valid_utf8(c.bytes), c.valid);
    }
}

TEST(Text, ControlCharacters) {
    struct Case {
        const char* name;
        std::string text;
        bool control;
    };
    // The C1 controls are C2 80 to C2 9F in UTF-8, and C2 A0, the no-break space, lies just
    // outside. A lone invalid byte is no control, but the scan must not swallow the byte after it:
    // in C2 0A the line break still counts.
    const std::vector<Case> cases = {
        {"plain", "2.1 beta", false},
        {"non-ASCII letters", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC", false},
        {"no-break space", "2.1\xC2\xA0", false},
        {"line break", "2.1\n", true},
        {"tab", "a\tb", true},
        {"zero byte", "a\0b"s, true},
        {"escape", "\x1B[2J", true},
        {"delete", "a\x7F", true},
        {"C1 next line", "a\xC2\x85", true},
        {"C1 last", "\xC2\x9F", true},
        {"invalid bytes are not controls", "caf\xE9", false},
        {"invalid lead before a control", "\xC2\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(has_control_character(c.text), c.control);
    }
}

TEST(Text, PrintableForms) {
    // The form selects the function under test in the switch below. Rows of the form whole pass no
    // limit, so their 0 is not used, while "nothing fits" really asks for 0 characters.
    enum class Form { whole, head, tail, line };
    struct Case {
        const char* name;
        Form form;
        std::string text;
        std::size_t limit;
        std::string expected;
    };
    // The ellipsis takes three bytes but counts as one character of the limit.
    const std::string dots = "\xE2\x80\xA6";
    // The limit applies to the finished text, ellipsis included: eleven characters at limit 10
    // leave nine and the dots. An escape counts as its four characters and is kept whole or
    // dropped. For ab, 01, 02 at limit 8 the first escape brings the text to 6, the second would
    // make 10, so the result is 6 and the dots. For tails the dots stand in front: 1 + 14
    // characters of dmx_config.ini fill 15.
    const std::vector<Case> cases = {
        {"fits", Form::head, "static_r", 10, "static_r"},
        {"exactly the limit", Form::head, "0123456789", 10, "0123456789"},
        {"one over", Form::head, "0123456789A", 10, "012345678" + dots},
        {"long", Form::head, std::string(100000, 'x'), 8, "xxxxxxx" + dots},
        {"characters, not bytes", Form::head, "\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC", 4, "\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC"},
        {"multi-byte never split", Form::head, "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC", 4,
         "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC" + dots},
        {"controls escaped", Form::whole, "a\nb\tc\0d\x1B"s, 0, "a\\x0Ab\\x09c\\x00d\\x1B"},
        {"C1 escaped byte by byte", Form::whole, "a\xC2\x85", 0, "a\\xC2\\x85"},
        {"invalid bytes escaped", Form::whole, "caf\xE9 \xFF", 0, "caf\\xE9 \\xFF"},
        {"backslash doubled", Form::whole, "C:\\fw.bin", 0, "C:\\\\fw.bin"},
        {"right-to-left override escaped", Form::whole, "a\xE2\x80\xAE" "b", 0, "a\\xE2\\x80\\xAEb"},
        {"isolate escaped", Form::whole, "\xE2\x81\xA7x", 0, "\\xE2\\x81\\xA7x"},
        {"other letters from the same block kept", Form::whole, "\xE2\x80\x94\xE2\x80\xA6", 0, "\xE2\x80\x94\xE2\x80\xA6"},
        {"an escape is never split", Form::head, "ab\x01\x02", 8, "ab\\x01" + dots},
        {"nothing fits", Form::head, "abc", 0, ""},
        {"end kept", Form::tail, "/home/user/.orven/dmx_config.ini", 15, dots + "dmx_config.ini"},
        {"end kept, fits", Form::tail, "/a/b.ini", 15, "/a/b.ini"},
        {"end kept, escapes", Form::tail, "/tmp/\xE9/x\n.ini", 10, dots + "x\\x0A.ini"},
        {"one line: breaks become blanks", Form::line, "cannot open\r\nport:\tbusy\n", 80, "cannot open  port: busy"},
        {"one line: backslashes kept", Form::line, "port 'a\\\\b'", 80, "port 'a\\\\b'"},
        {"one line: escapes and cut", Form::line, "\x1B[2J" + std::string(100, 'y'), 10, "\\x1B[2Jyy" + dots},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out;
        switch (c.form) {
            case Form::whole: out = printable(c.text); break;
            case Form::head: out = printable(c.text, c.limit); break;
            // The tail form keeps the end of a path, where the file name stands.
            case Form::tail: out = printable_tail(c.text, c.limit); break;
            // one_line leaves backslashes alone, so text that already holds doubled ones is not
            // doubled again. Each break or tab becomes one blank, which is why CR LF gives two,
            // and the blank at the end is dropped.
            case Form::line: out = one_line(c.text, c.limit); break;
        }
        EXPECT_EQ(out, c.expected);
        // Whatever the input and the cut, the output must be valid UTF-8 without controls, which
        // also shows that no character was split.
        EXPECT_TRUE(is_valid_utf8(out));
        EXPECT_FALSE(has_control_character(out));
    }
}

TEST(Text, QuotedNamesStayShortWhateverTheyHold) {
    // A port or file name of any length and content is quoted in a few dozen characters of valid,
    // control-free UTF-8, so no message grows off the screen or carries a terminal's escapes.
    const std::vector<std::string> names = {
        std::string(131072, 'p'),
        std::string(10000, '\xFF'),
        "/dev/\x1B]0;owned\x07tty" + std::string(5000, '\n'),
        std::string(3000, '\\'),
    };
    for (const std::string& name : names) {
        const std::string quoted = quote(name);
        // The bound is in bytes: two quotes and at most QUOTE_LIMIT characters, each no longer
        // than the four bytes UTF-8 allows.
        EXPECT_LE(quoted.size(), 2 + 4 * QUOTE_LIMIT);
        EXPECT_TRUE(is_valid_utf8(quoted));
        EXPECT_FALSE(has_control_character(quoted));
        EXPECT_EQ(quoted.front(), '\'');
        EXPECT_EQ(quoted.back(), '\'');
    }
    // An ordinary name gets the quotes and is otherwise unchanged.
    EXPECT_EQ(quote("/dev/ttyUSB0"), "'/dev/ttyUSB0'");
}

TEST(Text, AsciiCaseAndBlanks) {
    // Only ASCII letters change case. The bytes C3 9C stay as they are, so the same letter in
    // upper and lower case does not compare equal below.
    EXPECT_EQ(lower_ascii("RGBW (8Bit) \xC3\x9C"), "rgbw (8bit) \xC3\x9C");
    EXPECT_TRUE(equals_ignoring_case("Static_R", "static_r"));
    // The comparison does not trim: one trailing blank makes the names differ.
    EXPECT_FALSE(equals_ignoring_case("static_r", "static_r "));
    EXPECT_FALSE(equals_ignoring_case("\xC3\x9C", "\xC3\xBC"));
    EXPECT_EQ(trim_blanks(" \t\r\n 7 \v\f"), "7");
    // The no-break space is not among the blanks that are trimmed, so its two bytes remain.
    EXPECT_EQ(trim_blanks(" \xC2\xA0"), "\xC2\xA0");
}
