#pragma once
// Tubes as the tool assumes they behave, for the virtual cable (orven-dmx monitor --tubes) and
// for checking plans. The tubes never answer, so this is the model the planner relies on, not a
// record of what real tubes did:
//
//   - a frame is for every tube whose address is its target, or for every tube when the target
//     is all tubes; a frame for an address no tube has does nothing;
//   - set-address moves each tube it is for to the new address and remembers the address it had;
//   - restore-address returns each tube it is for to the address it had before its last
//     set-address (a tube that never had one stays where it is);
//   - tube type, operating mode, LED mode, static colour and blackout are stored per tube, as
//     the last value each tube was given; any other command is remembered as the last other one.
//
// Two tubes on one address can no longer be told apart by any command: each such meeting is
// reported the moment a frame makes it.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "protocol/frame_decoder.h"

namespace orven {

struct ModelTube {
    std::size_t number = 0;  // 1-based, in the order the tubes were given
    std::string label;
    int address = 0;
    std::optional<int> before_set;  // the address before its last set-address
    std::uint64_t frames = 0;       // frames it took
    std::string tube_type, mode, led_mode, colour, blackout, other;
};

// Tubes that share an address after a frame.
struct TubeCollision {
    int address = 0;
    std::vector<std::size_t> tubes;  // their numbers, ascending
    std::string text() const;        // "tubes 1 and 3 are both at address 9: ..."
};

class TubeModel {
public:
    struct Start {
        int address = 0;
        std::string label;
    };
    explicit TubeModel(const std::vector<Start>& tubes);

    // Applies one frame; returns the collisions it made (addresses that now hold two or more
    // tubes where they did not hold exactly those tubes before).
    std::vector<TubeCollision> apply(const DecodedFrame& frame);
    // The addresses that hold more than one tube now.
    std::vector<TubeCollision> collisions() const;

    const std::vector<ModelTube>& tubes() const { return tubes_; }
    // The tubes as a table, one string a line (a header first), in the order given.
    std::vector<std::string> render(std::size_t max_lines = SIZE_MAX) const;

private:
    std::vector<ModelTube> tubes_;
};

}  // namespace orven
