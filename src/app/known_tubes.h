#pragma once
// What the journal says of the tubes on the line now: for each address, whether a tube is known
// to be there and what it was told, following each tube as set-address frames move it. rig export
// writes this table as a rig file, and rig apply --changed-only leaves out the frames whose value
// a tube was told already; since both read the same table, an export applied with --changed-only
// sends nothing.
//
// The tubes never answer, so this is an inference from the frames, made as the planner's model
// says tubes behave (app/tube_model.h). Leaving a frame out on a wrong inference leaves a tube
// wrong without anyone telling, so whatever makes a tube's state uncertain forgets it: a frame
// too many costs 23 ms, a frame too few a show. Taken oldest first:
//
//   - a settings frame on the wire (tube type, LED mode, static colour, blackout, operating mode)
//     to an address: a tube is known there, and it was told that value;
//   - the same to all tubes: every tube known then was told it (a tube that only comes to the
//     line later, as bench addressing's do, was not);
//   - set-address to one address moves what is known of its tube to the new address and leaves
//     nothing known at the old one. A tube is known at the new address even when nothing was
//     known of it (it was sent there), and when a tube was known there already the two now share
//     it: only what both were told alike is kept;
//   - set-address to all tubes is bench addressing's: one tube alone on the line, whose past is
//     not known, comes to the new address; the tubes known elsewhere are off the line and keep
//     what they were told;
//   - restore-address, factory reset and the firmware update's commands leave nothing known of
//     the tubes at their target (to all tubes: of every tube);
//   - a frame that failed on the line may or may not have reached the tubes: what it sets is
//     forgotten at its target (a set-address that failed: at both addresses);
//   - a gap in the journal or a damaged line stands for frames that went out unknown: everything
//     known before it is forgotten;
//   - a frame the cable dropped never reached the line, and bytes that are no configuration frame
//     do nothing.
//
// The journal knows cables, not lines: frames sent to another rig through any cable count as
// this one's.

#include <array>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/journal.h"
#include "app/rig_file.h"
#include "app/told.h"

namespace orven {

class KnownTubes {
public:
    static constexpr int HIGHEST_ADDRESS = 512;

    // The journal's entries, oldest first.
    void apply(const JournalEntry& entry);
    // A line of the journal that could not be read: everything known is forgotten.
    void forget_all();

    // What the tube at `address` (1..512) is known to have been told, each part with its time
    // (the address command is never kept); nothing when no tube is known there.
    std::optional<ToldSettings> at(int address) const;
    // The addresses where a tube is known, in order.
    std::vector<int> addresses() const;

private:
    struct Slot {
        bool known = false;
        ToldSettings told;
        // Frames to all tubes before this did not reach this tube (it came to the line later).
        std::chrono::system_clock::time_point since = std::chrono::system_clock::time_point::min();
    };
    Slot& slot(int address) { return slots_[static_cast<std::size_t>(address - 1)]; }
    const Slot& slot(int address) const { return slots_[static_cast<std::size_t>(address - 1)]; }
    void apply_sent(const DecodedFrame& frame, std::chrono::system_clock::time_point when);
    void apply_failed(const DecodedFrame& frame, std::chrono::system_clock::time_point when);
    // A tube comes to `address`, known as `arriving` (nothing when nothing is known of it).
    void arrive(int address, const std::optional<ToldSettings>& arriving, std::chrono::system_clock::time_point when);

    std::array<Slot, HIGHEST_ADDRESS> slots_{};
    ToldSettings all_;
};

// The whole journal in `folder` read into `known`, damaged lines in their place (read_journal).
Result<JournalReading, JournalError> read_known_tubes(const std::filesystem::path& folder, KnownTubes& known);

// The tubes KnownTubes knows as a rig file's rows: each at its address (none moves), unlabelled,
// with every setting that a rig file can hold as it was told. A setting a rig file cannot hold is
// left out and told in `notes`: a code the tool's tables do not have, an LED mode no tube type
// offers (or not the told tube type's), a static mode whose colour was not told or is not of its
// kind (a W (Static) told three different levels). A colour is written only with its static mode.
struct KnownRig {
    std::vector<RigTube> tubes;
    std::vector<std::string> notes;
};
KnownRig known_rig(const KnownTubes& known);

}  // namespace orven
