#pragma once
// The values a user gives the tool, on the companion's command line or in a rig file: tube
// targets and addresses, colours, and names from the protocol's tables (operating modes, LED
// modes, blackout labels, tube types). Numbers are read as every number the tool takes from a
// user is (base/numbers.h: blanks around, a sign, "1_000"), within their range. Names match
// without regard to case; an LED mode also by its short name ("rgbw-8bit"), a tube type also by
// its first word ("rgbw"). A value that is not valid is told with the value quoted (escaped and
// cut short) and, for a near miss, the nearest valid one: "invalid address '600': expected
// 1..512".

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "protocol/modes.h"

namespace orven {

// The only way a value fails: it is not one the tool takes; the words say why.
enum class ValueError { invalid };
template <class T>
using ValueResult = Result<T, ValueError>;

// "all" (ALL_TUBES) or a tube address 1..512.
ValueResult<int> parse_target(std::string_view text);
// A tube address 1..512.
ValueResult<int> parse_address(std::string_view text);
// `N` comma-separated values 0..255; `option` and `shape` name them in the error ("--rgb", "R,G,B";
// a rig file: "rgb", "R,G,B").
template <std::size_t N>
ValueResult<std::array<int, N>> parse_colour(std::string_view option, std::string_view text,
                                                 std::string_view shape);

// The table names, as the protocol spells them.
ValueResult<std::string_view> parse_operating_mode(std::string_view text);
ValueResult<std::string_view> parse_blackout(std::string_view text);
ValueResult<std::string_view> parse_tube_type(std::string_view text);
// An LED mode the window offers (RGBW and TW tubes), by name or short name.
ValueResult<LedMode> parse_led_mode(std::string_view text);

// The LED modes the window offers, in its list order (RGBW tubes, then TW tubes).
std::vector<LedMode> offered_led_modes();
// A tube type's short name: its first word in lower case ("RGBW Tube" -> "rgbw").
std::string tube_type_short_name(std::string_view tube_type);
// How far apart two tubes of a type must be so that their channels do not overlap: the window's
// address step buttons, 3 for an RGBW tube and 2 for the others.
int address_step(std::string_view tube_type);

// What a static mode's colour option looks like ("--rgb R,G,B"); empty for ColourKind::none.
std::string_view colour_option(ColourKind kind);

}  // namespace orven
