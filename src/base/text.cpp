#include "base/text.h"

#include <cstdint>
#include <vector>

namespace orven {

CodePoint decode_utf8(std::string_view text) {
    if (text.empty()) return {};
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
        // E0 would allow overlong forms below A0, ED the surrogates from A0 on.
        const std::uint8_t lo = b0 == 0xE0 ? 0xA0 : 0x80;
        const std::uint8_t hi = b0 == 0xED ? 0x9F : 0xBF;
        if (!continuation(1, lo, hi) || !continuation(2)) return {};
        return {static_cast<char32_t>((b0 & 0x0Fu) << 12 | (byte(1) & 0x3Fu) << 6 | (byte(2) & 0x3Fu)), 3};
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        // F0 would allow overlong forms below 90, F4 values above U+10FFFF from 90 on.
        const std::uint8_t lo = b0 == 0xF0 ? 0x90 : 0x80;
        const std::uint8_t hi = b0 == 0xF4 ? 0x8F : 0xBF;
        if (!continuation(1, lo, hi) || !continuation(2) || !continuation(3)) return {};
        return {static_cast<char32_t>((b0 & 0x07u) << 18 | (byte(1) & 0x3Fu) << 12 | (byte(2) & 0x3Fu) << 6 |
                                      (byte(3) & 0x3Fu)),
                4};
    }
    return {};  // a continuation byte without its lead, C0/C1 (overlong), F5..FF
}

bool is_valid_utf8(std::string_view text) {
    while (!text.empty()) {
        const CodePoint cp = decode_utf8(text);
        if (cp.length == 0) return false;
        text.remove_prefix(cp.length);
    }
    return true;
}

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

bool is_direction_control(char32_t c) {
    return c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

bool has_control_character(std::string_view text) {
    while (!text.empty()) {
        const CodePoint cp = decode_utf8(text);
        if (cp.length != 0 && is_control(cp.value)) return true;
        text.remove_prefix(cp.length == 0 ? 1 : cp.length);
    }
    return false;
}

std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

namespace {

void append_escape(std::string& out, std::uint8_t byte) {
    constexpr char digits[] = "0123456789ABCDEF";
    out += "\\x";
    out += digits[byte >> 4];
    out += digits[byte & 0x0F];
}

enum class Style {
    name,   // backslashes doubled
    prose,  // backslashes kept, line breaks and tabs as blanks
};

// The printable form of the character (or lone byte) at the start of `text`, appended to `out`.
// Returns the bytes of `text` it took and the characters it added.
struct Piece {
    std::size_t taken;
    std::size_t width;
};

Piece append_piece(std::string& out, std::string_view text, Style style) {
    const CodePoint cp = decode_utf8(text);
    if (cp.length == 0) {
        append_escape(out, static_cast<std::uint8_t>(text[0]));
        return {1, 4};
    }
    if (cp.value == '\\' && style == Style::name) {
        out += "\\\\";
        return {1, 2};
    }
    if (style == Style::prose && (cp.value == '\n' || cp.value == '\r' || cp.value == '\t')) {
        out += ' ';
        return {1, 1};
    }
    if (is_control(cp.value) || is_direction_control(cp.value)) {
        for (std::size_t i = 0; i < cp.length; ++i) append_escape(out, static_cast<std::uint8_t>(text[i]));
        return {cp.length, 4 * cp.length};
    }
    out.append(text.substr(0, cp.length));
    return {cp.length, 1};
}

// The beginning of `text` in printable form, at most `limit` characters with the cut mark. Reads
// no further into `text` than the result needs.
std::string printable_head(std::string_view text, std::size_t limit, Style style) {
    std::string out;
    std::size_t width = 0;
    std::size_t fits_with_mark = 0;  // the length of `out` that leaves room for the mark
    while (!text.empty()) {
        const Piece piece = append_piece(out, text, style);
        text.remove_prefix(piece.taken);
        width += piece.width;
        if (width + 1 <= limit) fits_with_mark = out.size();
        if (width > limit) break;
    }
    if (text.empty() && width <= limit) return out;
    if (limit == 0) return {};
    out.resize(fits_with_mark);
    out += ELLIPSIS;
    return out;
}

}  // namespace

std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) text.remove_prefix(append_piece(out, text, Style::name).taken);
    return out;
}

std::string printable(std::string_view text, std::size_t limit) { return printable_head(text, limit, Style::name); }

std::string printable_tail(std::string_view text, std::size_t limit) {
    // Every character's printable form, then the longest tail that fits beside the mark.
    std::string out;
    std::vector<std::size_t> starts;  // where each character's form starts in `out`
    std::vector<std::size_t> widths;
    std::size_t width = 0;
    while (!text.empty()) {
        starts.push_back(out.size());
        const Piece piece = append_piece(out, text, Style::name);
        text.remove_prefix(piece.taken);
        widths.push_back(piece.width);
        width += piece.width;
    }
    if (width <= limit) return out;
    if (limit == 0) return {};
    std::size_t kept = 0;
    std::size_t first = starts.size();
    while (first > 0 && kept + widths[first - 1] + 1 <= limit) {
        --first;
        kept += widths[first];
    }
    return std::string(ELLIPSIS) + (first < starts.size() ? out.substr(starts[first]) : std::string());
}

std::string quote(std::string_view text, std::size_t limit) { return "'" + printable(text, limit) + "'"; }

std::string one_line(std::string_view text, std::size_t limit) {
    // Blanks around the text, line breaks included, are not shown.
    return printable_head(trim_blanks(text), limit, Style::prose);
}

}  // namespace orven
