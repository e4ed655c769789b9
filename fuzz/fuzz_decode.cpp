// libFuzzer harness for the frame decoder.
//
//   built by fuzz/CMakeLists.txt (scripts/ci-fuzz.sh fuzz_decode)
//
// Any input must decode without crashing, and every frame the decoder accepts must be exactly the
// frame DmxConfigPacket builds from the decoded target, command and parameters.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "protocol/dmx.h"
#include "protocol/frame_decoder.h"

using namespace orven;

namespace {

std::uint32_t u32_at(const std::vector<std::uint8_t>& p, std::size_t offset) {
    return (std::uint32_t{p[offset]} << 24) | (std::uint32_t{p[offset + 1]} << 16) |
           (std::uint32_t{p[offset + 2]} << 8) | std::uint32_t{p[offset + 3]};
}

Frame rebuild(const DecodedFrame& decoded) {
    const auto& p = decoded.parameters;
    DmxConfigPacket packet(decoded.target);
    switch (decoded.command) {
        case dmx_cmd::SET_TUBE_TYPE: packet.set_tube_type(*name_for_code(TUBE_TYPES, p[0])); break;
        case dmx_cmd::SET_OPERATING_MODE:
            packet.set_operating_mode(*name_for_code(OPERATING_MODES, p[0]));
            break;
        case dmx_cmd::SET_BLACKOUT_TIMEOUT:
            packet.set_blackout_timeout(*name_for_code(BLACKOUT_TIMEOUTS, u32_at(p, 0)));
            break;
        case dmx_cmd::RESTART_TUBE: packet.restart_tube(); break;
        case dmx_cmd::SYNC_TUBE: packet.sync_tube(); break;
        case dmx_cmd::FACTORY_RESET_TUBE: packet.factory_reset_tube(); break;
        case dmx_cmd::SET_LED_OUTPUT: packet.set_led_output(find_led_mode(p[0])->name); break;
        case dmx_cmd::SET_RGBW_STATIC_COLORS: packet.set_rgbw_static_colors({p[0], p[1], p[2]}); break;
        case dmx_cmd::SET_TW_STATIC_COLORS: packet.set_tw_static_colors({p[0], p[1]}); break;
        case dmx_cmd::SET_TUBE_ADDRESS: packet.set_tube_address(((p[0] << 8) | p[1]) + 1); break;
        case dmx_cmd::RESTORE_TUBE_ADDRESS: packet.restore_tube_address(); break;
        case dmx_cmd::ENTER_BOOTLOADER: packet.enter_bootloader(); break;
        case dmx_cmd::EXIT_BOOTLOADER: packet.exit_bootloader(); break;
        case dmx_cmd::SET_UPDATE_FILESIZE: packet.set_update_filesize(u32_at(p, 0)); break;
        case dmx_cmd::SET_UPDATE_DATA:
            packet.set_update_data(u32_at(p, 0), std::span(p).subspan(4));
            break;
        case dmx_cmd::SHOW_ADDRESS: packet.show_address(); break;
        case dmx_cmd::SHOW_FIRMWARE_VERSION: packet.show_firmware_version(); break;
        default: std::abort();  // decode_frame accepted a command it does not know
    }
    return packet.get_message().value();
}

void check(std::span<const std::uint8_t> input) {
    const DecodeResult result = decode_frame(input);
    if (!result.ok()) {
        if (result.words().empty() || decode_error_name(result.kind()).empty()) std::abort();
        return;
    }
    if (describe_frame(result.value()).empty()) std::abort();
    const Frame again = rebuild(result.value());
    if (input.size() != again.size() || std::memcmp(input.data(), again.data(), again.size()) != 0) {
        std::abort();  // accepted, but not what the builder makes of the same command
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    check(std::span(data, size));
    // Most inputs are not 513 bytes long; also try them cut or zero-filled to a whole frame so
    // the checks past the size reach every input.
    if (size != FRAME_SIZE) {
        Frame frame{};
        std::memcpy(frame.data(), data, size < FRAME_SIZE ? size : FRAME_SIZE);
        check(frame);
    }
    return 0;
}
