#pragma once
// Frames as the journal holds them (decoded), for the tests of what the tubes were told: a frame
// built by the packet's own calls for `target`, the settings the tests send most, and the moment
// their journal entries start at.

#include <chrono>

#include "protocol/dmx.h"
#include "protocol/frame_decoder.h"

namespace orven::test_support {

inline constexpr std::chrono::system_clock::time_point T0{std::chrono::hours(24 * 365 * 50)};

// The frame `apply` makes of a packet for `target`, decoded.
template <typename Apply>
DecodedFrame frame(int target, Apply apply) {
    DmxConfigPacket packet(target);
    apply(packet);
    return decode_frame(packet.get_message().value()).value();
}

inline DecodedFrame mode(int target, const char* name) {
    return frame(target, [&](DmxConfigPacket& p) { p.set_operating_mode(name); });
}
inline DecodedFrame led(int target, const char* name) {
    return frame(target, [&](DmxConfigPacket& p) { p.set_led_output(name); });
}
inline DecodedFrame rgb(int target, int r, int g, int b) {
    return frame(target, [&](DmxConfigPacket& p) { p.set_rgbw_static_colors({r, g, b}); });
}
inline DecodedFrame set_address(int target, int address) {
    return frame(target, [&](DmxConfigPacket& p) { p.set_tube_address(address); });
}

}  // namespace orven::test_support
