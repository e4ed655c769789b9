#pragma once
// JSON documents: built and read as nlohmann::ordered_json (fields keep the order they were put
// in), written on one line as the tool has always written them: {"key": value, "list": [1, 2]}.
//
// Strings from outside (a port name, the system's words, a file's text) need not be UTF-8, and
// nlohmann's own writer throws on such bytes. json_text never throws: each byte that is not part
// of well-formed UTF-8 is written as \ufffd, and every control character (C0, DEL, C1) as a \u
// escape, so a line printed on a terminal cannot reach the terminal itself.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace orven {

using Json = nlohmann::ordered_json;

// `value` on one line: ", " between the members of an object or array, ": " after a key;
// numbers, true, false and null as nlohmann writes them.
std::string json_text(const Json& value);

// A JSON string literal (with its quotes): quote, backslash and control characters escaped,
// each byte that is not part of valid UTF-8 replaced by U+FFFD.
std::string json_string(std::string_view text);

// `text` parsed as one JSON document; discarded (nlohmann's is_discarded()) when it is not one.
// Never throws.
Json parse_json(std::string_view text);

}  // namespace orven
