/*
 * Finds the known name closest to a typed word and words the suggestion for it. nearest first
 * measures each candidate with edit_distance against the allowance from max_edits, and tries
 * prefixes when none is within it. did_you_mean puts the winner, quoted, into a translated phrase.
 */
#include "base/matching.h"

#include <algorithm>
#include <numeric>

#include "base/text.h"
#include "base/words.h"

namespace orven {

namespace {

// Longer input than any name is never close; this also bounds the work for a hostile argument.
constexpr std::size_t MAX_COMPARED = 64;

// Lengths 5 to 8 allow two edits, since 5 / 3 = 1 is raised to 2; length 9 allows three and 12
// allows four.
std::size_t max_edits(std::size_t length) {
    if (length <= 4) return 1;
    return std::max<std::size_t>(2, length / 3);
}

}  // namespace

std::size_t edit_distance(std::string_view a_in, std::string_view b_in) {
    const std::string a = lower_ascii(a_in), b = lower_ascii(b_in);
    // Optimal string alignment: three rows of the dynamic programme.
    std::vector<std::size_t> before(b.size() + 1), previous(b.size() + 1), current(b.size() + 1);
    // Row 0: building the first j characters of b from nothing takes j inserts. The row `before`
    // is first read at i = 2, when the swaps have put row 0 there.
    std::iota(previous.begin(), previous.end(), std::size_t{0});
    for (std::size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + cost});
            // Swapped neighbours cost one edit on top of the row two back: "ab" to "ba" is 1, not
            // 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                current[j] = std::min(current[j], before[j - 2] + 1);
            }
        }
        before.swap(previous);
        previous.swap(current);
    }
    // The last swap left the finished row in `previous`; with an empty a it is still row 0, giving
    // b's length.
    return previous[b.size()];
}

std::optional<std::string_view> nearest(std::string_view typed, const std::vector<std::string_view>& candidates) {
    // An empty word would otherwise be one edit from any one-letter candidate.
    if (typed.empty() || typed.size() > MAX_COMPARED) return std::nullopt;
    const auto length_gap = [&](std::string_view c) {
        return c.size() > typed.size() ? c.size() - typed.size() : typed.size() - c.size();
    };
    std::optional<std::string_view> best;
    std::size_t best_distance = 0;
    for (std::string_view candidate : candidates) {
        const std::size_t d = edit_distance(typed, candidate);
        if (d > max_edits(candidate.size())) continue;
        if (!best || d < best_distance || (d == best_distance && length_gap(candidate) < length_gap(*best))) {
            best = candidate;
            best_distance = d;
        }
    }
    if (best) return best;

    // "rest" is three edits from "restart", which allows two, so only this prefix pass finds it.
    if (typed.size() < 3) return std::nullopt;
    const std::string prefix = lower_ascii(typed);
    std::optional<std::string_view> only;
    for (std::string_view candidate : candidates) {
        if (lower_ascii(candidate).starts_with(prefix)) {
            // A second match makes the prefix ambiguous, even when the list merely repeats a name.
            if (only) return std::nullopt;
            only = candidate;
        }
    }
    return only;
}

std::string did_you_mean(std::string_view typed, const std::vector<std::string_view>& candidates) {
    const auto match = nearest(typed, candidates);
    if (!match) return {};
    return fill(tr("; did you mean {}?"), {quote(*match)});
}

}  // namespace orven
