#include "cli/text.h"

#include <cstdint>
#include <cstdio>

namespace orven {

namespace {

// One UTF-8 sequence at the start of `text`: its code point and length, or length 0 when the
// first byte starts no valid sequence (overlong forms, surrogates and values above U+10FFFF are
// not valid).
struct CodePoint {
    char32_t value = 0;
    std::size_t length = 0;
};

CodePoint next_code_point(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const auto continuation = [&](std::size_t i, std::uint8_t lo = 0x80, std::uint8_t hi = 0xBF) {
        return i < text.size() && byte(i) >= lo && byte(i) <= hi;
    };
    const std::uint8_t b0 = byte(0);
    if (b0 < 0x80) return {b0, 1};
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        if (!continuation(1)) return {};
        return {static_cast<char32_t>((b0 & 0x1Fu) << 6 | (byte(1) & 0x3Fu)), 2};
    }
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        const std::uint8_t lo = b0 == 0xE0 ? 0xA0 : 0x80;
        const std::uint8_t hi = b0 == 0xED ? 0x9F : 0xBF;
        if (!continuation(1, lo, hi) || !continuation(2)) return {};
        return {static_cast<char32_t>((b0 & 0x0Fu) << 12 | (byte(1) & 0x3Fu) << 6 | (byte(2) & 0x3Fu)), 3};
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        const std::uint8_t lo = b0 == 0xF0 ? 0x90 : 0x80;
        const std::uint8_t hi = b0 == 0xF4 ? 0x8F : 0xBF;
        if (!continuation(1, lo, hi) || !continuation(2) || !continuation(3)) return {};
        return {static_cast<char32_t>((b0 & 0x07u) << 18 | (byte(1) & 0x3Fu) << 12 | (byte(2) & 0x3Fu) << 6 |
                                      (byte(3) & 0x3Fu)),
                4};
    }
    return {};
}

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

void append_hex_escape(std::string& out, std::uint8_t byte) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned>(byte));
    out += buf;
}

// Appends the printable form of the sequence (or lone byte) at the start of `text`; returns how
// many bytes it took. A backslash is doubled when `backslash` (so that \xNN is unambiguous).
std::size_t append_printable(std::string& out, std::string_view text, bool backslash = true) {
    const CodePoint cp = next_code_point(text);
    if (cp.length == 0) {
        append_hex_escape(out, static_cast<std::uint8_t>(text[0]));
        return 1;
    }
    if (cp.value == '\\' && backslash) {
        out += "\\\\";
    } else if (is_control(cp.value)) {
        for (std::size_t i = 0; i < cp.length; ++i) append_hex_escape(out, static_cast<std::uint8_t>(text[i]));
    } else {
        out.append(text.substr(0, cp.length));
    }
    return cp.length;
}

}  // namespace

std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) text.remove_prefix(append_printable(out, text));
    return out;
}

namespace {

std::string printable_prefix(std::string_view text, std::size_t limit, bool backslash) {
    std::string out;
    std::size_t shown = 0;
    while (!text.empty() && shown < limit) {
        text.remove_prefix(append_printable(out, text, backslash));
        ++shown;
    }
    if (!text.empty()) out += "\u2026";
    return out;
}

}  // namespace

std::string printable(std::string_view text, std::size_t limit) { return printable_prefix(text, limit, true); }

std::string quote_arg(std::string_view arg, std::size_t limit) { return "'" + printable(arg, limit) + "'"; }

std::string error_line(std::string_view message) {
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.remove_suffix(1);
    std::string one_line(message);
    for (char& c : one_line) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    // Quoted arguments in the message are printable already: their backslashes stay as they are.
    return "orven-dmx: " + printable_prefix(one_line, ERROR_LIMIT, false) + "\n";
}

std::string json_string(std::string_view text) {
    std::string out = "\"";
    while (!text.empty()) {
        const CodePoint cp = next_code_point(text);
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

std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && lower_ascii(a) == lower_ascii(b);
}

std::string wrap(std::string_view text, std::size_t indent, std::size_t width, std::size_t first_column) {
    const auto columns = [](std::string_view word) {
        std::size_t n = 0;
        for (char c : word) {
            if ((static_cast<unsigned char>(c) & 0xC0u) != 0x80u) ++n;  // not a continuation byte
        }
        return n;
    };
    std::string out;
    std::size_t column = first_column;
    bool line_empty = true;
    while (!text.empty()) {
        const std::size_t space = text.find(' ');
        const std::string_view word = text.substr(0, space);
        text.remove_prefix(space == std::string_view::npos ? text.size() : space + 1);
        if (word.empty()) continue;
        const std::size_t w = columns(word);
        if (!line_empty && column + 1 + w > width) {
            out += '\n';
            out.append(indent, ' ');
            column = indent;
            line_empty = true;
        }
        if (!line_empty) {
            out += ' ';
            ++column;
        }
        out += word;
        column += w;
        line_empty = false;
    }
    return out;
}

}  // namespace orven
