#pragma once
// Whole numbers typed by a user or read from a file.

#include <concepts>
#include <cstdint>
#include <optional>
#include <string_view>

namespace orven {

// A whole decimal number in lo..hi, read as Python's int() reads decimal text: blanks around it,
// an optional sign, digits with single underscores between them ("1_000"). Empty for anything
// else, and for a number outside lo..hi however many digits it has.
std::optional<std::int64_t> parse_whole_number(std::string_view text, std::int64_t lo, std::int64_t hi);

template <std::integral T>
std::optional<T> parse_whole_number(std::string_view text, T lo, T hi) {
    const auto value = parse_whole_number(text, static_cast<std::int64_t>(lo), static_cast<std::int64_t>(hi));
    if (!value) return std::nullopt;
    return static_cast<T>(*value);
}

}  // namespace orven
