#pragma once
// Text: UTF-8 checks, ASCII case and blanks, and text from outside the tool (a port name, a file
// name, a server's answer, the system's words) made safe to show in a message, a status line, a
// terminal or a log: always well-formed UTF-8, on one line, and short.
//
// Printable forms keep well-formed UTF-8 as it is and write each control character (C0, DEL,
// C1), each direction mark or override and each byte that is not part of well-formed UTF-8 as
// \xNN, one escape per byte. Limits
// count the characters of the result as shown: an escape counts as its four characters, and the
// cut mark "…" as one.

#include <cstddef>
#include <string>
#include <string_view>

namespace orven {

// ---- UTF-8 -------------------------------------------------------------------------------------

// The sequence at the start of `text`: its code point and length in bytes. Length 0 when the
// first byte starts no well-formed sequence (overlong forms, surrogates and values above
// U+10FFFF are not well-formed) or `text` is empty.
struct CodePoint {
    char32_t value = 0;
    std::size_t length = 0;
};
CodePoint decode_utf8(std::string_view text);

// True when `text` is well-formed UTF-8.
bool is_valid_utf8(std::string_view text);
// C0 (U+0000..U+001F, line breaks and tabs included), DEL or C1 (U+0080..U+009F).
bool is_control(char32_t c);
// The marks and overrides that change the direction text is shown in (U+200E, U+200F,
// U+202A..U+202E, U+2066..U+2069): a name holding one could make a message read otherwise.
bool is_direction_control(char32_t c);
// True when `text` holds a control character; bytes that are not UTF-8 are not looked at.
bool has_control_character(std::string_view text);

// ---- ASCII -------------------------------------------------------------------------------------

std::string lower_ascii(std::string_view text);
bool equals_ignoring_case(std::string_view a, std::string_view b);
// ASCII blanks: space, tab, line feed, carriage return, vertical tab, form feed.
bool is_blank(char c);
std::string_view trim_blanks(std::string_view text);

// ---- Printable ---------------------------------------------------------------------------------

// The cut mark of the shortened forms.
inline constexpr std::string_view ELLIPSIS = "\u2026";
// How many characters a quoted name or argument keeps.
inline constexpr std::size_t QUOTE_LIMIT = 60;

// `text` in printable form, with each backslash doubled as well (so \xNN cannot be mistaken for
// the text's own). With a `limit`, at most that many characters: the beginning, then "…".
std::string printable(std::string_view text);
std::string printable(std::string_view text, std::size_t limit);
// The same, keeping the end instead: "…", then the last characters (for paths, whose file name
// matters most).
std::string printable_tail(std::string_view text, std::size_t limit);

// A name or argument as messages quote it: 'text', printable, at most `limit` characters inside
// the quotes.
std::string quote(std::string_view text, std::size_t limit = QUOTE_LIMIT);

// Prose from outside (the system's words, a reason) on one line: line breaks and tabs become
// blanks, blanks around it are dropped, other control characters and bytes that are not UTF-8 are
// escaped; backslashes stay as they are (a quoted name inside has doubled them already). At most
// `limit` characters, then "…".
std::string one_line(std::string_view text, std::size_t limit);

}  // namespace orven
