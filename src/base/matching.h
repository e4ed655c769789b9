#pragma once
// Matching what a user typed against the names a program knows (commands, options, values):
// without regard to case, and with a suggestion when a word is close to a known one ("did you
// mean 'restart'?").

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orven {

// Edits (insert, delete, replace, swap two neighbours) that turn `a` into `b`, letter case
// ignored.
std::size_t edit_distance(std::string_view a, std::string_view b);

// The candidate the user most likely meant by `typed`: the nearest by edit distance when it is
// close enough for the candidate's length (one edit for short names, up to a third of the name
// for long ones), else the only candidate that `typed` (three letters or more) begins. On a tie
// the one closer in length wins, then the earlier one. Nothing when no candidate is close.
std::optional<std::string_view> nearest(std::string_view typed, const std::vector<std::string_view>& candidates);

// "; did you mean 'x'?" for the nearest candidate, or empty.
std::string did_you_mean(std::string_view typed, const std::vector<std::string_view>& candidates);

}  // namespace orven
