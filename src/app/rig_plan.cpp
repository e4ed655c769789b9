/*
 * Turns a list of tubes into the ordered frames that move them and then set them up, and can thin
 * out a plan already made. plan_rig keeps tables indexed by address, appends the moves, then
 * appends what settings_frames gives for each tube. Both make their frames through build, so a
 * value that does not fit ends in a not_built failure and no partial plan is returned.
 * leave_out_told comes afterwards and needs the same list of tubes, in the same order, since a
 * frame refers to its tube by index.
 */
#include "app/rig_plan.h"

#include <array>
#include <deque>
#include <optional>

#include "app/communicator.h"
#include "base/words.h"
#include "line/cable.h"
#include "protocol/frame_decoder.h"

namespace orven {

namespace {

// Tables have HIGHEST + 1 entries, so an address is its own index and entry 0 stays unused.
constexpr int HIGHEST = 512;

// An address as an index into the tables of the plan.
std::size_t slot(int address) { return static_cast<std::size_t>(address); }

// Only the result of get_message decides whether the frame was built; whatever `apply` returns is
// ignored.
template <typename Apply>
Result<Frame, PlanError> build(int target, Apply&& apply) {
    DmxConfigPacket packet(target);
    apply(packet);
    FrameResult frame = packet.get_message();
    if (!frame) return fail(PlanError::not_built, frame.words());
    return std::move(frame).value();
}

std::string joined(const std::array<int, 3>& v) {
    return std::to_string(v[0]) + "," + std::to_string(v[1]) + "," + std::to_string(v[2]);
}

// "5 → 9 → 1 → 5", at most a few addresses.
std::string cycle_words(const std::vector<int>& addresses) {
    // A cycle of ten addresses shows the first eight, an ellipsis, then the first again.
    // `addresses` must not be empty, because front() closes the circle.
    constexpr std::size_t SHOWN = 8;
    std::string text;
    for (std::size_t i = 0; i < addresses.size() && i < SHOWN; ++i) text += std::to_string(addresses[i]) + " \u2192 ";
    if (addresses.size() > SHOWN) text += "\u2026 \u2192 ";
    return text + std::to_string(addresses.front());
}

}  // namespace

std::string_view setting_name(RigSetting setting) {
    switch (setting) {
        case RigSetting::address: return "address";
        case RigSetting::tube_type: return "tube_type";
        case RigSetting::colour: return "colour";
        case RigSetting::led_mode: return "led_mode";
        case RigSetting::blackout: return "blackout";
        case RigSetting::mode: return "mode";
        case RigSetting::show_address: return "show_address";
    }
    // Reached only by a value that is none of the enumerators; the name is then empty.
    return {};
}

std::chrono::microseconds frame_line_time() {
    using namespace std::chrono;
    // Start bit, 8 data bits and 2 stop bits per byte.
    const auto break_byte = microseconds(11 * 1000000 / Cable::BREAK_BAUD);
    // Widened before multiplying: 513 * 11 * 1000000 is 5643000000, too big for a 32-bit int. At
    // 250000 baud the slots take 22572 microseconds.
    const auto slots = microseconds(static_cast<long long>(FRAME_SIZE) * 11 * 1000000 / Cable::DMX_BAUD);
    return break_byte + duration_cast<microseconds>(Cable::BREAK_PAUSE) + slots +
           duration_cast<microseconds>(Cable::FRAME_PAUSE);
}

// Adds up in microseconds and cuts to milliseconds once, so the whole plan loses less than one
// millisecond rather than up to one per frame.
std::chrono::milliseconds RigPlan::line_time() const {
    std::chrono::microseconds total{0};
    for (const PlannedFrame& f : frames) total += frame_line_time() + f.pause_after;
    return std::chrono::duration_cast<std::chrono::milliseconds>(total);
}

Result<std::vector<PlannedFrame>, PlanError> settings_frames(const TubeSettings& s, int address, std::size_t tube) {
    std::vector<PlannedFrame> frames;
    std::optional<Failure<PlanError>> failure;
    // The first failure sticks: later calls do nothing, and the one check at the end returns it
    // instead of the frames gathered so far.
    const auto add = [&](RigSetting sets, std::string value, auto apply,
                         std::chrono::milliseconds pause = std::chrono::milliseconds(0)) {
        if (failure) return;
        auto frame = build(address, apply);
        if (!frame) {
            failure = frame.error();
            return;
        }
        PlannedFrame f;
        f.target = address;
        f.tube = tube;
        f.sets = sets;
        f.value = std::move(value);
        f.pause_after = pause;
        f.frame = *frame;
        frames.push_back(std::move(f));
    };
    if (s.tube_type) {
        add(RigSetting::tube_type, std::string(*s.tube_type), [&](DmxConfigPacket& p) { p.set_tube_type(*s.tube_type); });
    }
    // A colour is looked at only together with a LED mode; without one, rgb, white and tw give no
    // frame. If several are set, rgb wins over white, and white over tw.
    if (s.led_mode) {
        // The LED-mode procedure: the colour, the pause, then the mode.
        const auto gap = Communicator::LED_MODE_GAP;
        if (s.rgb) {
            add(RigSetting::colour, joined(*s.rgb), [&](DmxConfigPacket& p) { p.set_rgbw_static_colors(*s.rgb); }, gap);
        } else if (s.white) {
            // A white level goes out as three equal channels, 200 as 200,200,200, while the
            // planned value stays "200".
            const int w = *s.white;
            add(RigSetting::colour, std::to_string(w), [&](DmxConfigPacket& p) { p.set_rgbw_static_colors({w, w, w}); },
                gap);
        } else if (s.tw) {
            add(RigSetting::colour, std::to_string((*s.tw)[0]) + "," + std::to_string((*s.tw)[1]),
                [&](DmxConfigPacket& p) { p.set_tw_static_colors(*s.tw); }, gap);
        }
        add(RigSetting::led_mode, std::string(s.led_mode->name),
            [&](DmxConfigPacket& p) { p.set_led_output(s.led_mode->name); });
    }
    if (s.blackout) {
        add(RigSetting::blackout, std::string(*s.blackout), [&](DmxConfigPacket& p) { p.set_blackout_timeout(*s.blackout); });
    }
    if (s.mode) {
        add(RigSetting::mode, std::string(*s.mode), [&](DmxConfigPacket& p) { p.set_operating_mode(*s.mode); });
    }
    if (failure) return *failure;
    return frames;
}

namespace {

// Whether `told` holds what `frame` sets, with the same value.
bool told_already(const ToldSettings& told, const Frame& frame) {
    const DecodeResult decoded = decode_frame(frame);
    // A frame that cannot be decoded or applied counts as not told, so it stays in the plan.
    if (!decoded) return false;
    ToldSettings said;
    if (!said.apply(*decoded, {})) return false;
    // A setting the frame does not carry passes; one it carries must be known with an equal value.
    // For a blackout frame only the blackout comparison can fail.
    const auto same = [](const auto& have, const auto& want) { return !want || (have && have->value == want->value); };
    return same(told.tube_type, said.tube_type) && same(told.led_mode, said.led_mode) &&
           same(told.colour, said.colour) && same(told.blackout, said.blackout) &&
           same(told.operating_mode, said.operating_mode) && !said.address;
}

}  // namespace

std::size_t leave_out_told(RigPlan& plan, const std::vector<RigTube>& tubes, const KnownTubes& known) {
    std::vector<std::optional<ToldSettings>> told(tubes.size());
    // Looked up by `from`, not by the frame's target: for a tube going 1 → 5, what was told at 5
    // was not told to this tube.
    for (std::size_t i = 0; i < tubes.size(); ++i) told[i] = known.at(tubes[i].from);
    std::vector<bool> out(plan.frames.size(), false);
    for (std::size_t j = 0; j < plan.frames.size(); ++j) {
        const PlannedFrame& f = plan.frames[j];
        // Skipped frames keep `out` false and so stay: moves, and frames of tubes nothing is known
        // about.
        if (f.move || f.tube >= told.size() || !told[f.tube]) continue;
        out[j] = told_already(*told[f.tube], f.frame);
    }
    // A colour and the LED mode after it go out together when either changed.
    for (std::size_t j = 0; j < plan.frames.size(); ++j) {
        if (plan.frames[j].sets != RigSetting::colour) continue;
        for (std::size_t k = j + 1; k < plan.frames.size(); ++k) {
            if (plan.frames[k].tube != plan.frames[j].tube || plan.frames[k].sets != RigSetting::led_mode) continue;
            // With the colour already told but the mode new, true and false become false for both,
            // so both are sent.
            out[j] = out[k] = out[j] && out[k];
            break;
        }
    }
    std::vector<PlannedFrame> kept;
    for (std::size_t j = 0; j < plan.frames.size(); ++j) {
        if (!out[j]) kept.push_back(std::move(plan.frames[j]));
    }
    // Counted before the assignment below: the moved-from entries still count in plan.frames until
    // then.
    const std::size_t left_out = plan.frames.size() - kept.size();
    plan.frames = std::move(kept);
    return left_out;
}

PlanResult plan_rig(const std::vector<RigTube>& tubes, const std::string& name) {
    constexpr int NOBODY = -1;
    const auto impossible = [](std::string words) { return fail(PlanError::impossible, std::move(words)); };
    // Who is at each address now and who ends there; which addresses the file uses at all.
    std::array<int, HIGHEST + 1> at{}, ends{};
    std::array<bool, HIGHEST + 1> used{};
    at.fill(NOBODY);
    ends.fill(NOBODY);
    for (std::size_t i = 0; i < tubes.size(); ++i) {
        const RigTube& t = tubes[i];
        const auto line = [&](std::size_t j) { return fill(tr("line {}"), {std::to_string(tubes[j].line)}); };
        // Has to come before the tables are touched, as the address is used as an index unchecked
        // from here on.
        if (t.address < 1 || t.address > HIGHEST || t.from < 1 || t.from > HIGHEST) {
            return impossible(fill(tr("{}: an address outside 1..512"), {line(i)}));
        }
        if (ends[slot(t.address)] != NOBODY) {
            return impossible(fill(tr("two tubes to address {} ({} and {})"),
                                   {std::to_string(t.address), line(static_cast<std::size_t>(ends[slot(t.address)])),
                                    line(i)}));
        }
        if (at[slot(t.from)] != NOBODY) {
            return impossible(fill(tr("two tubes at address {} now ({} and {})"),
                                   {std::to_string(t.from), line(static_cast<std::size_t>(at[slot(t.from)])), line(i)}));
        }
        ends[slot(t.address)] = static_cast<int>(i);
        at[slot(t.from)] = static_cast<int>(i);
        used[slot(t.address)] = used[slot(t.from)] = true;
    }
    int spare = 0;
    // Searches downwards, so with 511 and 512 in use the spare is 510; 0 means that every address
    // is taken.
    for (int a = HIGHEST; a >= 1 && spare == 0; --a) {
        if (!used[slot(a)]) spare = a;
    }

    RigPlan plan;
    std::vector<int> now(tubes.size());
    std::vector<bool> placed(tubes.size());
    for (std::size_t i = 0; i < tubes.size(); ++i) {
        now[i] = tubes[i].from;
        // A tube that stays put is placed from the start, yet it is entered in `at`, so its
        // address counts as occupied.
        placed[i] = !tubes[i].moves();
        if (tubes[i].moves()) ++plan.tubes_moved;
    }
    // Tube i moves to `to`, which no tube is at; the tube waiting for the address it leaves may
    // go next.
    std::deque<std::size_t> ready;
    std::optional<Failure<PlanError>> failure;
    const auto move = [&](std::size_t i, int to, bool to_spare) {
        // Taken from `now`, not from the file's `from`: a tube parked on the spare address has to
        // be addressed there for its second move.
        const int from = now[i];
        auto frame = build(from, [&](DmxConfigPacket& p) { p.set_tube_address(to); });
        if (!frame) {
            failure = frame.error();
            return;
        }
        PlannedFrame f;
        f.target = from;
        f.tube = i;
        f.sets = RigSetting::address;
        f.value = std::to_string(to);
        f.move = true;
        f.to_spare = to_spare;
        f.frame = *frame;
        plan.frames.push_back(std::move(f));
        at[slot(from)] = NOBODY;
        at[slot(to)] = static_cast<int>(i);
        now[i] = to;
        // A parked tube stays unplaced, so it is queued again once its own address is freed.
        if (!to_spare) placed[i] = true;
        // Nobody ends at the spare address, so leaving it wakes no other tube.
        if (const int waiting = ends[slot(from)]; waiting != NOBODY && !placed[static_cast<std::size_t>(waiting)]) {
            ready.push_back(static_cast<std::size_t>(waiting));
        }
    };
    const auto run_ready = [&] {
        while (!ready.empty() && !failure) {
            const std::size_t i = ready.front();
            ready.pop_front();
            // Checked again when taken from the queue, so that move is called only for a
            // destination that is empty at that moment.
            if (!placed[i] && at[slot(tubes[i].address)] == NOBODY) move(i, tubes[i].address, false);
        }
    };
    // Moves to free addresses, in the file's order, and the chains they open.
    for (std::size_t i = 0; i < tubes.size(); ++i) {
        if (!placed[i] && at[slot(tubes[i].address)] == NOBODY) ready.push_back(i);
    }
    run_ready();
    // What is left are cycles: each through the spare address.
    for (std::size_t i = 0; i < tubes.size() && !failure; ++i) {
        if (placed[i]) continue;
        if (spare == 0) {
            // Tubes still unplaced here have not moved, so `at` leads from each destination to the
            // next tube. For a swap of 1 and 5 the walk collects 1, 5 and stops on reaching 1
            // again; the size check bounds it.
            std::vector<int> cycle{tubes[i].from};
            for (int a = tubes[i].address; a != tubes[i].from && cycle.size() <= tubes.size();
                 a = tubes[static_cast<std::size_t>(at[slot(a)])].address) {
                cycle.push_back(a);
            }
            return impossible(fill(tr("the tubes in the cycle {} need a spare address to pass through, and every "
                                      "address 1..512 is one a tube in the file is at or goes to; leave one tube out "
                                      "(unplugged) and plan again"),
                                   {cycle_words(cycle)}));
        }
        // With spare 512, swapping 1 and 5 gives 1 → 512, 5 → 1, 512 → 5. run_ready has to finish
        // before the next cycle starts, since it empties the spare address for reuse.
        move(i, spare, true);
        run_ready();
        ++plan.cycles;
    }
    if (failure) return *failure;

    // Then the settings, each tube at its final address.
    for (std::size_t i = 0; i < tubes.size(); ++i) {
        // Valid only after all moves are in the plan: until then another tube may still be at this
        // address and would take the settings.
        auto frames = settings_frames(tubes[i].settings, tubes[i].address, i);
        if (!frames) return frames.error();
        for (PlannedFrame& f : frames.value()) plan.frames.push_back(std::move(f));
    }
    plan.warnings = overlap_warnings(tubes, name);
    return plan;
}

}  // namespace orven
