#include "services/text.h"

#include <vector>

namespace orven {

namespace {

// Length of the well-formed UTF-8 sequence that starts at t[i], or 0 when none does.
std::size_t utf8_length_at(std::string_view t, std::size_t i) {
    const auto lead = static_cast<unsigned char>(t[i]);
    if (lead < 0x80) return 1;
    // Length of the sequence and the allowed range of its second byte, which is where overlongs
    // (E0, F0), surrogates (ED) and values above U+10FFFF (F4) are ruled out.
    std::size_t length = 0;
    unsigned char second_min = 0x80;
    unsigned char second_max = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead == 0xE0) {
        length = 3;
        second_min = 0xA0;
    } else if (lead == 0xED) {
        length = 3;
        second_max = 0x9F;
    } else if (lead >= 0xE1 && lead <= 0xEF) {
        length = 3;
    } else if (lead == 0xF0) {
        length = 4;
        second_min = 0x90;
    } else if (lead >= 0xF1 && lead <= 0xF3) {
        length = 4;
    } else if (lead == 0xF4) {
        length = 4;
        second_max = 0x8F;
    } else {
        return 0;  // a continuation byte without lead, C0/C1 (overlong) or F5..FF
    }
    if (t.size() - i < length) return 0;
    const auto second = static_cast<unsigned char>(t[i + 1]);
    if (second < second_min || second > second_max) return 0;
    for (std::size_t k = 2; k < length; ++k) {
        const auto b = static_cast<unsigned char>(t[i + k]);
        if (b < 0x80 || b > 0xBF) return 0;
    }
    return length;
}

// Whether the well-formed sequence of `length` bytes at t[i] is a control character.
bool is_control(std::string_view t, std::size_t i, std::size_t length) {
    const auto lead = static_cast<unsigned char>(t[i]);
    if (length == 1) return lead < 0x20 || lead == 0x7F;
    return length == 2 && lead == 0xC2 && static_cast<unsigned char>(t[i + 1]) < 0xA0;
}

constexpr std::string_view CUT = "...";

void append_escaped(std::string& out, unsigned char byte) {
    constexpr char digits[] = "0123456789ABCDEF";
    out += "\\x";
    out += digits[byte >> 4];
    out += digits[byte & 0x0F];
}

}  // namespace

std::string printable_excerpt(std::string_view text, std::size_t max_chars, bool keep_end) {
    // Each character of the output in turn: where it ends in `out` and the width so far.
    struct Mark {
        std::size_t end;
        std::size_t width;
    };
    std::string out;
    std::vector<Mark> marks;
    std::size_t width = 0;
    std::size_t fits_with_cut = 0;  // length of `out` that leaves room for "..." (head mode)
    const std::size_t room = max_chars > CUT.size() ? max_chars - CUT.size() : 0;
    std::size_t i = 0;
    while (i < text.size() && (keep_end || width <= max_chars)) {
        const std::size_t length = utf8_length_at(text, i);
        if (length == 0 || is_control(text, i, length)) {
            for (std::size_t k = 0; k < (length == 0 ? 1 : length); ++k) {
                append_escaped(out, static_cast<unsigned char>(text[i + k]));
                width += 4;
            }
        } else {
            out.append(text.substr(i, length));
            width += 1;
        }
        i += length == 0 ? 1 : length;
        if (keep_end) marks.push_back({out.size(), width});
        if (width <= room) fits_with_cut = out.size();
    }
    if (i == text.size() && width <= max_chars) return out;

    if (!keep_end) {
        out.resize(fits_with_cut);
        out += CUT;
        return out;
    }
    // The longest tail that fits beside "...": drop whole characters from the front.
    std::size_t start = 0;
    std::size_t dropped_width = 0;
    for (const Mark& m : marks) {
        if (width - dropped_width <= room) break;
        start = m.end;
        dropped_width = m.width;
    }
    return std::string(CUT) + out.substr(start);
}

}  // namespace orven
