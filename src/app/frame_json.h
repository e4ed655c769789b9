#pragma once
// A decoded frame's parts as JSON values, the same in every JSON the tool writes (the monitor's
// lines, the journal): the target as a number or "all", the arguments as an object keyed by what
// they are.

#include "base/json.h"
#include "protocol/frame_decoder.h"

namespace orven {

// 5, or "all" for ALL_TUBES.
Json json_target(int target);

// The command's arguments: {"mode": "test"}, {"r": 1, "g": 2, "b": 3}, {"address": 10},
// {"blackout": "5min", "seconds": 300}, {"led_mode": "RGB (Static)", "code": 51}, {"size": 1000},
// {"remaining": 936, "length": 64}; {} for a command without arguments. A name the tables do
// not know is null.
Json frame_arguments(const DecodedFrame& frame);

}  // namespace orven
