#pragma once
// What has been commanded on the line, per target: the rig view of `orven-dmx monitor --rig`,
// and the firmware transfers whose images the monitor fingerprints.
//
// Only what the frames said is kept: the last operating mode, tube type, LED mode, static colour,
// address command and blackout time (app/told.h, as the journal's table keeps them) and the last
// bootloader command sent to each address and to all tubes, never what a tube would make of them. A firmware transfer is followed chunk by chunk against
// the size it announced and the remaining lengths the chunks carry, until its last chunk or
// until it is abandoned; its image is hashed as the chunks arrive and never held, so memory stays
// bounded: at most one row per address 1..512, one for all tubes and one for the addresses no
// tube can have (513..65535).

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/sha256.h"
#include "app/told.h"
#include "protocol/frame_decoder.h"

namespace orven {

// A firmware transfer that ended: its last chunk (the one whose remaining length is no more than
// the bytes it carries) arrived, or its size was announced as 0; or it was abandoned before that.
struct FirmwareDone {
    int target = 0;                       // ALL_TUBES for all
    std::optional<std::uint32_t> announced;  // the size frame's size; nothing without a size frame
    std::uint64_t received = 0;           // data bytes of the transfer's chunks
    std::uint64_t chunks = 0;
    bool in_order = true;                 // every chunk at the remaining length expected
    std::string problem;                  // the first inconsistency, when !in_order
    std::string sha256;                   // of the reassembled image; empty when it cannot be told
    // Empty when the transfer ended with its last chunk; else why it never will: "replaced by a
    // new size frame", "interrupted by exit_bootloader", "unfinished when the line ended".
    std::string abandoned;
};

class Rig {
public:
    // Rows: 1..512, all tubes, and the addresses beyond 512 in one.
    static constexpr std::size_t MAX_ROWS = 514;

    Rig();
    ~Rig();
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    // Takes one decoded frame; the firmware transfers it ends are returned: one that completes,
    // and one it abandons (a new size frame, or another command, for a transfer's target before
    // its last chunk).
    std::vector<FirmwareDone> apply(const DecodedFrame& frame, std::chrono::system_clock::time_point when = {});
    // The line has ended: every transfer still waiting for chunks is abandoned, and returned.
    std::vector<FirmwareDone> finish();

    // The table, one string a line, without line breaks. With `max_lines`, no more than that
    // many lines: rows that do not fit are counted in a last line.
    std::vector<std::string> render(std::size_t max_lines = SIZE_MAX) const;

    std::size_t rows() const;

private:
    struct Transfer;
    struct Row;
    Row& row_for(int target);

    std::vector<std::unique_ptr<Row>> rows_;  // index: 0 all, 1..512, 513 beyond 512
};

// "all", "5", "513..65535"
std::string target_label(int target);

}  // namespace orven
