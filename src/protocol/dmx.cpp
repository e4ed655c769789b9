/*
 * Turns one tube command into the 513 bytes of a configuration frame, and maps command codes to
 * names and back. The constructor stores the header and target in bytes_, one operation appends
 * its code and parameters, and get_message() inserts the length and adds the CRC. An operation
 * tests its input before it appends, so a refused value leaves no half-written command behind. A
 * refusal is kept in failure_, which silences later operations and is returned in place of a
 * frame. The COMMANDS table is separate from the builder and serves the lookups at the end.
 */
#include "protocol/dmx.h"

#include <algorithm>
#include <utility>

#include "protocol/crc16.h"

namespace orven {

namespace {

// One past the largest value a u32 field can hold. The 1 is widened to 64 bits first because
// shifting a 32-bit int by 32 is undefined.
constexpr std::int64_t U32_LIMIT = std::int64_t{1} << 32;

// The last two numbers are the smallest and largest parameter byte count, without the command
// code. They must agree with what the operations below append: set_update_data writes a 4-byte
// remaining length plus 1..64 data bytes, hence 5..68.
constexpr std::array<CommandInfo, 17> COMMANDS{{
    {dmx_cmd::SET_TUBE_TYPE, "set_tube_type", 1, 1},
    {dmx_cmd::SET_OPERATING_MODE, "set_operating_mode", 1, 1},
    {dmx_cmd::SET_BLACKOUT_TIMEOUT, "set_blackout_timeout", 4, 4},
    {dmx_cmd::RESTART_TUBE, "restart_tube", 0, 0},
    {dmx_cmd::SYNC_TUBE, "sync_tube", 0, 0},
    {dmx_cmd::FACTORY_RESET_TUBE, "factory_reset_tube", 0, 0},
    {dmx_cmd::SET_LED_OUTPUT, "set_led_output", 1, 1},
    {dmx_cmd::SET_RGBW_STATIC_COLORS, "set_rgbw_static_colors", 3, 3},
    {dmx_cmd::SET_TW_STATIC_COLORS, "set_tw_static_colors", 2, 2},
    {dmx_cmd::SET_TUBE_ADDRESS, "set_tube_address", 2, 2},
    {dmx_cmd::RESTORE_TUBE_ADDRESS, "restore_tube_address", 0, 0},
    {dmx_cmd::ENTER_BOOTLOADER, "enter_bootloader", 0, 0},
    {dmx_cmd::EXIT_BOOTLOADER, "exit_bootloader", 0, 0},
    {dmx_cmd::SET_UPDATE_FILESIZE, "set_update_filesize", 4, 4},
    {dmx_cmd::SET_UPDATE_DATA, "set_update_data", 4 + 1, 4 + FW_CHUNK_SIZE},
    {dmx_cmd::SHOW_ADDRESS, "show_address", 0, 0},
    {dmx_cmd::SHOW_FIRMWARE_VERSION, "show_firmware_version", 0, 0},
}};


// High byte first. The casts keep only the low 16 bits, so callers check the range beforehand: 299
// (0x012B) becomes 01 2B.
void put_u16(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

// High byte first, like put_u16: 300 (0x12C) becomes 00 00 01 2C.
void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 24));
    out.push_back(static_cast<std::uint8_t>(value >> 16));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

// Joins the quoted names of a table with commas for the "expected one of" part of a refusal, so
// the message follows the table when entries change.
template <typename Code, std::size_t N>
std::string known_names(const std::array<NamedCode<Code>, N>& table) {
    std::string known;
    for (const auto& entry : table) {
        known += known.empty() ? "\"" : ", \"";
        known += entry.name;
        known += '"';
    }
    return known;
}

// The value is taken as 64 bits so that colours, addresses and file sizes share one wording, for
// example "target 0 does not fit its field: expected 1..65536".
std::string does_not_fit(std::string_view what, std::int64_t value, std::string_view range) {
    return std::string(what) + " " + std::to_string(value) + " does not fit its field: expected " + std::string(range);
}

}  // namespace

// ---- Building --------------------------------------------------------------------------------

void DmxConfigPacket::refuse(PacketError kind, std::string words) { failure_ = Failure<PacketError>{kind, std::move(words)}; }

DmxConfigPacket::DmxConfigPacket(int target) {
    bytes_.assign(packet::HEADER.begin(), packet::HEADER.end());
    // Target or tube address (1..65536) goes on the wire as the value minus 1.
    if (target < 1 || target > ALL_TUBES) {
        // Only the header is in bytes_ at this point. That is harmless because get_message() looks
        // at failure_ before it reads any bytes.
        refuse(PacketError::out_of_range, does_not_fit("target", target, "1..65536"));
        return;
    }
    // Target 1 is sent as 00 00, and ALL_TUBES (65536) as FF FF. bytes_ now holds 6 bytes, and the
    // command code comes next.
    put_u16(bytes_, static_cast<std::uint32_t>(target - 1));
}

