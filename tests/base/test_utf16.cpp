// UTF-8 <-> UTF-16, as Windows file names, the registry and HTTP need it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/utf16.h"

using namespace orven;

// Each row is converted in both directions, so one table also checks that the two functions undo
// each other.
TEST(Utf16, KnownAnswersBothWays) {
    struct Case {
        const char* name;
        std::string utf8;
        std::u16string utf16;
    };
    // A hex escape takes in every hex digit after it, so "\x9F" and "e" are separate literals. The
    // length 3 keeps the zero byte, where a plain char pointer would end.
    const std::vector<Case> cases = {
        {"empty", "", u""},
        {"ASCII", "COM5", u"COM5"},
        {"two-byte", "Gr\xC3\xBC\xC3\x9F" "e", u"Gr\u00FC\u00DFe"},
        {"three-byte", "\xE2\x84\xA2", u"\u2122"},
        {"four-byte: a surrogate pair", "\xF0\x9F\x92\xA1", u"\U0001F4A1"},
        {"largest", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
        {"zero byte kept", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf8_to_utf16(c.utf8), c.utf16);
        EXPECT_EQ(utf16_to_utf8(c.utf16), c.utf8);
    }
}

// Malformed UTF-8 costs one U+FFFD per byte, so the cut-off F0 9F 92 gives three. A lone UTF-16
// surrogate gives one, written as EF BF BD.
TEST(Utf16, WhatIsNotWellFormedBecomesTheReplacementCharacter) {
    EXPECT_EQ(utf8_to_utf16("caf\xE9"), u"caf\uFFFD");
    EXPECT_EQ(utf8_to_utf16("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");  // an encoded surrogate
    EXPECT_EQ(utf8_to_utf16("\xF0\x9F\x92"), u"\uFFFD\uFFFD\uFFFD");  // cut short
    EXPECT_EQ(utf16_to_utf8(std::u16string(1, char16_t{0xD83D})), "\xEF\xBF\xBD");  // lone high surrogate
    EXPECT_EQ(utf16_to_utf8(std::u16string{char16_t{0xDC00}, u'a'}), "\xEF\xBF\xBD" "a");  // lone low one
}
