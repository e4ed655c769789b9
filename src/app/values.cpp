/*
 * Reads the values a user types and gives back either the value or a translated message saying
 * what was expected. Numbers are checked against fixed ranges; names are compared with the
 * protocol tables, letter case and surrounding blanks aside. A match yields the table's own
 * spelling, so later code can compare it with the table exactly. A name that matches nothing goes
 * through one shared helper, which offers the nearest candidate or, failing that, a hint.
 */
#include "app/values.h"

#include "base/matching.h"
#include "base/numbers.h"
#include "base/text.h"
#include "base/words.h"
#include "protocol/dmx.h"

namespace orven {

namespace {

// The separator is added once the text holds something, so the result neither starts nor ends with
// one.
std::string join(const std::vector<std::string_view>& names, std::string_view separator) {
    std::string text;
    for (std::string_view n : names) {
        if (!text.empty()) text += separator;
        text += n;
    }
    return text;
}

// The views point at the names in the table, so the table has to outlive them.
template <typename Table>
std::vector<std::string_view> names_of(const Table& table) {
    std::vector<std::string_view> names;
    for (const auto& entry : table) names.push_back(entry.name);
    return names;
}

// `form` ("unknown mode {}{}") with 'text' and the nearest of `candidates` (the earlier one on a
// tie), or else `hint`.
Failure<ValueError> unknown(const char* form, std::string_view text, const std::vector<std::string_view>& candidates,
                            std::string_view hint) {
    // The form has no space or colon before its second placeholder, so the hint brings its own ":
    // " while a suggestion is put in as it comes.
    const std::string suggestion = did_you_mean(trim_blanks(text), candidates);
    return fail(ValueError::invalid,
                fill(tr(form), {quote(text), suggestion.empty() ? ": " + std::string(hint) : suggestion}));
}

// The name in `names` that `text` spells, letter case and blanks around it aside.
ValueResult<std::string_view> match_name(const char* what, std::string_view text,
                                             const std::vector<std::string_view>& names, std::string_view hint) {
    // Returns the table's name and not the user's text, so the result does not depend on how long
    // `text` lives.
    for (std::string_view name : names) {
        if (equals_ignoring_case(trim_blanks(text), name)) return name;
    }
    return unknown(what, text, names, hint);
}

}  // namespace

ValueResult<int> parse_target(std::string_view text) {
    // The word is tried before the number, and ALL_TUBES shares the int result with the addresses
    // 1..512, so callers must tell it apart from them.
    if (equals_ignoring_case(trim_blanks(text), "all")) return ALL_TUBES;
    if (const auto t = parse_whole_number(text, 1, 512)) return *t;
    return fail(ValueError::invalid,
                fill(tr("invalid target {}: expected a tube address 1..512 or {}"), {quote(text), "all"}));
}

ValueResult<int> parse_address(std::string_view text) {
    if (const auto a = parse_whole_number(text, 1, 512)) return *a;
    return fail(ValueError::invalid, fill(tr("invalid address {}: expected 1..512"), {quote(text)}));
}

// Takes exactly N numbers between commas. One that is out of range, one too many or one too few
// all give the same message, which shows the whole text and not just the bad part.
template <std::size_t N>
ValueResult<std::array<int, N>> parse_colour(std::string_view option, std::string_view text,
                                                 std::string_view shape) {
    const auto invalid = [&] {
        // TRANSLATORS: the column or option (rgb, white, tw, colour, --rgb ...), the value, its shape (R,G,B).
        return fail(ValueError::invalid,
                    fill(tr("invalid {} {}: expected {}, each 0..255"), {option, quote(text), shape}));
    };
    std::array<int, N> values{};
    std::size_t at = 0;
    std::string_view rest = text;
    for (;;) {
        const auto comma = rest.find(',');
        // Without a comma, find gives npos and substr takes all that is left, which is the last
        // number.
        const auto value = parse_whole_number(rest.substr(0, comma), 0, 255);
        // The count is tested before the write below, so a fourth number in "1,2,3,4" is refused
        // when N is 3 and never lands past the array.
        if (at >= N || !value) return invalid();
        values[at++] = *value;
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    // Catches too few numbers: "1,2" with N = 3 leaves the loop with at = 2.
    if (at != N) return invalid();
    return values;
}

// The template's body is only in this source file, so other files can link against just the sizes
// instantiated here; a new size needs its own line.
template ValueResult<std::array<int, 1>> parse_colour<1>(std::string_view, std::string_view, std::string_view);
template ValueResult<std::array<int, 2>> parse_colour<2>(std::string_view, std::string_view, std::string_view);
template ValueResult<std::array<int, 3>> parse_colour<3>(std::string_view, std::string_view, std::string_view);

ValueResult<std::string_view> parse_operating_mode(std::string_view text) {
    const auto names = names_of(OPERATING_MODES);
    return match_name(WORDS("unknown mode {}{}"), text, names, fill(tr("expected {}"), {join(names, ", ")}));
}

ValueResult<std::string_view> parse_blackout(std::string_view text) {
    const auto names = names_of(BLACKOUT_TIMEOUTS);
    return match_name(WORDS("unknown blackout timeout {}{}"), text, names,
                      fill(tr("expected one of {}"), {join(names, ", ")}));
}

// Takes the part before the first blank in lower case: "RGBW Tube" becomes "rgbw". A name without
// a blank is used whole, since substr then gets npos.
std::string tube_type_short_name(std::string_view tube_type) {
    return lower_ascii(tube_type.substr(0, tube_type.find(' ')));
}

// Accepts the full or the short name but returns the full one in both cases, which is the form
// address_step compares with.
ValueResult<std::string_view> parse_tube_type(std::string_view text) {
    const auto names = names_of(TUBE_TYPES);
    std::vector<std::string> short_names;
    for (std::string_view name : names) short_names.push_back(tube_type_short_name(name));
    const std::string_view wanted = trim_blanks(text);
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (equals_ignoring_case(wanted, names[i]) || equals_ignoring_case(wanted, short_names[i])) return names[i];
    }
    // Short names come first, so a tie between the two spellings suggests the short one. The views
    // point into short_names, which must stay unchanged until the message is built.
    std::vector<std::string_view> candidates(short_names.begin(), short_names.end());
    candidates.insert(candidates.end(), names.begin(), names.end());
    const std::vector<std::string_view> short_views(short_names.begin(), short_names.end());
    return unknown(WORDS("unknown tube type {}{}"), text, candidates,
                   fill(tr("expected one of {} (or {})"), {join(short_views, ", "), join(names, ", ")}));
}

// Compares the exact full name of the table's first entry, so a short name or other letter case
// would get 2. The order of TUBE_TYPES matters here.
int address_step(std::string_view tube_type) { return tube_type == TUBE_TYPES[0].name ? 3 : 2; }

// The RGBW modes come before the TW ones, and parse_led_mode takes the first match in this order.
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
    // Two passes put all names of the chosen spelling ahead of the other: for "rgbw8", with no
    // blank or bracket, the short names go first and win a tie.
    for (bool names : {long_form, !long_form}) {
        for (const LedMode& mode : modes) candidates.push_back(names ? mode.name : mode.short_name);
    }
    return unknown(WORDS("unknown LED mode {}{}"), text, candidates, fill(tr("{} lists them"), {"orven-dmx modes"}));
}

// The views returned point at string literals and stay valid; `none` leaves the switch and gives
// an empty view.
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