namespace {

template <typename Code, std::size_t N>
std::optional<Code> lookup(const std::array<NamedCode<Code>, N>& table, std::string_view name) {
    return code_for_name(table, name);
}

std::string unknown(std::string_view what, std::string_view name, const std::string& known) {
    return "unknown " + std::string(what) + " \"" + std::string(name) + "\": expected one of " + known;
}

}  // namespace

void DmxConfigPacket::set_tube_type(std::string_view tube_type) {
    // This guard, repeated in the other operations, is what preserves the first failure: refuse()
    // itself would overwrite an earlier one.
    if (failed()) return;
    const auto code = lookup(TUBE_TYPES, tube_type);
    // The message repeats the rejected name in quotes and lists the accepted ones, so the caller
    // can show it as it is.
    if (!code) return refuse(PacketError::unknown_name, unknown("tube type", tube_type, known_names(TUBE_TYPES)));
    bytes_.push_back(dmx_cmd::SET_TUBE_TYPE);
    bytes_.push_back(*code);
}

void DmxConfigPacket::set_operating_mode(std::string_view mode) {
    if (failed()) return;
    const auto code = lookup(OPERATING_MODES, mode);
    if (!code) return refuse(PacketError::unknown_name, unknown("operating mode", mode, known_names(OPERATING_MODES)));
    bytes_.push_back(dmx_cmd::SET_OPERATING_MODE);
    bytes_.push_back(*code);
}

void DmxConfigPacket::set_blackout_timeout(std::string_view label) {
    if (failed()) return;
    const auto seconds = lookup(BLACKOUT_TIMEOUTS, label);
    if (!seconds) return refuse(PacketError::unknown_name, unknown("blackout label", label, known_names(BLACKOUT_TIMEOUTS)));
    bytes_.push_back(dmx_cmd::SET_BLACKOUT_TIMEOUT);
    // The table's code for a label is a number of seconds, sent as four bytes; the label itself
    // never goes on the wire.
    put_u32(bytes_, *seconds);
}

void DmxConfigPacket::restart_tube() {
    if (!failed()) bytes_.push_back(dmx_cmd::RESTART_TUBE);
}

void DmxConfigPacket::sync_tube() {
    if (!failed()) bytes_.push_back(dmx_cmd::SYNC_TUBE);
}

void DmxConfigPacket::factory_reset_tube() {
    if (!failed()) bytes_.push_back(dmx_cmd::FACTORY_RESET_TUBE);
}

void DmxConfigPacket::set_led_output(std::string_view led_mode) {
    // A name outside the tables adds nothing: the packet stays without a command.
    if (failed()) return;
    if (auto mode = find_led_mode(led_mode)) {
        bytes_.push_back(dmx_cmd::SET_LED_OUTPUT);
        bytes_.push_back(mode->code);
    }
}

namespace {

// Each value 0..255, or the words for the first that is not.
template <std::size_t N>
std::string first_misfit(const std::array<int, N>& values, const std::array<std::string_view, N>& names) {
    // Stops at the first bad value, so a message names one field only. An empty string means that
    // all values fit, which works because does_not_fit() never returns an empty one.
    for (std::size_t i = 0; i < N; ++i) {
        if (values[i] < 0 || values[i] > 255) return does_not_fit(names[i], values[i], "0..255");
    }
    return {};
}

}  // namespace

void DmxConfigPacket::set_rgbw_static_colors(const std::array<int, 3>& rgb) {
    if (failed()) return;
    // The check has to come before the casts below, which would silently wrap: red 300 would be
    // sent as 44.
    if (std::string misfit = first_misfit<3>(rgb, {"red", "green", "blue"}); !misfit.empty())
        return refuse(PacketError::out_of_range, std::move(misfit));
    bytes_.insert(bytes_.end(), {dmx_cmd::SET_RGBW_STATIC_COLORS, static_cast<std::uint8_t>(rgb[0]),
                                 static_cast<std::uint8_t>(rgb[1]), static_cast<std::uint8_t>(rgb[2])});
}

void DmxConfigPacket::set_tw_static_colors(const std::array<int, 2>& level_balance) {
    if (failed()) return;
    if (std::string misfit = first_misfit<2>(level_balance, {"level", "balance"}); !misfit.empty())
        return refuse(PacketError::out_of_range, std::move(misfit));
    bytes_.insert(bytes_.end(), {dmx_cmd::SET_TW_STATIC_COLORS, static_cast<std::uint8_t>(level_balance[0]),
                                 static_cast<std::uint8_t>(level_balance[1])});
}

// The new address is a parameter and is separate from the packet's target, which selects the tube
// that receives the command. Both use the minus 1 form, so 512 is sent as 01 FF.
void DmxConfigPacket::set_tube_address(int address) {
    if (failed()) return;
    if (address < 1 || address > ALL_TUBES)
        return refuse(PacketError::out_of_range, does_not_fit("new address", address, "1..65536"));
    bytes_.push_back(dmx_cmd::SET_TUBE_ADDRESS);
    put_u16(bytes_, static_cast<std::uint32_t>(address - 1));
}

