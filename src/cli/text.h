#pragma once
// Text from outside the program (arguments, file names, what the system says about a port) made
// safe to show on a terminal, where control characters would reach the terminal itself (JSON has
// its own: base/json.h).

#include <cstddef>
#include <string>
#include <string_view>

#include "base/text.h"

namespace orven {

// An argument as an error line quotes it: 'text', printable, at most `limit` characters (base's
// quote).
inline std::string quote_arg(std::string_view arg, std::size_t limit = QUOTE_LIMIT) { return quote(arg, limit); }

// The program's error line: "orven-dmx: " and the message on one line (line breaks become
// blanks), printable (but for backslashes, which quote_arg has doubled already), at most
// ERROR_LIMIT characters, and a line break.
inline constexpr std::size_t ERROR_LIMIT = 500;
std::string error_line(std::string_view message);

// An argument as a command line to type again shows it: as it is when it holds only letters,
// digits and _ @ % + = : , . / -, else in single quotes (a quote inside as '\''); '' when empty.
std::string shell_word(std::string_view arg);

// `text` cut into lines of at most `width` columns at blanks, every line but the first indented
// by `indent` blanks (the first continues where the caller's line is). A word longer than a line
// stands alone. Columns are counted in UTF-8 characters.
std::string wrap(std::string_view text, std::size_t indent, std::size_t width, std::size_t first_column = 0);

}  // namespace orven
