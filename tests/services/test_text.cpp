// Text from outside the tool: UTF-8 checks and the short, printable excerpts messages quote.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/text.h"

using namespace orven;
using namespace std::string_literals;

// Checks three text functions against tables of known answers: UTF-8 validity, the presence of
// control characters, and the shortened, escaped excerpts. Each test walks its table and puts the
// row's name in the trace, so a failure says which input broke. The excerpt test also passes its
// output through the other two functions, so an excerpt has to be valid UTF-8 without control
// characters whatever bytes went in.
TEST(Utf8, KnownAnswers) {
    struct Case {
        const char* name;
        std::string bytes;
        bool valid;
    };
    using namespace std::string_literals;
    // Rows sit on both sides of each boundary: C2 80 is U+0080 and passes, while C1 BF would spell
    // a value below U+0080 in two bytes and fails. The `s` suffix keeps the embedded NUL, at which
    // a plain literal would end the string. "\xC3" "A" is split because the hex escape would
    // otherwise take the A as another digit.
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
    // C1 controls are matched as characters, not bytes: C2 85 and C2 9F count, C2 A0 just past the
    // range does not. A broken lead byte must not swallow what follows, so the line break after a
    // lone C2 is still found.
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

TEST(Text, PrintableExcerpts) {
    struct Case {
        const char* name;
        std::string text;
        // Counts characters of the result, dots and escapes included: eleven digits with a limit
        // of 10 give seven digits and "...".
        std::size_t max_chars;
        // True cuts from the front and puts the dots first, which keeps the file name of a long
        // path.
        bool keep_end;
        std::string expected;
    };
    // An escape takes four characters and goes in whole or not at all. "ab\x01\x02" would need 10
    // with a limit of 8; the dots leave room for 5, and "ab" plus one escape is already 6, so the
    // result is "ab...".
    const std::vector<Case> cases = {
        {"fits", "static_r", 10, false, "static_r"},
        {"exactly the limit", "0123456789", 10, false, "0123456789"},
        {"one over", "0123456789A", 10, false, "0123456..."},
        {"long", std::string(100000, 'x'), 8, false, "xxxxx..."},
        {"characters, not bytes", "\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC", 4, false, "\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC"},
        {"multi-byte never split", "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC", 4, false,
         "\xE2\x82\xAC..."},
        {"controls escaped", "a\nb\tc\0d\x1B"s, 40, false, "a\\x0Ab\\x09c\\x00d\\x1B"},
        {"C1 escaped byte by byte", "a\xC2\x85", 40, false, "a\\xC2\\x85"},
        {"invalid bytes escaped", "caf\xE9 \xFF", 40, false, "caf\\xE9 \\xFF"},
        {"an escape is never split", "ab\x01\x02", 8, false, "ab..."},
        {"end kept", "/home/user/.orven/dmx_config.ini", 17, true, "...dmx_config.ini"},
        {"end kept, fits", "/a/b.ini", 15, true, "/a/b.ini"},
        {"end kept, escapes", "/tmp/\xE9/x\n.ini", 12, true, "...x\\x0A.ini"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = printable_excerpt(c.text, c.max_chars, c.keep_end);
        EXPECT_EQ(out, c.expected);
        EXPECT_TRUE(is_valid_utf8(out));
        EXPECT_FALSE(has_control_character(out));
    }
}
