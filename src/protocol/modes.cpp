/*
 * Answers LED mode lookups from constant tables: a tube type gives a view of a whole list, a name
 * or code gives a copy of the first match.
 */
#include "protocol/modes.h"

namespace orven {

namespace {

// The last list is searched by name and code too, although led_modes_for_tube returns it for no
// tube.
constexpr std::array<std::span<const LedMode>, 3> ALL_LED_MODE_LISTS{
    std::span<const LedMode>(RGBW_LED_MODES), std::span<const LedMode>(TW_LED_MODES),
    std::span<const LedMode>(CHANNEL_CONTROL_LED_MODES)};

template <typename Match>
std::optional<LedMode> find_led_mode_if(Match match) {
    for (const auto list : ALL_LED_MODE_LISTS) {
        for (const LedMode& mode : list) {
            if (match(mode)) return mode;
        }
    }
    return std::nullopt;
}

}  // namespace

std::span<const LedMode> led_modes_for_tube(std::string_view tube_type) {
    if (tube_type == TUBE_TYPES[0].name) return RGBW_LED_MODES;
    if (tube_type == TUBE_TYPES[1].name) return TW_LED_MODES;
    return {};
}

std::optional<LedMode> find_led_mode(std::string_view name) {
    return find_led_mode_if([name](const LedMode& mode) { return mode.name == name; });
}

std::optional<LedMode> find_led_mode(std::uint8_t code) {
    return find_led_mode_if([code](const LedMode& mode) { return mode.code == code; });
}

ColourKind colour_kind(std::string_view led_mode) {
    const auto mode = find_led_mode(led_mode);
    // The result does not tell an unknown name from a mode that needs no colour.
    return mode ? mode->colour : ColourKind::none;
}

}  // namespace orven
