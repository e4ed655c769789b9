#pragma once
// Text that comes from outside the tool (a settings file, a server's answer) and may end up in a
// message: checking that it is UTF-8, and making a short, printable excerpt of it.

#include <cstddef>
#include <string>
#include <string_view>

#include "base/text.h"

namespace orven {

// `text` as it may be shown in a message: well-formed UTF-8 is kept, control characters and bytes
// that are not UTF-8 are written as \xNN (one escape per byte), and the result has at most
// `max_chars` characters (an escape counts as its four): when cut, it ends in "...". With
// `keep_end` the end is kept instead and the result starts with "..." (for paths, where the file
// name matters most). Reads no further into `text` than the excerpt needs unless `keep_end` is set.
std::string printable_excerpt(std::string_view text, std::size_t max_chars, bool keep_end = false);

}  // namespace orven