void DmxConfigPacket::restore_tube_address() {
    if (!failed()) bytes_.push_back(dmx_cmd::RESTORE_TUBE_ADDRESS);
}

void DmxConfigPacket::enter_bootloader() {
    if (!failed()) bytes_.push_back(dmx_cmd::ENTER_BOOTLOADER);
}

void DmxConfigPacket::exit_bootloader() {
    if (!failed()) bytes_.push_back(dmx_cmd::EXIT_BOOTLOADER);
}

void DmxConfigPacket::set_update_filesize(std::int64_t size) {
    if (failed()) return;
    // The 64-bit argument lets a negative or too large size be seen and refused here instead of
    // wrapping in the cast to 32 bits.
    if (size < 0 || size >= U32_LIMIT) return refuse(PacketError::out_of_range, does_not_fit("file size", size, "0..4294967295"));
    bytes_.push_back(dmx_cmd::SET_UPDATE_FILESIZE);
    put_u32(bytes_, static_cast<std::uint32_t>(size));
}

void DmxConfigPacket::set_update_data(std::int64_t remaining, std::span<const std::uint8_t> data) {
    if (failed()) return;
    if (remaining < 0 || remaining >= U32_LIMIT)
        return refuse(PacketError::out_of_range, does_not_fit("remaining length", remaining, "0..4294967295"));
    // An empty chunk is refused too, in line with the minimum of 5 parameter bytes in COMMANDS.
    if (data.empty() || data.size() > FW_CHUNK_SIZE) {
        return refuse(PacketError::out_of_range,
                      "firmware data of " + std::to_string(data.size()) + " bytes does not fit: expected 1..64 bytes");
    }
    bytes_.push_back(dmx_cmd::SET_UPDATE_DATA);
    // The remaining length precedes the data. A full chunk gives 6 + 1 + 4 + 64 = 75 bytes in
    // bytes_ and a packet length of 77.
    put_u32(bytes_, static_cast<std::uint32_t>(remaining));
    bytes_.insert(bytes_.end(), data.begin(), data.end());
}

void DmxConfigPacket::show_address() {
    if (!failed()) bytes_.push_back(dmx_cmd::SHOW_ADDRESS);
}

void DmxConfigPacket::show_firmware_version() {
    if (!failed()) bytes_.push_back(dmx_cmd::SHOW_FIRMWARE_VERSION);
}

// Works on a fresh frame and leaves bytes_ unchanged, so it can be called repeatedly with the same
// result. With restart_tube, bytes_ has 7 bytes, the length is 9, and the CRC lands at offsets 9
// and 10.
FrameResult DmxConfigPacket::get_message() const {
    if (failure_) return *failure_;
    // 1. Length: the bytes so far plus the two length bytes themselves.
    const std::size_t length = bytes_.size() + 2;
    if (length > packet::MAX_LENGTH) {
        // Only reachable by applying several commands to one packet; the CRC would not fit.
        return fail(PacketError::too_long,
                    "packet length " + std::to_string(length) + " does not fit a frame: expected at most 511");
    }
    Frame frame{};  // 3. every byte after the CRC stays zero
    // bytes_ has no gap for the length, so it is copied in two parts: the 4 header bytes stay in
    // place, and everything from the target on moves up by two. The length must be in the frame
    // before the CRC is calculated, since the CRC covers it.
    std::copy(bytes_.begin(), bytes_.begin() + packet::LENGTH_OFFSET, frame.begin());
    frame[packet::LENGTH_OFFSET] = static_cast<std::uint8_t>(length >> 8);
    frame[packet::LENGTH_OFFSET + 1] = static_cast<std::uint8_t>(length);
    std::copy(bytes_.begin() + packet::LENGTH_OFFSET, bytes_.end(), frame.begin() + packet::TARGET_OFFSET);

    // 2. Checksum over the L bytes, high byte first.
    const std::uint16_t crc = CRC16().calculate(std::span<const std::uint8_t>(frame.data(), length));
    frame[length] = static_cast<std::uint8_t>(crc >> 8);
    frame[length + 1] = static_cast<std::uint8_t>(crc);
    return frame;
}

// ---- Commands --------------------------------------------------------------------------------

const CommandInfo* find_command(std::uint8_t code) {
    // The returned pointer refers to the constant table, so it stays valid for the whole run and
    // the caller does not own it.
    for (const auto& info : COMMANDS) {
        if (info.code == code) return &info;
    }
    return nullptr;
}

std::string_view command_name(std::uint8_t code) {
    const CommandInfo* info = find_command(code);
    return info ? info->name : std::string_view{};
}

// The name must match exactly, including case.
std::optional<std::uint8_t> command_code(std::string_view name) {
    for (const auto& info : COMMANDS) {
        if (info.name == name) return info.code;
    }
    return std::nullopt;
}

}  // namespace orven
