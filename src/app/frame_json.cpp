/*
 * Turns what a decoded frame carries into JSON values. frame_arguments looks the command up,
 * checks the parameter count against its limits and only then picks the bytes apart; codes go
 * through json_name, which gives null for a code its table lacks.
 */
#include "app/frame_json.h"

#include "protocol/dmx.h"
#include "protocol/modes.h"

namespace orven {

namespace {

template <typename Code, std::size_t N>
Json json_name(const std::array<NamedCode<Code>, N>& table, Code code) {
    const auto name = name_for_code(table, code);
    return name ? Json(std::string(*name)) : Json(nullptr);
}

}  // namespace

Json json_target(int target) { return target == ALL_TUBES ? Json("all") : Json(target); }

Json frame_arguments(const DecodedFrame& frame) {
    const std::span<const std::uint8_t> p(frame.parameters);
    const CommandInfo* info = find_command(frame.command);
    Json args = Json::object();
    // An unknown command or a wrong parameter count gives {}. The indexes below rest on this
    // check, so a command's min_parameters must cover every byte its case reads.
    if (!info || p.size() < info->min_parameters || p.size() > info->max_parameters) return args;
    switch (frame.command) {
        case dmx_cmd::SET_TUBE_TYPE: args["tube_type"] = json_name(TUBE_TYPES, p[0]); break;
        case dmx_cmd::SET_OPERATING_MODE: args["mode"] = json_name(OPERATING_MODES, p[0]); break;
        case dmx_cmd::SET_BLACKOUT_TIMEOUT: {
            const std::uint32_t seconds = u32_at(p, 0);
            args["blackout"] = json_name(BLACKOUT_TIMEOUTS, seconds);
            args["seconds"] = seconds;
            break;
        }
        case dmx_cmd::SET_LED_OUTPUT: {
            const auto mode = find_led_mode(p[0]);
            args["led_mode"] = mode ? Json(std::string(mode->name)) : Json(nullptr);
            args["code"] = p[0];
            break;
        }
        case dmx_cmd::SET_RGBW_STATIC_COLORS:
            args["r"] = p[0];
            args["g"] = p[1];
            args["b"] = p[2];
            break;
        case dmx_cmd::SET_TW_STATIC_COLORS:
            args["level"] = p[0];
            args["balance"] = p[1];
            break;
        // The address is sent counting from 0, high byte first, and shown counting from 1: bytes
        // 0x01 0x00 give 256 + 1 = 257.
        case dmx_cmd::SET_TUBE_ADDRESS: args["address"] = ((unsigned{p[0]} << 8) | p[1]) + 1; break;
        case dmx_cmd::SET_UPDATE_FILESIZE: args["size"] = u32_at(p, 0); break;
        case dmx_cmd::SET_UPDATE_DATA:
            args["remaining"] = u32_at(p, 0);
            // The first four bytes are the remaining count, so 68 parameter bytes carry 64 of
            // data.
            args["length"] = p.size() - 4;
            break;
        default: break;
    }
    return args;
}

}  // namespace orven
