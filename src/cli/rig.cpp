#include "cli/rig.h"

#include <algorithm>
#include <array>
#include <span>

#include "protocol/dmx.h"

namespace orven {

namespace {

constexpr std::size_t ALL_ROW = 0;
constexpr std::size_t BEYOND_ROW = 513;
constexpr int HIGHEST_ADDRESS = 512;

// A target that is neither ALL_TUBES nor 1..512 falls into the shared last row, so the result is a
// valid index below MAX_ROWS.
std::size_t row_index(int target) {
    if (target == ALL_TUBES) return ALL_ROW;
    if (target >= 1 && target <= HIGHEST_ADDRESS) return static_cast<std::size_t>(target);
    return BEYOND_ROW;
}

int row_target(std::size_t index) {
    if (index == ALL_ROW) return ALL_TUBES;
    if (index == BEYOND_ROW) return HIGHEST_ADDRESS + 1;
    return static_cast<int>(index);
}

}  // namespace

std::string target_label(int target) {
    if (target == ALL_TUBES) return "all";
    if (target > HIGHEST_ADDRESS) return "513..65535";
    return std::to_string(target);
}

struct Rig::Transfer {
    int target = 0;
    std::optional<std::uint32_t> announced;
    std::uint64_t received = 0;
    std::uint64_t chunks = 0;
    bool in_order = true;
    std::string problem;
    bool complete = false;  // ended: its last chunk, or abandoned
    std::string abandoned;  // why it ended without its last chunk
    std::string sha256;
    Sha256 hash;

    // Only the first problem is kept. in_order never goes back to true, which also stops the
    // hashing in apply() and rules out a SHA-256.
    void fail(std::string why) {
        if (!in_order) return;
        in_order = false;
        problem = std::move(why);
    }

    FirmwareDone done() const {
        return FirmwareDone{target, announced, received, chunks, in_order, problem, sha256, abandoned};
    }

    // Setting complete keeps a later frame or finish() from ending the transfer a second time.
    // sha256 is left empty.
    FirmwareDone abandon(std::string why) {
        complete = true;
        abandoned = std::move(why);
        return done();
    }

