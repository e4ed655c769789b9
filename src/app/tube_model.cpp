/*
 * Simulates a row of tubes: each frame picks the tubes it is for by their present address, then
 * changes their stored state as text ready for display. An address frame is followed by a second
 * pass that looks for tubes now sharing an address because of it. The tubes are created once by
 * the constructor and keep their order and numbers from then on; only their state changes.
 * Collision lists and the rendered table are worked out afresh from that state on each call.
 */
#include "app/tube_model.h"

#include <algorithm>
#include <array>
#include <map>
#include <span>

#include "protocol/dmx.h"
#include "protocol/modes.h"

namespace orven {

namespace {

// Reads two bytes, high byte first, and checks no bounds: p must hold at least at + 2 bytes.
std::uint32_t u16(std::span<const std::uint8_t> p, std::size_t at) {
    return (std::uint32_t{p[at]} << 8) | std::uint32_t{p[at + 1]};
}

// An unknown code is shown as its number, such as "code 7", so the table still tells what was
// sent.
template <typename Code, std::size_t N>
std::string named(const std::array<NamedCode<Code>, N>& table, Code code) {
    const auto name = name_for_code(table, code);
    return name ? std::string(*name) : "code " + std::to_string(code);
}

// The columns a text takes: its characters (a label may be any UTF-8 text).
std::size_t columns(std::string_view text) {
    // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so a two-byte letter such
    // as é counts once. It takes one column for each code point.
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The map yields addresses in ascending order, and the numbers under each are ascending too,
// because the tubes are visited in number order.
std::map<int, std::vector<std::size_t>> by_address(const std::vector<ModelTube>& tubes) {
    std::map<int, std::vector<std::size_t>> at;
    for (const ModelTube& t : tubes) at[t.address].push_back(t.number);
    return at;
}

}  // namespace

std::string TubeCollision::text() const {
    std::string names;
    for (std::size_t i = 0; i < tubes.size(); ++i) {
        // The last name is joined with "and", the ones before it with commas: 1, 2 and 5 become
        // "1, 2 and 5".
        if (i > 0) names += i + 1 == tubes.size() ? " and " : ", ";
        names += std::to_string(tubes[i]);
    }
    return "tubes " + names + (tubes.size() == 2 ? " are both" : " are all") + " at address " +
           std::to_string(address) + ": no command can tell them apart any more";
}

TubeModel::TubeModel(const std::vector<Start>& tubes) {
    for (const Start& s : tubes) {
        ModelTube t;
        t.number = tubes_.size() + 1;
        t.label = s.label;
        t.address = s.address;
        tubes_.push_back(std::move(t));
    }
}

std::vector<TubeCollision> TubeModel::apply(const DecodedFrame& frame) {
    const std::span<const std::uint8_t> p(frame.parameters);
    const CommandInfo* info = find_command(frame.command);
    // A frame with an unknown command or a wrong parameter count still counts in the frames of the
    // tubes it is for, but changes nothing else. The byte reads in the switch below rely on this
    // check.
    const bool sound = info && p.size() >= info->min_parameters && p.size() <= info->max_parameters;
    const bool moves = sound && (frame.command == dmx_cmd::SET_TUBE_ADDRESS ||
                                 frame.command == dmx_cmd::RESTORE_TUBE_ADDRESS);

    // Who the frame is for is decided before any of them moves.
    std::vector<ModelTube*> chosen;
    // Were tubes chosen while others moved, one moved onto the target address could be picked up
    // by the same frame. The pointers stay valid because tubes_ does not grow here.
    for (ModelTube& t : tubes_) {
        if (frame.target == ALL_TUBES || t.address == frame.target) chosen.push_back(&t);
    }
    std::vector<std::pair<const ModelTube*, int>> moved;  // and the address it had
    for (ModelTube* t : chosen) {
        ++t->frames;
        // Taken before the switch overwrites the address, since the collision pass compares old
        // and new.
        if (moves) moved.emplace_back(t, t->address);
        if (!sound) continue;
        switch (frame.command) {
            case dmx_cmd::SET_TUBE_ADDRESS:
                t->before_set = t->address;
                t->address = static_cast<int>(u16(p, 0)) + 1;
                break;
            case dmx_cmd::RESTORE_TUBE_ADDRESS:
                // before_set is kept, so a second restore changes nothing: a tube set from 5 to 9
                // goes back to 5 and then stays at 5.
                if (t->before_set) t->address = *t->before_set;
                break;
            case dmx_cmd::SET_TUBE_TYPE: t->tube_type = named(TUBE_TYPES, p[0]); break;
            case dmx_cmd::SET_OPERATING_MODE: t->mode = named(OPERATING_MODES, p[0]); break;
            case dmx_cmd::SET_BLACKOUT_TIMEOUT:
                // Joins two 16-bit halves, high half first: bytes 0, 0, 1, 44 give 0 << 16 | 300 =
                // 300 seconds.
                t->blackout = named(BLACKOUT_TIMEOUTS, (u16(p, 0) << 16) | u16(p, 2));
                break;
            case dmx_cmd::SET_LED_OUTPUT: {
                const auto mode = find_led_mode(p[0]);
                t->led_mode = mode ? std::string(mode->name) : "code " + std::to_string(p[0]);
                break;
            }
            case dmx_cmd::SET_RGBW_STATIC_COLORS:
                t->colour = "rgb " + std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
                break;
            case dmx_cmd::SET_TW_STATIC_COLORS:
                t->colour = "tw " + std::to_string(p[0]) + "," + std::to_string(p[1]);
                break;
            // `info` is not null here, because a frame without it is not sound and never reaches
            // the switch.
            default: t->other = std::string(info->name); break;
        }
    }
    if (!moves) return {};
    // A meeting is new where a tube that moved now shares its address (with a tube that stayed
    // there or with one that moved too).
    std::vector<TubeCollision> made;
    std::vector<int> checked;
    for (const auto& [tube, was] : moved) {
        const int address = tube->address;
        // A tube that ended where it began makes no meeting by itself, and each address is
        // reported once. With tubes 1, 2 and 3 at 1, 4 and 9, a set-address 9 to all reports
        // address 9 from tube 1, skips it for tube 2 as already checked, and skips tube 3 as
        // unmoved.
        if (address == was || std::find(checked.begin(), checked.end(), address) != checked.end()) continue;
        checked.push_back(address);
        TubeCollision c{address, {}};
        // Searches all tubes, not just the moved ones, so that those already at the address are
        // named too.
        for (const ModelTube& t : tubes_) {
            if (t.address == address) c.tubes.push_back(t.number);
        }
        if (c.tubes.size() > 1) made.push_back(std::move(c));
    }
    return made;
}

std::vector<TubeCollision> TubeModel::collisions() const {
    std::vector<TubeCollision> all;
    for (const auto& [address, numbers] : by_address(tubes_)) {
        if (numbers.size() > 1) all.push_back(TubeCollision{address, numbers});
    }
    return all;
}

std::vector<std::string> TubeModel::render(std::size_t max_lines) const {
    static constexpr std::array<std::string_view, 10> HEADINGS{
        "TUBE", "ADDRESS", "LABEL", "FRAMES", "MODE", "TUBE TYPE", "LED MODE", "COLOUR", "BLACKOUT", "LAST OTHER"};
    const auto shared = by_address(tubes_);
    std::vector<std::array<std::string, HEADINGS.size()>> cells;
    for (const ModelTube& t : tubes_) {
        const auto dash = [](const std::string& s) { return s.empty() ? std::string("-") : s; };
        const bool met = shared.at(t.address).size() > 1;
        cells.push_back({std::to_string(t.number), std::to_string(t.address) + (met ? " (shared)" : ""),
                         dash(t.label), std::to_string(t.frames), dash(t.mode), dash(t.tube_type), dash(t.led_mode),
                         dash(t.colour), dash(t.blackout), dash(t.other)});
    }
    std::array<std::size_t, HEADINGS.size()> width{};
    for (std::size_t c = 0; c < HEADINGS.size(); ++c) width[c] = HEADINGS[c].size();
    for (const auto& row : cells) {
        for (std::size_t c = 0; c < row.size(); ++c) width[c] = std::max(width[c], columns(row[c]));
    }
    const auto join = [&](auto&& cell_of) {
        std::string line;
        for (std::size_t c = 0; c < HEADINGS.size(); ++c) {
            const std::string cell(cell_of(c));
            line += cell;
            // Pads to the column's width plus two spaces. The last column gets no padding, so
            // lines do not end in blanks.
            if (c + 1 < HEADINGS.size()) line.append(width[c] - std::min(width[c], columns(cell)) + 2, ' ');
        }
        return line;
    };
    std::vector<std::string> lines;
    if (max_lines == 0) return lines;
    lines.push_back(join([&](std::size_t c) { return HEADINGS[c]; }));
    // The header counts as a line. With 10 tubes and max_lines 5, 11 > 5 cuts the table: header, 3
    // tubes and a note of 7 more make 5 lines. With 2 lines only the header and the note remain,
    // and with 1 the header alone.
    const bool cut = max_lines != SIZE_MAX && cells.size() + 1 > max_lines;
    const std::size_t shown = cut ? (max_lines > 2 ? max_lines - 2 : 0) : cells.size();
    for (std::size_t i = 0; i < shown; ++i) lines.push_back(join([&](std::size_t c) { return cells[i][c]; }));
    if (cut && max_lines > 1) {
        lines.push_back("... " + std::to_string(cells.size() - shown) + " more tubes (a taller terminal shows them)");
    }
    return lines;
}

}  // namespace orven
