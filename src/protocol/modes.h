#pragma once
// The names the user picks and the codes they become on the wire: tube types, operating modes,
// blackout timeouts and LED modes. The LED modes are kept as one list per tube type, in the order
// the window offers them, each with the colour its static form asks for; the window, the
// communicator and the companion all read these tables.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace orven {

template <typename Code>
struct NamedCode {
    std::string_view name;
    Code code;
};

inline constexpr std::array<NamedCode<std::uint8_t>, 3> TUBE_TYPES{{
    {"RGBW Tube", 0x00}, {"TW Tube", 0x01}, {"MV4R Tube", 0x02}}};
inline constexpr std::array<NamedCode<std::uint8_t>, 3> OPERATING_MODES{{
    {"live", 0x00}, {"config", 0x01}, {"test", 0x02}}};
// Label as shown in the Auto Blackout list, value in seconds.
inline constexpr std::array<NamedCode<std::uint32_t>, 9> BLACKOUT_TIMEOUTS{{
    {"Disabled", 0}, {"1s", 1}, {"5s", 5}, {"10s", 10}, {"30s", 30},
    {"1min", 60}, {"5min", 300}, {"10min", 600}, {"30min", 1800}}};

// Lookups in the tables above: the code for an exact name, or the name for a code.
template <typename Code, std::size_t N>
constexpr std::optional<Code> code_for_name(const std::array<NamedCode<Code>, N>& table, std::string_view name) {
    for (const auto& entry : table) {
        if (entry.name == name) return entry.code;
    }
    return std::nullopt;
}

template <typename Code, std::size_t N>
constexpr std::optional<std::string_view> name_for_code(const std::array<NamedCode<Code>, N>& table, Code code) {
    for (const auto& entry : table) {
        if (entry.code == code) return entry.name;
    }
    return std::nullopt;
}

// What a static LED mode asks for before it is set: an RGB colour, a white level, or a
// tunable-white level and balance. Every other mode needs nothing.
enum class ColourKind { none, rgb, white, tw };

struct LedMode {
    std::string_view name;        // the text the user picks, e.g. "RGBW (8Bit)"
    std::string_view short_name;  // the same as one word for the command line, e.g. "rgbw-8bit"
    std::uint8_t code;            // high nibble: colour layout, low nibble: 1 8-bit, 2 16-bit, 3 static
    ColourKind colour;
};

// The LED modes of an RGBW tube, in list order.
inline constexpr std::array<LedMode, 12> RGBW_LED_MODES{{
    {"RGBW_MIX (8Bit)", "rgbw-mix-8bit", 0x21, ColourKind::none},
    {"RGBW (8Bit)", "rgbw-8bit", 0x11, ColourKind::none},
    {"RGB (8Bit)", "rgb-8bit", 0x31, ColourKind::none},
    {"W (8Bit)", "w-8bit", 0x41, ColourKind::none},
    {"RGBW_MIX (16Bit)", "rgbw-mix-16bit", 0x22, ColourKind::none},
    {"RGBW (16Bit)", "rgbw-16bit", 0x12, ColourKind::none},
    {"RGB (16Bit)", "rgb-16bit", 0x32, ColourKind::none},
    {"W (16Bit)", "w-16bit", 0x42, ColourKind::none},
    {"RGBW_MIX (Static)", "rgbw-mix-static", 0x23, ColourKind::rgb},
    {"RGBW (Static)", "rgbw-static", 0x13, ColourKind::rgb},
    {"RGB (Static)", "rgb-static", 0x33, ColourKind::rgb},
    {"W (Static)", "w-static", 0x43, ColourKind::white},
}};

// The LED modes of a tunable-white tube, in list order.
inline constexpr std::array<LedMode, 3> TW_LED_MODES{{
    {"TW (8Bit)", "tw-8bit", 0x51, ColourKind::none},
    {"TW (16Bit)", "tw-16bit", 0x52, ColourKind::none},
    {"TW (Static)", "tw-static", 0x53, ColourKind::tw},
}};

// Encodable, but offered for no tube type.
inline constexpr std::array<LedMode, 2> CHANNEL_CONTROL_LED_MODES{{
    {"CHANNEL_CONTROL (8Bit)", "channel-control-8bit", 0x01, ColourKind::none},
    {"CHANNEL_CONTROL (16Bit)", "channel-control-16bit", 0x02, ColourKind::none},
}};

// The LED modes offered for a tube type name ("RGBW Tube", "TW Tube"); empty for any other.
std::span<const LedMode> led_modes_for_tube(std::string_view tube_type);

// Every encodable LED mode, by its exact name or by its code.
std::optional<LedMode> find_led_mode(std::string_view name);
std::optional<LedMode> find_led_mode(std::uint8_t code);

// The colour a mode asks for; none for a name that is no LED mode.
ColourKind colour_kind(std::string_view led_mode);

}  // namespace orven
