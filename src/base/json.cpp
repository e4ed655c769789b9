/*
 * Writes a Json value as one line of text and parses text back into one. json_text starts an empty
 * string, and append_text walks the value recursively, adding to that same string in document
 * order. Object keys and string values both go through json_string, which takes its input one
 * UTF-8 sequence at a time.
 */
#include "base/json.h"

#include <cstdio>

#include "base/text.h"

namespace orven {

namespace {

void append_text(std::string& out, const Json& value) {
    switch (value.type()) {
        case Json::value_t::object: {
            out += '{';
            bool first = true;
            for (const auto& [key, member] : value.items()) {
                if (!first) out += ", ";
                first = false;
                out += json_string(key);
                out += ": ";
                append_text(out, member);
            }
            out += '}';
            return;
        }
        case Json::value_t::array: {
            out += '[';
            bool first = true;
            for (const Json& element : value) {
                if (!first) out += ", ";
                first = false;
                append_text(out, element);
            }
            out += ']';
            return;
        }
        case Json::value_t::string:
            out += json_string(value.get_ref<const std::string&>());
            return;
        case Json::value_t::binary:
            // Never built by the tool; written as the array of its bytes, as JSON has no bytes.
            append_text(out, Json(std::vector<std::uint8_t>(value.get_binary().begin(), value.get_binary().end())));
            return;
        // A discarded value from parse_json would land here too, and dump's text for it is not
        // JSON, so check is_discarded() before writing.
        default:
            // Numbers, booleans, null: nlohmann's own text (no string can be inside).
            out += value.dump();
            return;
    }
}

}  // namespace

std::string json_text(const Json& value) {
    std::string out;
    append_text(out, value);
    return out;
}

std::string json_string(std::string_view text) {
    std::string out = "\"";
    while (!text.empty()) {
        const CodePoint cp = decode_utf8(text);
        // The text is not empty here, so length 0 means a malformed byte. Dropping just that byte
        // lets decoding resume at the next one: a stray FF between two letters costs neither
        // letter.
        if (cp.length == 0) {
            out += "\\ufffd";
            text.remove_prefix(1);
            continue;
        }
        switch (cp.value) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (is_control(cp.value)) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(cp.value));
                    out += buf;
                } else {
                    out.append(text.substr(0, cp.length));
                }
        }
        text.remove_prefix(cp.length);
    }
    out += '"';
    return out;
}

Json parse_json(std::string_view text) {
    return Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
}

}  // namespace orven
