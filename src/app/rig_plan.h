#pragma once
// The plan of a rig: the frames that bring every tube of a rig file to its address and its
// settings, in an order that is safe after every frame, whatever frame the line stops after.
//
// Re-addressing first. A set-address frame moves every tube at its target, so no two tubes (those
// in the file, moving or not) may ever share an address: a tube moves only to an address no tube
// is at. Moves whose destination is free go first (a chain 1 → 5 → 9 is sent 5 → 9, then 1 → 5);
// what is left are cycles (a swap, a rotation), each broken by moving one of its tubes to a spare
// address, one that no tube in the file is at or goes to, and from there to its place once the
// rest of its cycle has moved: one extra frame per cycle. A plan that cannot be made (a cycle and
// no spare address, two tubes to one address) is refused before anything is planned.
//
// Then each tube's settings at its final address, in the order the window sends them: tube type,
// LED mode (a static mode's colour first, then the pause of the LED-mode procedure), blackout,
// operating mode. Every frame is for one tube, at the address it is at when the frame goes out:
// never for all tubes.
//
// Each planned frame says what it sets and to which value, and whether it moves a tube, so that
// frames whose value an address was last told can be left out by a caller that knows.

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "app/known_tubes.h"
#include "app/rig_file.h"
#include "base/result.h"
#include "protocol/dmx.h"

namespace orven {

// What a planned frame sets.
enum class RigSetting { address, tube_type, colour, led_mode, blackout, mode, show_address };
// "address", "tube_type", "colour", "led_mode", "blackout", "mode", "show_address".
std::string_view setting_name(RigSetting setting);

struct PlannedFrame {
    int target = 0;          // the address of the one tube it is for, when it goes out
    std::size_t tube = 0;    // index of that tube in the rig file's tubes
    RigSetting sets = RigSetting::address;
    std::string value;       // "9", "RGBW Tube", "RGB (Static)", "255,128,0", "5min", "live"
    bool move = false;       // a set-address frame
    bool to_spare = false;   // a move to the spare address that breaks a cycle
    // The pause after this frame is on the wire, before the next one (the LED-mode procedure's
    // after a colour frame).
    std::chrono::milliseconds pause_after{0};
    Frame frame{};
};

struct RigPlan {
    std::vector<PlannedFrame> frames;
    std::size_t tubes_moved = 0;
    std::size_t cycles = 0;
    std::vector<std::string> warnings;  // channels that may overlap

    // What it takes on a real line: every frame's wire time and every pause.
    std::chrono::milliseconds line_time() const;
};

enum class PlanError {
    impossible,  // two tubes to one address or on one address, or a cycle without a spare address
    not_built,   // a value does not fit its frame (cannot happen for a checked rig file)
};
using PlanResult = Result<RigPlan, PlanError>;

// The plan for a checked rig file's tubes; `name` names the file in the warnings.
PlanResult plan_rig(const std::vector<RigTube>& tubes, const std::string& name);

// Only what changed (rig apply --changed-only): leaves out of `plan` every settings frame whose
// value `known` says its tube was told already (the tube as it is now, at its `from` address,
// which the moves take along). Moves always stay, and a static colour and its LED mode stay or go
// together, with the pause between them. Returns how many frames were left out.
std::size_t leave_out_told(RigPlan& plan, const std::vector<RigTube>& tubes, const KnownTubes& known);

// The frames that set `settings` on the one tube at `address`, in the tool's order, each told as
// for tube `tube` (bench addressing sends them after its set-address).
Result<std::vector<PlannedFrame>, PlanError> settings_frames(const TubeSettings& settings, int address,
                                                             std::size_t tube);

// One frame on a real line: the break byte at 19200 baud and its pause, 513 slots of 11 bits at
// 250000 baud, and the pause after the frame.
std::chrono::microseconds frame_line_time();

}  // namespace orven
