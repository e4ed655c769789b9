#include "base/numbers.h"

#include "base/text.h"

namespace orven {

std::optional<std::int64_t> parse_whole_number(std::string_view text, std::int64_t lo, std::int64_t hi) {
    text = trim_blanks(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    // The magnitude stops growing once it is past any int64's (BEYOND + 1 stands for "more"), so a
    // long run of digits cannot overflow; the range check below then refuses it.
    constexpr std::uint64_t BEYOND = std::uint64_t{1} << 63;
    std::uint64_t magnitude = 0;
    bool after_digit = false;
    for (char c : text) {
        if (c == '_') {
            if (!after_digit) return std::nullopt;
            after_digit = false;
            continue;
        }
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        magnitude = magnitude > (BEYOND - digit) / 10 ? BEYOND + 1 : magnitude * 10 + digit;
        after_digit = true;
    }
    if (!after_digit) return std::nullopt;  // a trailing underscore
    if (magnitude > BEYOND) return std::nullopt;
    std::int64_t value = 0;
    if (negative) {
        value = magnitude == BEYOND ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
    } else {
        if (magnitude == BEYOND) return std::nullopt;
        value = static_cast<std::int64_t>(magnitude);
    }
    if (value < lo || value > hi) return std::nullopt;
    return value;
}

}  // namespace orven
