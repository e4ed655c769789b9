// libFuzzer harness for the rig file reader and the planner (built by fuzz/CMakeLists.txt, run by
// scripts/ci-fuzz.sh with a time-out per input).
//
// Any bytes must read without crashing, in bounded time, to a checked rig or one error whose
// words are printable text on one line. A rig that reads must write back as a rig file that reads
// as the same tubes (a file near the size limit may grow past it), and plan or be refused as impossible,
// and a plan, run on tubes where the file says they are, must be for exactly one tube with every
// frame, never put two tubes on one address, and leave every tube at its address.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/rig_file.h"
#include "app/rig_plan.h"
#include "app/tube_model.h"
#include "base/text.h"
#include "protocol/frame_decoder.h"

using namespace orven;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view content(reinterpret_cast<const char*>(data), size);
    const RigFileResult rig = parse_rig(content, "fuzz.csv");
    if (!rig) {
        if (!is_valid_utf8(rig.words()) || has_control_character(rig.words())) std::abort();
        return 0;
    }
    const auto text = rig_file_text(rig->tubes, "fuzz.csv");
    if (!text) {
        if (size < MAX_FILE_BYTES / 2) std::abort();
    } else {
        const RigFileResult back = parse_rig(*text, "fuzz.csv");
        if (!back || back->tubes.size() != rig->tubes.size()) std::abort();
        for (std::size_t i = 0; i < rig->tubes.size(); ++i) {
            const RigTube& a = rig->tubes[i];
            const RigTube& b = back->tubes[i];
            const TubeSettings& s = a.settings;
            const TubeSettings& t = b.settings;
            const auto code = [](const std::optional<LedMode>& m) { return m ? int{m->code} : -1; };
            if (a.label != b.label || a.address != b.address || a.from != b.from || s.tube_type != t.tube_type ||
                code(s.led_mode) != code(t.led_mode) || s.rgb != t.rgb || s.white != t.white || s.tw != t.tw ||
                s.blackout != t.blackout || s.mode != t.mode) {
                std::abort();
            }
        }
    }
    const PlanResult plan = plan_rig(rig->tubes, rig->name);
    if (!plan) {
        if (plan.kind() != PlanError::impossible) std::abort();
        return 0;
    }
    std::vector<TubeModel::Start> starts;
    for (const RigTube& t : rig->tubes) starts.push_back({t.from, t.label});
    TubeModel model(starts);
    for (const PlannedFrame& f : plan->frames) {
        const DecodeResult frame = decode_frame(f.frame);
        if (!frame || frame->target != f.target || model.tubes()[f.tube].address != f.target) std::abort();
        std::size_t at_target = 0;
        for (const ModelTube& t : model.tubes()) at_target += t.address == f.target ? 1 : 0;
        if (at_target != 1) std::abort();
        if (!model.apply(*frame).empty()) std::abort();
    }
    for (std::size_t i = 0; i < rig->tubes.size(); ++i) {
        if (model.tubes()[i].address != rig->tubes[i].address) std::abort();
    }
    return 0;
}
