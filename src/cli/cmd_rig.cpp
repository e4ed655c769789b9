// The rig group: rig plan (the plan of a rig file in words or JSON, no cable needed), rig apply
// (the plan sent through the Communicator, with the firmware transfer's progress display) and
// rig address (bench addressing, one tube at a time, a line of standard input each).

#include <algorithm>
#include <atomic>
#include <istream>
#include <optional>
#include <ostream>

#include "app/firmware_file.h"
#include "app/frame_json.h"
#include "app/line_words.h"
#include "app/rig_file.h"
#include "app/rig_plan.h"
#include "app/values.h"
#include "base/json.h"
#include "base/numbers.h"
#include "cli/commands.h"
#include "cli/platform.h"
#include "cli/progress.h"
#include "cli/rig.h"
#include "cli/session.h"
#include "cli/text.h"
#include "protocol/frame_decoder.h"

namespace orven {

namespace {

// The rig file read and checked, its warnings told (unless --quiet); bad input names the file,
// the line and the column.
CompanionResult<RigFile> read_rig(const std::string& file, std::string_view after) {
    RigFileResult read = read_rig_file(path_from_utf8(file), file);
    if (!read) return bad_input(read.words() + std::string(after));
    return std::move(read).value();
}

void warn(const Context& ctx, const std::vector<std::string>& warnings) {
    if (ctx.quiet()) return;
    for (const std::string& w : warnings) ctx.err << error_line("warning: " + w);
    ctx.err << std::flush;
}

CompanionResult<RigPlan> plan_of(const Context& ctx, const RigFile& rig, std::string_view after) {
    PlanResult plan = plan_rig(rig.tubes, rig.name);
    if (!plan) return bad_input("cannot plan " + quote_arg(rig.name) + ": " + plan.words() + std::string(after));
    warn(ctx, rig.warnings);
    warn(ctx, plan->warnings);
    return std::move(plan).value();
}

DecodedFrame decoded(const Frame& frame) { return decode_frame(frame).value(); }

// "about 21 s", "about 2:05".
std::string about(std::chrono::milliseconds time) {
    const double seconds = static_cast<double>(time.count()) / 1000.0;
    if (seconds < 0.5) return "under 1 s";
    if (seconds < 60) return "about " + std::to_string(static_cast<long long>(seconds + 0.5)) + " s";
    return "about " + format_duration(seconds);
}

std::string plural(std::size_t n, std::string_view one, std::string_view many) {
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// "3 tubes moved, 1 cycle broken, 45 frames, about 21 s on the line"
std::string summary(const RigPlan& plan, bool with_frames = true) {
    return plural(plan.tubes_moved, "tube", "tubes") + " moved, " + plural(plan.cycles, "cycle", "cycles") +
           " broken, " + (with_frames ? plural(plan.frames.size(), "frame", "frames") + ", " : std::string()) +
           about(plan.line_time()) + " on the line";
}

// One planned frame in words: "12  Set address 9 → tube 5  (line 3 'truss 2 left')".
std::string frame_line(const PlannedFrame& f, std::size_t number, const RigFile& rig) {
    const RigTube& tube = rig.tubes[f.tube];
    std::string note = "line " + std::to_string(tube.line);
    if (!tube.label.empty()) note += " " + quote_arg(tube.label);
    if (f.to_spare) note += "; to the spare address, breaking a cycle";
    if (f.pause_after.count() > 0) note += "; then " + std::to_string(f.pause_after.count()) + " ms";
    std::string text = std::to_string(number);
    text.insert(0, text.size() < 4 ? 4 - text.size() : 0, ' ');
    return text + "  " + frame_words(decoded(f.frame)).joined() + " \u2192 " + target_words(f.target) + "  (" + note +
           ")";
}

// One planned frame as a JSON object: what goes on the wire (target, command, arguments, as
// monitor --json tells them) and what the plan knows of it.
Json frame_json(const PlannedFrame& f, std::size_t number, const RigFile& rig) {
    const DecodedFrame frame = decoded(f.frame);
    const RigTube& tube = rig.tubes[f.tube];
    return {{"frame", number},
            {"target", frame.target},
            {"command", std::string(command_name(frame.command))},
            {"code", frame.command},
            {"arguments", frame_arguments(frame)},
            {"sets", std::string(setting_name(f.sets))},
            {"value", f.value},
            {"move", f.move},
            {"spare", f.to_spare},
            {"pause_after_ms", f.pause_after.count()},
            {"line", tube.line},
            {"label", tube.label},
            {"text", frame_words(frame).joined() + " \u2192 " + target_words(f.target)}};
}

// ---- rig plan -------------------------------------------------------------------------------------

CompanionResult<int> run_plan(Context& ctx) {
    const std::string file = *ctx.argument(0);
    const auto rig = read_rig(file, "");
    if (!rig) return rig.error();
    const auto plan = plan_of(ctx, *rig, "");
    if (!plan) return plan.error();
    const bool json = ctx.flag("json");
    for (std::size_t i = 0; i < plan->frames.size(); ++i) {
        if (json) {
            // A label that is not UTF-8 cannot reach here, but a JSON line stays JSON whatever it
            // holds (base/json.h).
            ctx.out << json_text(frame_json(plan->frames[i], i + 1, *rig)) << '\n';
        } else {
            ctx.out << frame_line(plan->frames[i], i + 1, *rig) << '\n';
        }
    }
    if (!json) ctx.out << summary(*plan) << '\n';
    if (const auto flushed = ctx.flush_output(); !flushed) return flushed.error();
    return EXIT_OK;
}

// ---- rig apply ------------------------------------------------------------------------------------

// Where the tubes are once the first `sent` frames are on the wire, and what that means: every
// prefix is safe, so the words only say how far it got.
std::string how_far(const RigPlan& plan, const RigFile& rig, std::size_t sent) {
    std::vector<int> now;
    for (const RigTube& t : rig.tubes) now.push_back(t.from);
    for (std::size_t i = 0; i < sent && i < plan.frames.size(); ++i) {
        const PlannedFrame& f = plan.frames[i];
        if (f.move) now[f.tube] = std::stoi(f.value);
    }
    std::size_t waiting = 0;
    std::string where;
    for (std::size_t i = 0; i < rig.tubes.size(); ++i) {
        if (now[i] == rig.tubes[i].address) continue;
        if (++waiting <= 4) {
            where += (where.empty() ? "" : ", ") + std::string("line ") + std::to_string(rig.tubes[i].line) +
                     "'s at " + std::to_string(now[i]);
        }
    }
    std::string text = std::to_string(sent) + " of " + std::to_string(plan.frames.size()) +
                       " frames are on the line; no two tubes share an address";
    if (waiting > 0) {
        text += "; " + plural(waiting, "tube is", "tubes are") + " not at its address yet (" + where +
                (waiting > 4 ? ", ..." : "") + ")";
    }
    return text;
}

CompanionResult<int> run_apply(Context& ctx) {
    const auto port = ctx.port();
    if (!port) return port.error();
    const std::string file = *ctx.argument(0);
    const auto rig = read_rig(file, "; nothing was sent");
    if (!rig) return rig.error();
    const auto plan = plan_of(ctx, *rig, "; nothing was sent");
    if (!plan) return plan.error();
    if (plan->frames.empty()) {
        // Every tube is where the file says and nothing is to be set: no port is opened.
        if (!ctx.quiet()) ctx.err << "rig: nothing to send: no tube moves and no setting is given\n" << std::flush;
        return EXIT_OK;
    }
    const auto asked = ctx.confirm("rig apply",
                                   "rig apply sends " + plural(plan->frames.size(), "frame", "frames") + " to " +
                                       plural(rig->tubes.size(), "tube", "tubes") + ": " + summary(*plan, false) +
                                       ".",
                                   "rig apply changes many tubes, so it asks first");
    if (!asked) return asked.error();

    std::vector<SequenceFrame> frames;
    for (const PlannedFrame& f : plan->frames) frames.push_back({f.frame, f.pause_after});

    Session session(ctx);
    // The journal tells these frames as the run they are.
    if (LineJournal* journal = session.comm().journal()) journal->set_job("rig apply");
    ConsoleView& view = session.view();
    std::optional<InterruptWatch> watch;
    std::atomic<bool> interrupted{false};
    if (ctx.env.catch_interrupts) {
        watch.emplace([&](int) {
            interrupted = true;
            session.comm().cable().exit();  // releases the waiting send at once
        });
    }
    if (const auto connected = session.connect(*port); !connected) return connected.error();
    const auto started = std::chrono::steady_clock::now();
    if (!ctx.quiet()) {
        const bool bar = ctx.env.err_is_terminal && !ctx.verbose();
        if (!bar) {
            view.say("rig: sending " + plural(frames.size(), "frame", "frames") + " to " +
                     plural(rig->tubes.size(), "tube", "tubes") + " from " + printable(file, QUOTE_LIMIT) + "\n");
        }
        view.start_frame_progress(bar, frames.size());
    }
    std::size_t sent = 0;
    const CommandResult out = session.comm().send_sequence(frames, [&](std::size_t i) {
        sent = i + 1;
        view.step_progress(sent);
    });
    view.end_progress();
    if (!out) {
        if (interrupted || (watch && watch->signal() != 0)) {
            view.say(error_line("rig apply interrupted: " + how_far(*plan, *rig, sent)));
            return 128 + (watch ? watch->signal() : 0);
        }
        return run_failed("rig apply failed: " + session.not_sent() + "; " + how_far(*plan, *rig, sent));
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (!ctx.quiet()) {
        view.say("rig: done: " + plural(frames.size(), "frame", "frames") + ", " +
                 plural(rig->tubes.size(), "tube", "tubes") + ", " + plural(plan->tubes_moved, "moved", "moved") +
                 ", " + format_duration(seconds) + '\n');
    }
    return EXIT_OK;
}

// ---- rig address ----------------------------------------------------------------------------------

// The settings options of rig address, read as led-mode reads its own.
CompanionResult<TubeSettings> settings_of(const Context& ctx) {
    TubeSettings s;
    if (const auto v = ctx.option("tube-type")) {
        const auto read = as_input(parse_tube_type(*v));
        if (!read) return read.error();
        s.tube_type = *read;
    }
    if (const auto v = ctx.option("led-mode")) {
        const auto read = as_input(parse_led_mode(*v));
        if (!read) return read.error();
        s.led_mode = *read;
    }
    if (const auto v = ctx.option("blackout")) {
        const auto read = as_input(parse_blackout(*v));
        if (!read) return read.error();
        s.blackout = *read;
    }
    if (const auto v = ctx.option("mode")) {
        const auto read = as_input(parse_operating_mode(*v));
        if (!read) return read.error();
        s.mode = *read;
    }
    const ColourKind wanted = s.led_mode ? s.led_mode->colour : ColourKind::none;
    const auto misplaced = [&](std::string_view option) {
        if (!s.led_mode) return bad_input(std::string(option) + " needs --led-mode with a static mode");
        return bad_input(std::string(option) + " does not apply to LED mode " + quote_arg(s.led_mode->name) +
                         (wanted == ColourKind::none ? std::string(" (not a static mode)")
                                                     : "; it takes " + std::string(colour_option(wanted))));
    };
    if (const auto v = ctx.option("rgb")) {
        if (wanted != ColourKind::rgb) return misplaced("--rgb");
        const auto read = as_input(parse_colour<3>("--rgb", *v, "R,G,B"));
        if (!read) return read.error();
        s.rgb = *read;
    }
    if (const auto v = ctx.option("white")) {
        if (wanted != ColourKind::white) return misplaced("--white");
        const auto read = as_input(parse_colour<1>("--white", *v, "LEVEL"));
        if (!read) return read.error();
        s.white = (*read)[0];
    }
    if (const auto v = ctx.option("tw")) {
        if (wanted != ColourKind::tw) return misplaced("--tw");
        const auto read = as_input(parse_colour<2>("--tw", *v, "LEVEL,BALANCE"));
        if (!read) return read.error();
        s.tw = *read;
    }
    if (wanted != ColourKind::none && !s.rgb && !s.white && !s.tw) {
        return bad_input("LED mode " + quote_arg(s.led_mode->name) + " needs its colour: " +
                         std::string(colour_option(wanted)));
    }
    if (s.tube_type && s.led_mode) {
        const auto offered = led_modes_for_tube(*s.tube_type);
        const bool listed = std::any_of(offered.begin(), offered.end(),
                                        [&](const LedMode& m) { return m.code == s.led_mode->code; });
        if (!offered.empty() && !listed) {
            return bad_input("LED mode " + quote_arg(s.led_mode->name) + " is not one a " +
                             std::string(*s.tube_type) + " has");
        }
    }
    return s;
}

CompanionResult<int> run_address(Context& ctx) {
    const auto port = ctx.port();
    if (!port) return port.error();
    const auto first_text = ctx.option("first");
    if (!first_text) return bad_input("rig address needs --first N: the address the first tube gets (1..512)");
    const auto first = as_input(parse_address(*first_text));
    if (!first) return bad_input("invalid --first: " + first.words());
    const auto settings = settings_of(ctx);
    if (!settings) return settings.error();
    int step = address_step(settings->tube_type.value_or(TUBE_TYPES[0].name));
    if (const auto text = ctx.option("step")) {
        const auto read = parse_whole_number(*text, 1, 511);
        if (!read) return bad_input("invalid --step " + quote_arg(*text) + ": expected 1..511");
        step = static_cast<int>(*read);
    }
    // Every tube's frames are built before the first is sent: a value that does not fit sends
    // nothing.
    for (int a = *first; a <= 512; a += step) {
        if (const auto frames = settings_frames(*settings, a, 0); !frames) return bad_input(frames.words());
    }

    Session session(ctx);
    // The journal tells these frames as bench addressing's: the last address it gave is found there.
    if (LineJournal* journal = session.comm().journal()) journal->set_job("rig address");
    ConsoleView& view = session.view();
    if (const auto connected = session.connect(*port); !connected) return connected.error();
    const bool prompt = ctx.env.in_is_terminal && !ctx.quiet();
    std::size_t tube = 0;
    int address = *first;
    for (;;) {
        if (prompt) {
            view.say("rig address: connect tube " + std::to_string(tube + 1) +
                     " alone on the line and press Enter: it gets address " + std::to_string(address) +
                     " (Ctrl+D ends)\n");
            view.flush_lines();
        }
        std::string line;
        if (!std::getline(ctx.in, line)) break;
        ++tube;
        std::vector<SequenceFrame> frames;
        DmxConfigPacket set(ALL_TUBES);
        set.set_tube_address(address);
        frames.push_back({set.get_message().value(), {}});
        const auto settings_sent = settings_frames(*settings, address, 0);
        for (const PlannedFrame& f : *settings_sent) frames.push_back({f.frame, f.pause_after});
        DmxConfigPacket show(address);
        show.show_address();
        frames.push_back({show.get_message().value(), {}});
        if (const CommandResult out = session.comm().send_sequence(frames, {}); !out) {
            return run_failed("rig address failed at tube " + std::to_string(tube) + " (address " +
                              std::to_string(address) + "): " + session.not_sent());
        }
        ctx.out << "tube " << tube << " \u2192 address " << address << '\n';
        if (const auto flushed = ctx.flush_output(); !flushed) return flushed.error();
        address += step;
        if (address > 512) {
            if (!ctx.quiet()) view.say("rig address: the next address, " + std::to_string(address) +
                                       ", is past 512: done\n");
            break;
        }
    }
    if (!ctx.quiet()) view.say("rig address: " + plural(tube, "tube", "tubes") + " addressed\n");
    return EXIT_OK;
}

}  // namespace

void add_rig_commands(std::vector<Command>& commands) {
    Command plan;
    plan.syntax.name = "rig plan";
    plan.syntax.arguments = {{"FILE", "Rig file (CSV)"}};
    plan.syntax.options = {{"json", 0, "", "One JSON object per frame, nothing else on standard output"}};
    plan.summary = "Show the frames that bring a rig file's tubes to their addresses and settings";
    plan.description =
        "Reads FILE, a rig file, and prints the frames rig apply would send, one line a frame, then a summary: "
        "tubes moved, cycles broken, frames and the time they take on the line. Moves go first, in an order that "
        "never puts two tubes on one address (a swap or a rotation passes one tube through a spare address); then "
        "each tube's settings at its new address. Nothing is sent and no cable is needed. --json writes one JSON "
        "object per frame instead (target, command, arguments, what it sets).";
    plan.on_the_line = false;
    plan.examples = {{"rig plan stage.csv", "The frames for the rig in stage.csv, in words"},
                     {"rig plan --json stage.csv", "The same as JSON lines, for a script"}};
    plan.run = run_plan;
    commands.push_back(std::move(plan));

    Command apply;
    apply.syntax.name = "rig apply";
    apply.syntax.arguments = {{"FILE", "Rig file (CSV)"}};
    apply.summary = "Send a rig file's plan: addresses, then settings, tube by tube";
    apply.description =
        "Sends the plan of FILE (as rig plan shows it), each frame once the one before is on the wire. It changes "
        "many tubes, so it asks first; --yes skips the question (needed when standard input is not a terminal). "
        "Progress goes to standard error as for firmware. Stopped half way (Ctrl+C, the cable unplugged), no two "
        "tubes share an address, and the last line says how far it got.";
    apply.uses = USES_PORT | USES_YES;
    apply.examples = {{"rig apply stage.csv", "Re-patch the rig in stage.csv"},
                      {"-y -v rig apply stage.csv", "The same without the question, every frame told"}};
    apply.run = run_apply;
    commands.push_back(std::move(apply));

    Command address;
    address.syntax.name = "rig address";
    address.syntax.options = {
        {"first", 0, "N", "Address of the first tube, 1..512"},
        {"step", 0, "S", "From one tube to the next (default: the tube type's, 3 for RGBW, 2 for the others)"},
        {"tube-type", 0, "TYPE", "Tube type sent to each tube"},
        {"led-mode", 0, "NAME", "LED mode sent to each tube (a static mode with its colour)"},
        {"rgb", 0, "R,G,B", "Colour of a static RGB, RGBW or RGBW_MIX mode, each 0..255"},
        {"white", 0, "LEVEL", "White level 0..255 of w-static"},
        {"tw", 0, "LEVEL,BALANCE", "Level and balance of tw-static, each 0..255"},
        {"blackout", 0, "LABEL", "Auto-blackout timeout sent to each tube"},
        {"mode", 0, "MODE", "Operating mode sent to each tube"},
    };
    address.summary = "Number tubes one at a time on the bench, a line of standard input each";
    address.description =
        "Bench addressing: one tube at a time, alone on the line. For each line read on standard input (Enter, a "
        "foot switch that types Enter, a barcode scanner) it sends set-address N to all tubes, then the settings "
        "given to address N and Signalize Address, prints \"tube 3 \u2192 address 9\" and moves N on by the step. "
        "It ends at the end of input, or when the next address would be past 512.";
    address.uses = USES_PORT;
    address.examples = {{"rig address --first 1 --tube-type rgbw --led-mode rgbw-8bit",
                         "Tubes 1, 2, 3... get addresses 1, 4, 7... in RGBW 8-bit mode"},
                        {"rig address --first 101 --step 4 --mode live", "Addresses 101, 105, 109..., each tube live"}};
    address.run = run_address;
    commands.push_back(std::move(address));
}

}  // namespace orven