    std::string describe() const {
        std::string text = announced ? std::to_string(*announced) + " bytes announced" : std::string("no size announced");
        text += ", " + std::to_string(received) + " received in " + std::to_string(chunks) +
                (chunks == 1 ? " chunk" : " chunks");
        text += in_order ? ", in order" : ", out of order (" + problem + ")";
        if (!abandoned.empty()) {
            text += ", abandoned: " + abandoned;
        } else if (complete) {
            text += sha256.empty() ? ", ended; no SHA-256: the chunks do not make up the announced image"
                                   : ", complete";
        }
        return text;
    }
};

struct Rig::Row {
    std::uint64_t frames = 0;
    ToldSettings told;  // the settings and the address command
    std::string bootloader, other;
    std::unique_ptr<Transfer> transfer;  // the last transfer to this target
};

Rig::Rig() : rows_(MAX_ROWS) {}
// Defined here because destroying the rows needs Row and Transfer as complete types, which the
// header only declares.
Rig::~Rig() = default;

// Creates the row on first use, which is what makes a target appear in the table. Rows are never
// removed.
Rig::Row& Rig::row_for(int target) {
    auto& row = rows_[row_index(target)];
    if (!row) row = std::make_unique<Row>();
    return *row;
}

std::size_t Rig::rows() const {
    return static_cast<std::size_t>(std::count_if(rows_.begin(), rows_.end(), [](const auto& r) { return r != nullptr; }));
}

std::vector<FirmwareDone> Rig::apply(const DecodedFrame& frame, std::chrono::system_clock::time_point when) {
    Row& row = row_for(frame.target);
    ++row.frames;
    std::vector<FirmwareDone> ended;
    // A transfer still waiting for chunks ends with another frame for its target, and with a new
    // transfer in its row (the addresses beyond 512 share one).
    if (row.transfer && !row.transfer->complete && frame.command != dmx_cmd::SET_UPDATE_DATA) {
        const bool same_target = row.transfer->target == frame.target;
        if (frame.command == dmx_cmd::SET_UPDATE_FILESIZE) {
            ended.push_back(row.transfer->abandon(same_target ? "replaced by a new size frame"
                                                              : "replaced by a transfer to another address"));
        } else if (same_target) {
            ended.push_back(row.transfer->abandon("interrupted by " + std::string(command_name(frame.command))));
        }
    }
    const std::span<const std::uint8_t> p(frame.parameters);
    if (row.told.apply(frame, when)) return ended;
    switch (frame.command) {
        case dmx_cmd::ENTER_BOOTLOADER: row.bootloader = "entered"; break;
        case dmx_cmd::EXIT_BOOTLOADER: row.bootloader = "left"; break;
        case dmx_cmd::SET_UPDATE_FILESIZE: {
            row.transfer = std::make_unique<Transfer>();
            Transfer& t = *row.transfer;
            t.target = frame.target;
            t.announced = u32_at(p, 0);
            if (*t.announced == 0) {
                t.complete = true;
                t.sha256 = t.hash.finish_hex();
                ended.push_back(t.done());
            }
            break;
        }
        case dmx_cmd::SET_UPDATE_DATA: {
            if (row.transfer && !row.transfer->complete && row.transfer->target != frame.target) {
                // Another address beyond 512, which shares the row.
                ended.push_back(row.transfer->abandon("replaced by a transfer to another address"));
            }
            if (!row.transfer || row.transfer->complete) {
                row.transfer = std::make_unique<Transfer>();
                row.transfer->target = frame.target;
                row.transfer->fail("data without a size frame before it");
            }
            Transfer& t = *row.transfer;
            const std::uint32_t remaining = u32_at(p, 0);
            const auto data = p.subspan(4);
            const std::uint64_t chunk = ++t.chunks;
            const std::string which = "chunk " + std::to_string(chunk);
            if (t.announced && remaining != *t.announced - std::min<std::uint64_t>(t.received, *t.announced)) {
                t.fail(which + " carried remaining " + std::to_string(remaining) + ", expected " +
                       std::to_string(*t.announced - std::min<std::uint64_t>(t.received, *t.announced)));
            } else if (t.announced && t.received > *t.announced) {
                t.fail(which + " went beyond the announced size");
            } else if (remaining > FW_CHUNK_SIZE && data.size() != FW_CHUNK_SIZE) {
                t.fail(which + " carried " + std::to_string(data.size()) + " bytes with " + std::to_string(remaining) +
                       " remaining, expected 64");
            } else if (remaining < data.size()) {
                t.fail(which + " carried " + std::to_string(data.size()) + " bytes with only " +
                       std::to_string(remaining) + " remaining");
            }
            t.received += data.size();
            if (t.in_order) t.hash.update(data);
            if (remaining <= data.size()) {
                t.complete = true;
                const bool whole = t.in_order && t.announced && t.received == *t.announced;
                t.sha256 = whole ? t.hash.finish_hex() : std::string();
                ended.push_back(t.done());
            }
            break;
        }
        default:
            row.other = std::string(command_name(frame.command));
            break;
    }
    return ended;
}

// Transfers come back in row order, all tubes first; those already ended are not reported again.
std::vector<FirmwareDone> Rig::finish() {
    std::vector<FirmwareDone> ended;
    for (const auto& row : rows_) {
        if (row && row->transfer && !row->transfer->complete) {
            ended.push_back(row->transfer->abandon("unfinished when the line ended"));
        }
    }
    return ended;
}

std::vector<std::string> Rig::render(std::size_t max_lines) const {
    static constexpr std::array<std::string_view, 10> HEADINGS{
        "TARGET", "FRAMES", "MODE", "TUBE TYPE", "LED MODE", "COLOUR", "ADDRESS", "BLACKOUT", "BOOTLOADER", "LAST OTHER"};
    // All tubes first, then the addresses in order, then those beyond 512.
    std::vector<std::size_t> order;
    if (rows_[ALL_ROW]) order.push_back(ALL_ROW);
    for (std::size_t i = 1; i < MAX_ROWS; ++i) {
        if (rows_[i]) order.push_back(i);
    }

    std::vector<std::array<std::string, HEADINGS.size()>> cells;
    std::vector<std::string> transfers;
    for (std::size_t i : order) {
        const Row& r = *rows_[i];
        auto dash = [](const std::string& s) { return s.empty() ? std::string("-") : s; };
        const ToldWords told = told_words(r.told);
        cells.push_back({target_label(row_target(i)), std::to_string(r.frames), dash(told.mode), dash(told.tube_type),
                         dash(told.led_mode), dash(told.colour), dash(told.address), dash(told.blackout),
                         dash(r.bootloader), dash(r.other)});
        if (r.transfer) {
            transfers.push_back("firmware to " + target_label(row_target(i)) + ": " + r.transfer->describe());
            if (!r.transfer->sha256.empty()) transfers.push_back("  SHA-256 " + r.transfer->sha256);
        }
    }

    std::array<std::size_t, HEADINGS.size()> width{};
    for (std::size_t c = 0; c < HEADINGS.size(); ++c) width[c] = HEADINGS[c].size();
    for (const auto& line : cells) {
        for (std::size_t c = 0; c < line.size(); ++c) width[c] = std::max(width[c], line[c].size());
    }
    auto join = [&](auto&& cell_of) {
        std::string line;
        for (std::size_t c = 0; c < HEADINGS.size(); ++c) {
            const std::string cell(cell_of(c));
            line += cell;
            if (c + 1 < HEADINGS.size()) line.append(width[c] - cell.size() + 2, ' ');
        }
        return line;
    };

    std::vector<std::string> lines;
    if (order.empty()) {
        lines.push_back("nothing commanded yet");
        return lines;
    }
    // The header, the transfers and the line saying what was left out always fit when there is
    // room for them; the table rows take what is left.
    const std::size_t fixed = 1 + transfers.size();
    const std::size_t room = max_lines > fixed + 1 ? max_lines - fixed - 1 : 1;
    const bool cut = cells.size() > room + 1 && max_lines != SIZE_MAX;
    const std::size_t shown = cut ? room : cells.size();
    lines.push_back(join([&](std::size_t c) { return HEADINGS[c]; }));
    for (std::size_t i = 0; i < shown; ++i) lines.push_back(join([&](std::size_t c) { return cells[i][c]; }));
    if (cut) lines.push_back("... " + std::to_string(cells.size() - shown) + " more targets (a taller terminal shows them)");
    for (auto& t : transfers) lines.push_back(std::move(t));
    if (max_lines != SIZE_MAX && lines.size() > max_lines) lines.resize(max_lines);
    return lines;
}

}  // namespace orven
