#include "app/values.h"

#include "base/matching.h"
#include "base/numbers.h"
#include "base/text.h"
#include "protocol/dmx.h"

namespace orven {

namespace {

std::string join(const std::vector<std::string_view>& names, std::string_view separator) {
    std::string text;
    for (std::string_view n : names) {
        if (!text.empty()) text += separator;
        text += n;
    }
    return text;
}

template <typename Table>
std::vector<std::string_view> names_of(const Table& table) {
    std::vector<std::string_view> names;
    for (const auto& entry : table) names.push_back(entry.name);
    return names;
}

// "unknown <what> 'text'", with the nearest of `candidates` (the earlier one on a tie) or else
// `hint`.
Failure<ValueError> unknown(std::string_view what, std::string_view text,
                                const std::vector<std::string_view>& candidates, std::string_view hint) {
    const std::string suggestion = did_you_mean(trim_blanks(text), candidates);
    return fail(ValueError::invalid, "unknown " + std::string(what) + " " + quote(text) +
                     (suggestion.empty() ? ": " + std::string(hint) : suggestion));
}

// The name in `names` that `text` spells, letter case and blanks around it aside.
ValueResult<std::string_view> match_name(std::string_view what, std::string_view text,
                                             const std::vector<std::string_view>& names, std::string_view hint) {
    for (std::string_view name : names) {
        if (equals_ignoring_case(trim_blanks(text), name)) return name;
    }
    return unknown(what, text, names, hint);
}

}  // namespace

ValueResult<int> parse_target(std::string_view text) {
    if (equals_ignoring_case(trim_blanks(text), "all")) return ALL_TUBES;
    if (const auto t = parse_whole_number(text, 1, 512)) return *t;
    return fail(ValueError::invalid, "invalid target " + quote(text) + ": expected a tube address 1..512 or all");
}

ValueResult<int> parse_address(std::string_view text) {
    if (const auto a = parse_whole_number(text, 1, 512)) return *a;
    return fail(ValueError::invalid, "invalid address " + quote(text) + ": expected 1..512");
}

template <std::size_t N>
ValueResult<std::array<int, N>> parse_colour(std::string_view option, std::string_view text,
                                                 std::string_view shape) {
    const auto invalid = [&] {
        return fail(ValueError::invalid, "invalid " + std::string(option) + " " + quote(text) + ": expected " +
                         std::string(shape) + ", each 0..255");
    };
    std::array<int, N> values{};
    std::size_t at = 0;
    std::string_view rest = text;
    for (;;) {
        const auto comma = rest.find(',');
        const auto value = parse_whole_number(rest.substr(0, comma), 0, 255);
        if (at >= N || !value) return invalid();
        values[at++] = *value;
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    if (at != N) return invalid();
    return values;
}

template ValueResult<std::array<int, 1>> parse_colour<1>(std::string_view, std::string_view, std::string_view);
template ValueResult<std::array<int, 2>> parse_colour<2>(std::string_view, std::string_view, std::string_view);
template ValueResult<std::array<int, 3>> parse_colour<3>(std::string_view, std::string_view, std::string_view);

ValueResult<std::string_view> parse_operating_mode(std::string_view text) {
    const auto names = names_of(OPERATING_MODES);
    return match_name("mode", text, names, "expected " + join(names, ", "));
}

ValueResult<std::string_view> parse_blackout(std::string_view text) {
    const auto names = names_of(BLACKOUT_TIMEOUTS);
    return match_name("blackout timeout", text, names, "expected one of " + join(names, ", "));
}

std::string tube_type_short_name(std::string_view tube_type) {
    return lower_ascii(tube_type.substr(0, tube_type.find(' ')));
}

ValueResult<std::string_view> parse_tube_type(std::string_view text) {
    const auto names = names_of(TUBE_TYPES);
    std::vector<std::string> short_names;
    for (std::string_view name : names) short_names.push_back(tube_type_short_name(name));
    const std::string_view wanted = trim_blanks(text);
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (equals_ignoring_case(wanted, names[i]) || equals_ignoring_case(wanted, short_names[i])) return names[i];
    }
    std::vector<std::string_view> candidates(short_names.begin(), short_names.end());
    candidates.insert(candidates.end(), names.begin(), names.end());
    const std::vector<std::string_view> short_views(short_names.begin(), short_names.end());
    return unknown("tube type", text, candidates,
                   "expected one of " + join(short_views, ", ") + " (or " + join(names, ", ") + ")");
}

int address_step(std::string_view tube_type) { return tube_type == TUBE_TYPES[0].name ? 3 : 2; }

std::vector<LedMode> offered_led_modes() {
    std::vector<LedMode> modes(RGBW_LED_MODES.begin(), RGBW_LED_MODES.end());
    modes.insert(modes.end(), TW_LED_MODES.begin(), TW_LED_MODES.end());
    return modes;
}

ValueResult<LedMode> parse_led_mode(std::string_view text) {
    const auto modes = offered_led_modes();
    const std::string_view wanted = trim_blanks(text);
    for (const LedMode& mode : modes) {
        if (equals_ignoring_case(wanted, mode.name) || equals_ignoring_case(wanted, mode.short_name)) return mode;
    }
    // Suggest in the spelling the user chose: the name ("RGBW (8Bit)") or the short name.
    const bool long_form = wanted.find_first_of(" (") != std::string_view::npos;
    std::vector<std::string_view> candidates;
    for (bool names : {long_form, !long_form}) {
        for (const LedMode& mode : modes) candidates.push_back(names ? mode.name : mode.short_name);
    }
    return unknown("LED mode", text, candidates, "orven-dmx modes lists them");
}

std::string_view colour_option(ColourKind kind) {
    switch (kind) {
        case ColourKind::rgb: return "--rgb R,G,B";
        case ColourKind::white: return "--white LEVEL";
        case ColourKind::tw: return "--tw LEVEL,BALANCE";
        case ColourKind::none: break;
    }
    return {};
}

}  // namespace orven
