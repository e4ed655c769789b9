// The rig group: rig plan (the plan of a rig file in words or JSON, no cable needed), rig apply
// (the plan sent through the Communicator, with the firmware transfer's progress display; both
// with --changed-only, what the journal says the tubes have left out), rig address (bench
// addressing, one tube at a time, a line of standard input each; --resume goes on from the
// journal), rig show (what each address was last told, from the journal) and rig export (what
// the journal knows of the tubes, as a rig file).

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <istream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <thread>

#include "app/firmware_file.h"
#include "app/frame_json.h"
#include "app/journal.h"
#include "app/known_tubes.h"
#include "app/line_words.h"
#include "app/rig_file.h"
#include "app/rig_plan.h"
#include "app/told.h"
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
    // after is added to the error's words, so a caller can say what did not happen ("; nothing was
    // sent"). The file's warnings stay in the returned RigFile; plan_of prints them.
    RigFileResult read = read_rig_file(path_from_utf8(file), file);
    if (!read) return bad_input(read.words() + std::string(after));
    return std::move(read).value();
}

// one and many may hold more than a noun, so the verb can agree too: plural(2, "tube is", "tubes
// are") gives "2 tubes are". Zero takes the plural.
std::string plural(std::size_t n, std::string_view one, std::string_view many) {
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

void warn(const Context& ctx, const std::vector<std::string>& warnings) {
    // --quiet drops warnings altogether. Otherwise they go to standard error, which keeps the JSON
    // lines on standard output free of them.
    if (ctx.quiet()) return;
    for (const std::string& w : warnings) ctx.err << error_line("warning: " + w);
    ctx.err << std::flush;
}

// ---- the journal ----------------------------------------------------------------------------------

// The journal's folder, for a command that reads it.
CompanionResult<std::filesystem::path> journal_folder_of(const Context& ctx) {
    // Two different failures: a program set up without a journal leaves the function empty, and
    // one that has a journal may still fail to find its folder. Callers that treat this as bad
    // input reword it.
    if (!ctx.env.journal_folder) return run_failed("no journal is kept by this program");
    auto folder = ctx.env.journal_folder();
    if (!folder) return run_failed(folder.words());
    return std::move(folder).value();
}

// `inferring`: the reader follows the tubes through the frames, so a damaged line (a frame that
// went out and is not known) forgets what came before it, which the warning says.
void warn_damaged(const Context& ctx, const JournalReading& reading, bool inferring = false) {
    std::string warning = reading.warning();
    // An empty warning means the whole journal could be read, so there is nothing to tell.
    if (warning.empty()) return;
    if (inferring) warning += "; what the tubes were told before it is not known";
    warn(ctx, {warning});
}

// What the journal says of the tubes now (--changed-only): what each tube was told, and the last
// address command each address was sent.
struct JournalView {
    // The two answer different questions. known follows each tube through its moves and serves
    // leave_out_told; told keeps the last command by address, whichever tube was there, and serves
    // moves_sent_before.
    KnownTubes known;
    AddressTable told;
};

// A journal that cannot be read is bad input: nothing is sent on a guess.
CompanionResult<std::unique_ptr<JournalView>> read_journal_view(const Context& ctx, std::string_view after) {
    const auto folder = journal_folder_of(ctx);
    // Without the journal --changed-only cannot tell what to leave out, so the command stops here
    // instead of falling back to sending everything.
    if (!folder) return bad_input("--changed-only reads the journal, and " + folder.words() + std::string(after));
    auto view = std::make_unique<JournalView>();
    // Both tables are filled in one pass over the journal. The second callback runs for damage: it
    // clears known, because an unread frame may have moved or changed any tube, and leaves told as
    // it is.
    const auto reading = read_journal(
        *folder, std::nullopt,
        [&](const JournalEntry& entry) {
            view->known.apply(entry);
            view->told.apply(entry);
        },
        [&] { view->known.forget_all(); });
    if (!reading) return bad_input("--changed-only reads the journal: " + reading.words() + std::string(after));
    warn_damaged(ctx, *reading, true);
    return view;
}

// The moves of the plan that the journal says went out already: the last address command sent to
// the tube's address now moved a tube where this plan moves it. A rig file whose `from` column
// is out of date (the re-patch was sent before) would move the tubes on; the moves still go, but
// the user is told.
std::optional<std::string> moves_sent_before(const RigPlan& plan, const RigFile& rig, const AddressTable& told) {
    std::size_t before = 0;
    std::string example;
    std::vector<bool> seen(rig.tubes.size(), false);
    for (const PlannedFrame& f : plan.frames) {
        // Settings frames are skipped, and so are a tube's later moves. A tube that goes through
        // the spare address has two moves, and only the first leaves from the place the rig file
        // says it is.
        if (!f.move || seen[f.tube]) continue;
        seen[f.tube] = true;  // a tube's first move starts at its `from`
        const auto& last = told.own(f.target).address;
        // Counts only a set command whose address equals this move's value; f.value is text, so
        // the number is turned into text to compare. With a planned move 4 to 9, a last command
        // "set 9" at address 4 counts, while "set 12" or a restore does not.
        if (!last || last->value.kind != AddressCommand::Kind::set || std::to_string(last->value.address) != f.value) {
            continue;
        }
        // The first match supplies the example in the message; the later ones just raise the
        // count.
        if (++before == 1) {
            example = "the tube at " + std::to_string(f.target) + " was sent to " + f.value + " at " +
                      local_time_text(last->time);
        }
    }
    if (before == 0) return std::nullopt;
    return "the journal says " + plural(before, "move", "moves") + " of this plan went out before (" + example +
           "): if the tubes are there now, the rig file's from column is out of date, and sending it again moves "
           "them on";
}

// ---- the plan -------------------------------------------------------------------------------------

struct Planned {
    RigPlan plan;
    // Kept apart from left_out because zero frames left out is a result of --changed-only worth
    // telling, while without the option the summary says nothing about it.
    bool changed_only = false;
    std::size_t left_out = 0;  // frames --changed-only left out
};

CompanionResult<Planned> plan_of(const Context& ctx, const RigFile& rig, std::string_view after) {
    PlanResult plan = plan_rig(rig.tubes, rig.name);
    // after carries the caller's "; nothing was sent", as in read_rig.
    if (!plan) return bad_input("cannot plan " + quote_arg(rig.name) + ": " + plan.words() + std::string(after));
    Planned planned{std::move(plan).value()};
    if (ctx.flag("changed-only")) {
        const auto journal = read_journal_view(ctx, after);
        if (!journal) return journal.error();
        planned.changed_only = true;
        // Has to look at the full plan, before leave_out_told takes frames out of it. It is a
        // warning and not an error: the moves stay in the plan.
        if (const auto before = moves_sent_before(planned.plan, rig, (*journal)->told)) warn(ctx, {*before});
        planned.left_out = leave_out_told(planned.plan, rig.tubes, (*journal)->known);
    }
    // Both sets of warnings wait until the plan exists and the journal was read, so a command that
    // fails before this point shows its error without them.
    warn(ctx, rig.warnings);
    warn(ctx, planned.plan.warnings);
    return planned;
}

// value() is taken without a test, so the frame must be a whole and valid one. The callers pass
// frames the planner built.
DecodedFrame decoded(const Frame& frame) { return decode_frame(frame).value(); }

// "about 21 s", "about 2:05".
std::string about(std::chrono::milliseconds time) {
    const double seconds = static_cast<double>(time.count()) / 1000.0;
    if (seconds < 0.5) return "under 1 s";
    // Adding 0.5 before the cast rounds to the nearest second: 21.3 gives 21 and 59.7 gives "about
    // 60 s". From 60 on, format_duration takes over.
    if (seconds < 60) return "about " + std::to_string(static_cast<long long>(seconds + 0.5)) + " s";
    return "about " + format_duration(seconds);
}

// "3 tubes moved, 1 cycle broken, 45 frames, about 21 s on the line", and with --changed-only
// "; 12 frames left out: the journal says their tubes were last told the same".
std::string summary(const Planned& planned, bool with_frames = true) {
    // The plan has already lost the frames --changed-only left out, so the frame count and the
    // line time cover what will really be sent. run_apply passes with_frames as false because its
    // question has named the number already.
    const RigPlan& plan = planned.plan;
    std::string text = plural(plan.tubes_moved, "tube", "tubes") + " moved, " + plural(plan.cycles, "cycle", "cycles") +
                       " broken, " + (with_frames ? plural(plan.frames.size(), "frame", "frames") + ", " : std::string()) +
                       about(plan.line_time()) + " on the line";
    if (planned.changed_only) {
        text += "; " + plural(planned.left_out, "frame", "frames") +
                " left out: the journal says their tubes were last told the same";
    }
    return text;
}

// One planned frame in words: "12  Set address 9 → tube 5  (line 3 'truss 2 left')".
std::string frame_line(const PlannedFrame& f, std::size_t number, const RigFile& rig) {
    // f.tube is an index into rig.tubes, so the rig must be the one the plan was made from, with
    // its tubes in the same order.
    const RigTube& tube = rig.tubes[f.tube];
    std::string note = "line " + std::to_string(tube.line);
    if (!tube.label.empty()) note += " " + quote_arg(tube.label);
    if (f.to_spare) note += "; to the spare address, breaking a cycle";
    if (f.pause_after.count() > 0) note += "; then " + std::to_string(f.pause_after.count()) + " ms";
    std::string text = std::to_string(number);
    // Right-aligns the number in four places: 12 gets two blanks in front. The comparison is
    // needed because sizes are unsigned, and 4 minus 5 would wrap to a huge count for a five-digit
    // number.
    text.insert(0, text.size() < 4 ? 4 - text.size() : 0, ' ');
    return text + "  " + frame_words(decoded(f.frame)).joined() + " \u2192 " + target_words(f.target) + "  (" + note +
           ")";
}

// One planned frame as a JSON object: what goes on the wire (target, command, arguments, as
// monitor --json tells them) and what the plan knows of it.
Json frame_json(const PlannedFrame& f, std::size_t number, const RigFile& rig) {
    // target, command, code and arguments come from decoding the built frame, so they show what is
    // on the wire; sets, value, move and spare come from the planner's record.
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
    const auto planned = plan_of(ctx, *rig, "");
    if (!planned) return planned.error();
    const RigPlan& plan = planned->plan;
    const bool json = ctx.flag("json");
    // Frames are numbered from 1 for the reader, while the vector counts from 0. The number is the
    // frame's place in the sending order.
    for (std::size_t i = 0; i < plan.frames.size(); ++i) {
        if (json) {
            // A label that is not UTF-8 cannot reach here, but a JSON line stays JSON whatever it
            // holds (base/json.h).
            ctx.out << json_text(frame_json(plan.frames[i], i + 1, *rig)) << '\n';
        } else {
            ctx.out << frame_line(plan.frames[i], i + 1, *rig) << '\n';
        }
    }
    // The summary is left out with --json so that every line on standard output is an object a
    // script can parse.
    if (!json) ctx.out << summary(*planned) << '\n';
    if (const auto flushed = ctx.flush_output(); !flushed) return flushed.error();
    return EXIT_OK;
}

// ---- rig apply ------------------------------------------------------------------------------------

// Where the tubes are once the first `sent` frames are on the wire, and what that means: every
// prefix is safe, so the words only say how far it got.
std::string how_far(const RigPlan& plan, const RigFile& rig, std::size_t sent) {
    // Replays the plan: each tube starts at its from address, and the moves among the first sent
    // frames are applied in order. Settings frames change no address and are passed over.
    std::vector<int> now;
    for (const RigTube& t : rig.tubes) now.push_back(t.from);
    for (std::size_t i = 0; i < sent && i < plan.frames.size(); ++i) {
        const PlannedFrame& f = plan.frames[i];
        // A move's value is its new address in decimal, so stoi can read it. After the first half
        // of a broken cycle this is the spare address.
        if (f.move) now[f.tube] = std::stoi(f.value);
    }
    std::size_t waiting = 0;
    std::string where;
    for (std::size_t i = 0; i < rig.tubes.size(); ++i) {
        if (now[i] == rig.tubes[i].address) continue;
        // All waiting tubes are counted, but just the first four are named. With six waiting the
        // text names four and ends in ", ...", which keeps the error line short on a large rig.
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

// Everything that can be refused comes first: port option, file, plan, journal, then the question.
// Only after that are the session made and the port opened, which is why the errors up to there
// can say that nothing was sent.
CompanionResult<int> run_apply(Context& ctx) {
    const auto port = ctx.port();
    if (!port) return port.error();
    const std::string file = *ctx.argument(0);
    const auto rig = read_rig(file, "; nothing was sent");
    if (!rig) return rig.error();
    const auto planned = plan_of(ctx, *rig, "; nothing was sent");
    if (!planned) return planned.error();
    const RigPlan* plan = &planned->plan;
    if (plan->frames.empty()) {
        // Every tube is where the file says and nothing is to be set (or the journal says the
        // tubes have it all): no question, no port.
        if (!ctx.quiet()) {
            ctx.err << (planned->left_out > 0
                            ? "rig: nothing to send: the journal says every tube was last told these values (" +
                                  plural(planned->left_out, "frame", "frames") + " left out)\n"
                            : std::string("rig: nothing to send: no tube moves and no setting is given\n"))
                    << std::flush;
        }
        return EXIT_OK;
    }
    // The third text is the reason given with the question. summary is called without its frame
    // count, which the sentence has named already.
    const auto asked = ctx.confirm("rig apply",
                                   "rig apply sends " + plural(plan->frames.size(), "frame", "frames") + " to " +
                                       plural(rig->tubes.size(), "tube", "tubes") + ": " + summary(*planned, false) +
                                       ".",
                                   "rig apply changes many tubes, so it asks first");
    if (!asked) return asked.error();

    std::vector<SequenceFrame> frames;
    // Only the bytes and the pause after them go to the Communicator. The order is kept, so index
    // i in the progress callback is also index i in plan->frames, which how_far depends on.
    for (const PlannedFrame& f : plan->frames) frames.push_back({f.frame, f.pause_after});

    Session session(ctx);
    // The journal tells these frames as the run they are.
    if (LineJournal* journal = session.comm().journal()) journal->set_job("rig apply");
    ConsoleView& view = session.view();
    // Declared after the session, so it is destroyed before it: the handler reaches into the
    // session and must not run once that is gone.
    std::optional<InterruptWatch> watch;
    std::atomic<bool> interrupted{false};
    if (ctx.env.catch_interrupts) {
        // The flag is raised before the cable is told to exit, so when send_sequence comes back
        // with an error the test below already sees that the user ended it.
        watch.emplace([&](int) {
            interrupted = true;
            session.comm().cable().exit();  // releases the waiting send at once
        });
    }
    if (const auto connected = session.connect(*port); !connected) return connected.error();
    const auto started = std::chrono::steady_clock::now();
    if (!ctx.quiet()) {
        // The bar needs a terminal and would be torn apart by the lines --verbose prints, so in
        // either other case a plain starting line is written instead.
        const bool bar = ctx.env.err_is_terminal && !ctx.verbose();
        if (!bar) {
            view.say("rig: sending " + plural(frames.size(), "frame", "frames") + " to " +
                     plural(rig->tubes.size(), "tube", "tubes") + " from " + printable(file, QUOTE_LIMIT) + "\n");
        }
        view.start_frame_progress(bar, frames.size());
    }
    std::size_t sent = 0;
    const CommandResult out = session.comm().send_sequence(frames, [&](std::size_t i) {
        // The callback gets the index of the frame just sent, so the count is one more. It stays
        // at the last success when a later frame fails, and that is the number how_far needs.
        sent = i + 1;
        view.step_progress(sent);
    });
    // Ends the progress display on success and on failure alike, before the closing words are
    // written to the same terminal.
    view.end_progress();
    if (!out) {
        if (interrupted || (watch && watch->signal() != 0)) {
            view.say(error_line("rig apply interrupted: " + how_far(*plan, *rig, sent)));
            // The shell's convention for a program ended by a signal: Ctrl+C is signal 2 and gives
            // 130, SIGTERM is 15 and gives 143.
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
    // Values are parsed first and then checked against each other, and what was not given stays
    // unset. rig address calls this before it opens the port, so a mistake shows before the first
    // tube is connected.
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
    // Without --led-mode this is none, so each colour option below falls into misplaced, which
    // then says that the LED mode is what it needs.
    const ColourKind wanted = s.led_mode ? s.led_mode->colour : ColourKind::none;
    const auto misplaced = [&](std::string_view option) {
        if (!s.led_mode) return bad_input(std::string(option) + " needs --led-mode with a static mode");
        return bad_input(std::string(option) + " does not apply to LED mode " + quote_arg(s.led_mode->name) +
                         (wanted == ColourKind::none ? std::string(" (not a static mode)")
                                                     : "; it takes " + std::string(colour_option(wanted))));
    };
    if (const auto v = ctx.option("rgb")) {
        // wanted holds one kind, so at most one of the three colour options gets through; a second
        // one is refused as misplaced.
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
    // A colour of the wrong kind has returned already, so having none of the three here means the
    // static mode was given without its colour.
    if (wanted != ColourKind::none && !s.rgb && !s.white && !s.tw) {
        return bad_input("LED mode " + quote_arg(s.led_mode->name) + " needs its colour: " +
                         std::string(colour_option(wanted)));
    }
    if (s.tube_type && s.led_mode) {
        // Compared by code, not by name. An empty list means there is nothing to check against,
        // and the LED mode is then let through.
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

// Lines of standard input, read on a thread of their own one at a time, when asked: waiting for
// the next tube ends at once when the command is interrupted (a read cannot be woken). A read
// still waiting then is left behind; the program ends by its signal right after.
class InputLines {
public:
    // end means the input is used up and rig address finishes normally; stopped means an
    // interrupt, and it finishes with the signal's status.
    enum class Got { line, end, stopped };

    explicit InputLines(std::istream& in) : state_(std::make_shared<State>()) {
        // The thread gets its own shared_ptr to the state and no pointer to this object, because
        // it may outlive the object when the destructor detaches it. The stream is held by
        // reference, so it has to outlive the thread as well.
        thread_ = std::thread([state = state_, &in] {
            std::unique_lock lock(state->mutex);
            for (;;) {
                // Reading on request, not ahead, matters: a line is taken from the stream only
                // when next() asked for one, so no more than one read is under way when the
                // command ends.
                state->changed.wait(lock, [&] { return state->wanted || state->quit; });
                if (state->quit) return;
                // The lock is released around getline, which may block for as long as the user
                // takes. Holding it would block stop() and the destructor for the same time.
                lock.unlock();
                std::string line;
                const bool got = static_cast<bool>(std::getline(in, line));
                lock.lock();
                state->wanted = false;
                state->line = std::move(line);
                // getline succeeds for a last line without a newline, so that line is still handed
                // out; the end is marked by the read after it.
                state->ended = !got;
                state->ready = true;
                state->changed.notify_all();
                // After the end the thread is finished and answers no further request; next()
                // knows this from ended and does not wait for it.
                if (!got) return;
            }
        });
    }
    ~InputLines() {
        bool reading = false;
        {
            std::lock_guard lock(state_->mutex);
            state_->quit = true;
            // wanted is still set while a requested read has not come back. It has to be read
            // under the lock, together with setting quit, so that the thread cannot finish the
            // read in between.
            reading = state_->wanted;
            state_->changed.notify_all();
        }
        if (reading) {
            // Joining here could hang until the user presses Enter, since a blocked getline cannot
            // be woken. With no read under way the thread wakes on quit or has returned, and join
            // comes back promptly.
            thread_.detach();
        } else {
            thread_.join();
        }
    }
    InputLines(const InputLines&) = delete;
    InputLines& operator=(const InputLines&) = delete;

    // The next line, the end of input, or stopped (stop() was called).
    Got next(std::string& line) {
        std::unique_lock lock(state_->mutex);
        if (state_->stopped) return Got::stopped;
        // Once the input has ended there is no thread left to answer, so a new request would wait
        // for ever. The call falls through and reports the end again.
        if (!state_->ended) {
            state_->wanted = true;
            state_->changed.notify_all();
            state_->changed.wait(lock, [&] { return state_->ready || state_->stopped; });
        }
        // Woken with nothing ready means stop() was called; not having waited because the input
        // had ended means the end. ended tells the two apart.
        if (!state_->ready) return state_->ended ? Got::end : Got::stopped;
        // Clears the mark so the next call waits for a new line instead of returning this one
        // twice.
        state_->ready = false;
        if (state_->ended) return Got::end;
        line = std::move(state_->line);
        return Got::line;
    }
    // Any thread: next() returns stopped from now on.
    void stop() {
        // Changes the flag under the mutex, so next() cannot test its condition, miss the change
        // and then sleep through the notification.
        std::lock_guard lock(state_->mutex);
        state_->stopped = true;
        state_->changed.notify_all();
    }

private:
    // All fields are guarded by mutex. One condition variable serves both directions: next()
    // signals wanted and the thread signals ready, which is why notify_all and a predicate on each
    // wait are used.
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool wanted = false;   // a line is asked for
        bool ready = false;    // one came (or the end)
        bool ended = false;
        bool stopped = false;
        bool quit = false;
        std::string line;
    };
    std::shared_ptr<State> state_;
    std::thread thread_;
};

// The newest set-address to all tubes that bench addressing sent, from the journal: the address
// and when. One that failed on the line counts too (its tube may have it): no address is given
// twice.
struct BenchResume {
    int address = 0;
    std::chrono::system_clock::time_point time;
};
// Reads the whole journal and keeps one entry, the newest that fits. An empty optional inside a
// success means the journal is readable and holds no bench addressing; run_address may then still
// start from --first.
CompanionResult<std::optional<BenchResume>> last_bench_address(const Context& ctx) {
    const auto folder = journal_folder_of(ctx);
    if (!folder) return bad_input("--resume reads the journal, and " + folder.words());
    std::optional<BenchResume> last;
    const auto reading = read_journal(*folder, std::nullopt, [&](const JournalEntry& e) {
        // The job name is the one run_address sets on its session, and the two strings have to
        // stay equal for --resume to find anything. Entries without a decoded frame carry no
        // address.
        if (e.kind != JournalEntry::Kind::frame || e.job != "rig address" || !e.frame) return;
        // Dropped frames are the one outcome left out; a failed one is kept, since its tube may
        // have taken the address.
        if (e.outcome == SendReport::Outcome::dropped) return;
        const DecodedFrame& f = *e.frame;
        // Bench addressing sends its set command to all tubes, followed by settings and the show
        // command to the single address. This test picks out the first of these, with its two
        // address bytes.
        if (f.target != ALL_TUBES || f.command != dmx_cmd::SET_TUBE_ADDRESS || f.parameters.size() != 2) return;
        // Entries are compared by time and not by their place in the journal. At equal times the
        // later one read wins.
        if (last && e.time < last->time) return;
        // The frame carries the address counted from 0, high byte first, hence the shift and the +
        // 1: bytes 0 and 6 give address 7, bytes 1 and 255 give (256 + 255) + 1 = 512.
        last = BenchResume{((int{f.parameters[0]} << 8) | f.parameters[1]) + 1, e.time};
    });
    if (!reading) return bad_input("--resume reads the journal: " + reading.words());
    warn_damaged(ctx, *reading);
    return last;
}

// Sets up like rig apply, then loops: wait for a line, send one tube its frames, see them into the
// journal, print the result, step on. The address counter is the state that ties the rounds
// together, and --resume finds its starting point in the journal.
CompanionResult<int> run_address(Context& ctx) {
    const auto port = ctx.port();
    if (!port) return port.error();
    const auto first_text = ctx.option("first");
    const bool resume = ctx.flag("resume");
    // Either option is enough, and both may be given: --first then serves as the start if the
    // journal holds nothing.
    if (!first_text && !resume) {
        return bad_input("rig address needs --first N: the address the first tube gets (1..512), or --resume to go "
                         "on from the journal");
    }
    std::optional<int> first;
    if (first_text) {
        const auto read = as_input(parse_address(*first_text));
        if (!read) return bad_input("invalid --first: " + read.words());
        first = *read;
    }
    const auto settings = settings_of(ctx);
    if (!settings) return settings.error();
    // Without --tube-type the step is that of the first type in TUBE_TYPES. An explicit --step
    // below replaces either one.
    int step = address_step(settings->tube_type.value_or(TUBE_TYPES[0].name));
    if (const auto text = ctx.option("step")) {
        const auto read = parse_whole_number(*text, 1, 511);
        if (!read) return bad_input("invalid --step " + quote_arg(*text) + ": expected 1..511");
        step = static_cast<int>(*read);
    }
    // Every tube's frames are built before the first is sent: a value that does not fit sends
    // nothing.
    for (int a = first.value_or(1); a <= 512; a += step) {
        if (const auto frames = settings_frames(*settings, a, 0); !frames) return bad_input(frames.words());
    }
    // 0 is no address but a gap to fill: it occurs with --resume alone, and the block below then
    // sets the address from the journal or returns an error.
    int address = first.value_or(0);
    if (resume) {
        const auto last = last_bench_address(ctx);
        if (!last) return last.error();
        if (!*last && !first) {
            return bad_input("rig address --resume: the journal holds no bench addressing to go on from; give --first N");
        }
        if (*last) {
            // The journal wins over --first. With 7 as the last address given and a step of 3, the
            // run goes on at 10.
            address = (*last)->address + step;
            if (!ctx.quiet()) {
                ctx.err << "rig address: going on from the journal: the last tube got address "
                        << (*last)->address << " (" << local_time_text((*last)->time) << ")";
                if (address <= 512) ctx.err << "; the next one gets " << address;
                ctx.err << '\n' << std::flush;
            }
        } else if (!ctx.quiet()) {
            ctx.err << "rig address: the journal holds no bench addressing; starting at " << address << '\n'
                    << std::flush;
        }
        // Checked before the session is made, so a finished numbering opens no port. It counts as
        // success: after 511 with a step of 3 the next would be 514, and there is nothing left to
        // give.
        if (address > 512) {
            if (!ctx.quiet()) {
                ctx.err << "rig address: the next address, " << address << ", is past 512: nothing to do\n"
                        << std::flush;
            }
            return EXIT_OK;
        }
    }

    Session session(ctx);
    // The journal tells these frames as bench addressing's: the last address it gave is found there.
    LineJournal* journal = session.comm().journal();
    if (journal) journal->set_job("rig address");
    ConsoleView& view = session.view();
    // Made before the watch, so it outlives it; the handler calls input.stop().
    InputLines input(ctx.in);
    std::optional<InterruptWatch> watch;
    std::atomic<bool> interrupted{false};
    if (ctx.env.catch_interrupts) {
        watch.emplace([&](int) {
            interrupted = true;
            // The command can be waiting in two places, in a send or for the next line. The
            // handler does not know which, so it releases both.
            session.comm().cable().exit();  // releases a waiting send at once
            input.stop();                   // and the wait for the next tube
        });
    }
    if (const auto connected = session.connect(*port); !connected) return connected.error();
    // The prompt is for a person at a terminal. With lines piped in from a script or a scanner it
    // would be noise on the error output.
    const bool prompt = ctx.env.in_is_terminal && !ctx.quiet();
    std::size_t tube = 0;
    int last_given = 0;
    bool journal_slow = false;
    // Interrupted: what the tubes got, and where --resume goes on; ends as the signal would.
    // `frames` is the tube's frames when it was being sent, of which `frames_out` went out.
    const auto stopped = [&](std::size_t frames_out, std::size_t frames) {
        // tube is raised before its frames are sent, so when the interrupt falls into a send the
        // current tube does not count as done. While waiting for a line, frames is 0 and tube is
        // already the number finished.
        const std::size_t done = frames > 0 ? tube - 1 : tube;
        std::string words = "rig address interrupted";
        if (frames > 0 && frames_out > 0) {
            words += " at tube " + std::to_string(tube) + ": it has address " + std::to_string(address) + ", but only " +
                     std::to_string(frames_out) + " of its " + std::to_string(frames) + " frames went out";
        } else if (frames > 0) {
            words += " at tube " + std::to_string(tube) + " before anything went out to it";
        }
        words += "; " + (done == 0 ? std::string(frames > 0 ? "no tube addressed before it" : "no tube addressed")
                                   : plural(done, "tube", "tubes") +
                                                                                  " addressed, the last at " +
                                                                                  std::to_string(last_given));
        // --resume goes on after the newest address this run gave (none: after an older run's).
        const int next = frames_out > 0 ? address + step : done > 0 ? last_given + step : 0;
        if (next > 512) {
            words += "; the next address would be past 512";
        } else if (next > 0) {
            words += "; --resume gives the next tube " + std::to_string(next);
        }
        view.say(error_line(words));
        return 128 + (watch ? watch->signal() : 0);
    };
    for (;;) {
        if (prompt) {
            view.say("rig address: connect tube " + std::to_string(tube + 1) +
                     " alone on the line and press Enter: it gets address " + std::to_string(address) +
                     " (Ctrl+D ends)\n");
            view.flush_lines();
        }
        std::string line;
        const InputLines::Got got = input.next(line);
        // interrupted is tested as well because a line may arrive at the same moment as the
        // signal. That line is then not used, and no further tube is addressed.
        if (got == InputLines::Got::stopped || interrupted) return stopped(0, 0);
        if (got == InputLines::Got::end) break;
        ++tube;
        std::vector<SequenceFrame> frames;
        // Goes to all tubes because the address the new tube has now is not known. That is why it
        // must be alone on the line: any other tube there would take the same address.
        DmxConfigPacket set(ALL_TUBES);
        set.set_tube_address(address);
        frames.push_back({set.get_message().value(), {}});
        // Sent to the new address, so these frames have to follow the set command; before it the
        // tube would not listen there.
        const auto settings_sent = settings_frames(*settings, address, 0);
        for (const PlannedFrame& f : *settings_sent) frames.push_back({f.frame, f.pause_after});
        DmxConfigPacket show(address);
        // Comes last and goes to the new address, so a tube that signals it shows on the bench
        // that the address was taken.
        show.show_address();
        frames.push_back({show.get_message().value(), {}});
        std::size_t out_count = 0;
        // Counts the frames that went out for this tube. Zero or not decides, on a failure,
        // whether the tube may already hold its address.
        const CommandResult out = session.comm().send_sequence(frames, [&](std::size_t i) { out_count = i + 1; });
        if (!out) {
            if (interrupted || (watch && watch->signal() != 0)) return stopped(out_count, frames.size());
            // The words depend on out_count: with the first frame out the address counts as used,
            // and the user is told that --resume passes over it.
            return run_failed("rig address failed at tube " + std::to_string(tube) + " (address " +
                              std::to_string(address) + "): " + session.not_sent() +
                              (out_count > 0 ? "; the tube may have its address: --resume goes on after it"
                                             : std::string()));
        }
        last_given = address;
        // The tube's lines are in the journal before it is told done: a program killed from
        // here on resumes after it.
        if (journal && !journal->flush(LineJournal::CLOSE_GRACE) && !journal_slow) {
            journal_slow = true;
            view.say(error_line("warning: the journal has not written tube " + std::to_string(tube) +
                                "'s frames yet (" + journal->where() + "); --resume may not know of it"));
        }
        ctx.out << "tube " << tube << " \u2192 address " << address << '\n';
        // Flushed for each tube, because a person or a script waits for this line before
        // connecting the next one.
        if (const auto flushed = ctx.flush_output(); !flushed) return flushed.error();
        address += step;
        // Ends the run without waiting for another line. With a step of 3 from 1 the last address
        // is 511, as 514 no longer fits.
        if (address > 512) {
            if (!ctx.quiet()) view.say("rig address: the next address, " + std::to_string(address) +
                                       ", is past 512: done\n");
            break;
        }
    }
    if (!ctx.quiet()) view.say("rig address: " + plural(tube, "tube", "tubes") + " addressed\n");
    return EXIT_OK;
}

// ---- rig show ------------------------------------------------------------------------------------


// One row of rig show --json: each part as its name (and code or values) with its time.
Json told_json(int target, const ToldSettings& s) {
    // The names come from told_words, the same source as the table of rig show, while codes,
    // seconds and times are taken from the settings themselves.
    const ToldWords words = told_words(s);
    // Works on any of the optional parts, as each has a time, but does not test for emptiness: it
    // is called only where the part is known to be set.
    const auto when = [](const auto& part) { return journal_time_text(part->time); };
    Json row;
    row["target"] = target == ALL_TUBES ? Json("all") : Json(target);
    // A part that was never told is written as null and its key is kept, so a script finds the
    // same keys in every row.
    row["tube_type"] = s.tube_type ? Json{{"name", words.tube_type}, {"code", s.tube_type->value}, {"time", when(s.tube_type)}}
                                   : Json(nullptr);
    row["led_mode"] = s.led_mode ? Json{{"name", words.led_mode}, {"code", s.led_mode->value}, {"time", when(s.led_mode)}}
                                 : Json(nullptr);
    if (s.colour) {
        const StaticColour& c = s.colour->value;
        // The kind decides which numbers are valid: r, g and b for rgb, level and balance
        // otherwise. The key changes with it, so a reader can tell them apart.
        row["colour"] = c.kind == StaticColour::Kind::rgb
                            ? Json{{"rgb", Json::array({c.r, c.g, c.b})}, {"time", when(s.colour)}}
                            : Json{{"tw", Json::array({c.level, c.balance})}, {"time", when(s.colour)}};
    } else {
        row["colour"] = nullptr;
    }
    row["blackout"] = s.blackout ? Json{{"name", words.blackout}, {"seconds", s.blackout->value}, {"time", when(s.blackout)}}
                                 : Json(nullptr);
    row["mode"] = s.operating_mode
                      ? Json{{"name", words.mode}, {"code", s.operating_mode->value}, {"time", when(s.operating_mode)}}
                      : Json(nullptr);
    if (s.address) {
        const AddressCommand& a = s.address->value;
        // A restore names no address, since the command itself carries none; only a set has the
        // address field.
        row["address"] = a.kind == AddressCommand::Kind::set
                             ? Json{{"command", "set"}, {"address", a.address}, {"time", when(s.address)}}
                             : Json{{"command", "restore"}, {"time", when(s.address)}};
    } else {
        row["address"] = nullptr;
    }
    const auto last = s.newest();
    row["time"] = last ? Json(journal_time_text(*last)) : Json(nullptr);
    return row;
}

// Builds the rows first and prints them in one of two forms. An unreadable journal is a failed run
// here, whereas for --changed-only and --resume it counts as bad input.
CompanionResult<int> run_show(Context& ctx) {
    const auto folder = journal_folder_of(ctx);
    if (!folder) return folder.error();
    AddressTable table;
    const auto reading = read_journal(*folder, std::nullopt, [&](const JournalEntry& e) { table.apply(e); });
    if (!reading) return run_failed(reading.words());
    warn_damaged(ctx, *reading);

    std::vector<std::pair<int, ToldSettings>> rows;
    // The row for all tubes comes first and is left out when nothing was sent to all. The rows
    // after it follow the order of table.addresses().
    if (!table.to_all().empty()) rows.emplace_back(ALL_TUBES, table.to_all());
    for (const int a : table.addresses()) rows.emplace_back(a, table.at(a));
    if (ctx.flag("json")) {
        for (const auto& [target, told] : rows) ctx.out << json_text(told_json(target, told)) << '\n';
        if (const auto flushed = ctx.flush_output(); !flushed) return flushed.error();
        return EXIT_OK;
    }
    if (rows.empty()) {
        // The hint is for a person. A script that reads the output gets nothing at all, which it
        // can take as zero rows, and the exit status is still success.
        if (ctx.env.out_is_terminal) {
            ctx.out << "No address was told anything yet (" << printable(path_to_utf8(*folder), 200) << ").\n";
        }
        if (const auto flushed = ctx.flush_output(); !flushed) return flushed.error();
        return EXIT_OK;
    }
    // The size of this array sets the number of columns for cells and width. A new column needs a
    // heading here and a value at the same place in the push_back below.
    static constexpr std::array<std::string_view, 8> HEADINGS{"TARGET", "TUBE TYPE", "LED MODE", "COLOUR",
                                                              "BLACKOUT", "MODE",      "ADDRESS",  "WHEN"};
    std::vector<std::array<std::string, HEADINGS.size()>> cells;
    for (const auto& [target, told] : rows) {
        const ToldWords w = told_words(told);
        // An empty word becomes a dash, so a column never looks blank and the fields can still be
        // counted.
        const auto dash = [](const std::string& text) { return text.empty() ? std::string("-") : text; };
        const auto last = told.newest();
        cells.push_back({target == ALL_TUBES ? std::string("all") : std::to_string(target), dash(w.tube_type),
                         dash(w.led_mode), dash(w.colour), dash(w.blackout), dash(w.mode), dash(w.address),
                         last ? local_time_text(*last) : std::string("-")});
    }
    std::array<std::size_t, HEADINGS.size()> width{};
    // Widths start from the headings and then grow to the longest cell, so no cell can be longer
    // than its column; the padding below subtracts the two sizes and depends on that.
    for (std::size_t c = 0; c < HEADINGS.size(); ++c) width[c] = HEADINGS[c].size();
    for (const auto& row : cells) {
        for (std::size_t c = 0; c < row.size(); ++c) width[c] = std::max(width[c], row[c].size());
    }
    const auto print = [&](const auto& cell_of) {
        std::string line;
        for (std::size_t c = 0; c < HEADINGS.size(); ++c) {
            const std::string cell(cell_of(c));
            line += cell;
            // Pads to the column's width plus two blanks: "all" under TARGET gets 6 - 3 + 2 = 5.
            // The last column is not padded, which avoids blanks at the line's end.
            if (c + 1 < HEADINGS.size()) line.append(width[c] - cell.size() + 2, ' ');
        }
        ctx.out << line << '\n';
    };
    // The headings go through the same function as the rows, so both are laid out by one rule.
    print([&](std::size_t c) { return HEADINGS[c]; });
    for (const auto& row : cells) print([&](std::size_t c) { return row[c]; });
    if (const auto flushed = ctx.flush_output(); !flushed) return flushed.error();
    return EXIT_OK;
}

// ---- rig export ----------------------------------------------------------------------------------

CompanionResult<int> run_export(Context& ctx) {
    // Checks the labels file and the target path first, then reads the journal, and touches the
    // target last. Each refusal on the way can therefore say that nothing was written.
    const std::string file = *ctx.argument(0);
    const bool to_output = file == "-";
    // The labels, from a rig file, by the address each tube ends on.
    std::map<int, std::string> labels;
    const auto labels_file = ctx.option("labels");
    if (labels_file) {
        const auto read = read_rig(*labels_file, "; nothing was written");
        if (!read) return read.error();
        // Keyed by address and not by from: the file may describe moves, and the journal is
        // expected to know the tubes where these moves ended.
        for (const RigTube& t : read->tubes) labels[t.address] = t.label;
    }
    // Through a link, as it is written; only a file can be replaced.
    const std::filesystem::path path = path_from_utf8(file);
    std::error_code ec;
    // For standard output the default status is used. Its type is none, which exists() does not
    // count as there, so the checks below and the question are passed over. For a path, the ec
    // form returns a status where the other would throw.
    const auto status = to_output ? std::filesystem::file_status() : std::filesystem::status(path, ec);
    if (std::filesystem::is_directory(status)) return bad_input(quote_arg(file) + " is a folder; nothing was written");
    // Things such as devices and pipes are refused, because the file is put in place by renaming
    // and that would replace them with a regular file.
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        return bad_input(quote_arg(file) + " is not a regular file; nothing was written");
    }
    const auto folder = journal_folder_of(ctx);
    if (!folder) return folder.error();
    // Follows the tubes through their moves, unlike the AddressTable of rig show, which would also
    // list addresses whose tube has since been moved away.
    KnownTubes known;
    const auto reading = read_known_tubes(*folder, known);
    if (!reading) return run_failed(reading.words());
    warn_damaged(ctx, *reading, true);
    KnownRig rig = known_rig(known);
    if (rig.tubes.empty()) {
        return run_failed("the journal knows no tube at any address (" + printable(path_to_utf8(*folder), 200) +
                          "); nothing was written");
    }
    std::size_t labelled = 0;
    for (RigTube& t : rig.tubes) {
        // A label that is used is taken out of the map, so what remains afterwards is exactly the
        // labels whose address the journal does not know. These are the ones the warning counts.
        if (const auto it = labels.find(t.address); it != labels.end()) {
            t.label = it->second;
            ++labelled;
            labels.erase(it);
        }
    }
    warn(ctx, rig.notes);
    if (labels_file && !labels.empty()) {
        warn(ctx, {plural(labels.size(), "label", "labels") + " of " + quote_arg(*labels_file) +
                   " not used: the journal knows no tube at " + (labels.size() == 1 ? "its address" : "their addresses")});
    }

    if (to_output) {
        const auto text = rig_file_text(rig.tubes, "standard output");
        if (!text) return run_failed(text.words());
        ctx.out << *text;
        if (const auto flushed = ctx.flush_output(); !flushed) return flushed.error();
        return EXIT_OK;
    }
    // Starts from --force and can also be set by the answer to the question. save_rig_file gets
    // the final value and may replace a file only when it is true.
    bool replace = ctx.flag("force");
    if (!replace && std::filesystem::exists(status)) {
        // With no terminal on standard input there is nobody to ask, so the command refuses and
        // names --force.
        if (!ctx.env.in_is_terminal) {
            return bad_input(quote_arg(file) + " exists; --force replaces it; nothing was written");
        }
        ctx.err << quote_arg(file) << " exists. Replace it? [y/N] " << std::flush;
        std::string answer;
        // At the end of input the cursor still stands behind the question, hence the newline.
        // answer stays empty then, which counts as no.
        if (!std::getline(ctx.in, answer)) ctx.err << '\n';
        const std::string word = lower_ascii(trim_blanks(answer));
        // Only y and yes go ahead, in any letter case and with blanks around them; an empty answer
        // takes the default, no.
        if (word != "y" && word != "yes") return run_failed("cancelled: nothing was written");
        replace = true;
    }
    const RigSaveResult saved = save_rig_file(path, file, rig.tubes, replace);
    if (!saved) {
        // Can still happen after the check above: the file may have appeared in the meantime. As
        // replace is false in that case, the save reports it and the user gets the same words as
        // before.
        if (saved.kind() == RigSaveError::exists) {
            return bad_input(quote_arg(file) + " exists; --force replaces it; nothing was written");
        }
        return run_failed(saved.words());
    }
    if (!ctx.quiet()) {
        // Goes to standard error like the other progress words of this group, and only after the
        // save succeeded. The label count is added when --labels was given, even if it is zero.
        ctx.err << "rig export: " << plural(rig.tubes.size(), "tube", "tubes") << " written to "
                << printable(file, QUOTE_LIMIT)
                << (labels_file ? " (" + plural(labelled, "label", "labels") + " from " + quote_arg(*labels_file) + ")"
                                : std::string())
                << '\n'
                << std::flush;
    }
    return EXIT_OK;
}

}  // namespace

void add_rig_commands(std::vector<Command>& commands) {
    Command plan;
    plan.syntax.name = "rig plan";
    plan.syntax.arguments = {{"FILE", "Rig file (CSV)"}};
    plan.syntax.options = {
        {"json", 0, "", "One JSON object per frame, nothing else on standard output"},
        {"changed-only", 0, "", "Leave out what the journal says each tube was last told with the same value"},
    };
    plan.summary = "Show the frames that bring a rig file's tubes to their addresses and settings";
    plan.description =
        "Reads FILE, a rig file, and prints the frames rig apply would send, one line a frame, then a summary: "
        "tubes moved, cycles broken, frames and the time they take on the line. Moves go first, in an order that "
        "never puts two tubes on one address (a swap or a rotation passes one tube through a spare address); then "
        "each tube's settings at its new address. Nothing is sent and no cable is needed. --json writes one JSON "
        "object per frame instead (target, command, arguments, what it sets). --changed-only leaves out, as rig "
        "apply --changed-only does, every settings frame whose value the journal says its tube was last told.";
    plan.on_the_line = false;
    plan.examples = {{"rig plan stage.csv", "The frames for the rig in stage.csv, in words"},
                     {"rig plan --changed-only --json stage.csv",
                      "Only the frames the tubes were not told yet, as JSON lines for a script"}};
    plan.run = run_plan;
    commands.push_back(std::move(plan));

    Command apply;
    apply.syntax.name = "rig apply";
    apply.syntax.arguments = {{"FILE", "Rig file (CSV)"}};
    apply.syntax.options = {
        {"changed-only", 0, "", "Leave out what the journal says each tube was last told with the same value"},
    };
    apply.summary = "Send a rig file's plan: addresses, then settings, tube by tube";
    apply.description =
        "Sends the plan of FILE (as rig plan shows it), each frame once the one before is on the wire. It changes "
        "many tubes, so it asks first; --yes skips the question (needed when standard input is not a terminal). "
        "Progress goes to standard error as for firmware. Stopped half way (Ctrl+C, the cable unplugged), no two "
        "tubes share an address, and the last line says how far it got. --changed-only leaves out every settings "
        "frame whose value the journal says its tube was last told (moves always go; a static colour and its LED "
        "mode go together, when either changed); a rig that needs nothing sends nothing and asks nothing.";
    // USES_YES belongs to the question in run_apply. There is no target option, because each
    // frame's target comes from the plan.
    apply.uses = USES_PORT | USES_YES;
    apply.examples = {{"rig apply stage.csv", "Re-patch the rig in stage.csv"},
                      {"-y -v rig apply --changed-only stage.csv",
                       "Without the question, only what the tubes were not told yet, every frame told"}};
    apply.run = run_apply;
    commands.push_back(std::move(apply));

    Command address;
    address.syntax.name = "rig address";
    address.syntax.options = {
        {"first", 0, "N", "Address of the first tube, 1..512"},
        {"resume", 0, "", "Go on after the last address bench addressing gave, from the journal"},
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
        "It ends at the end of input, or when the next address would be past 512. Each tube's frames are in the "
        "journal before it is told done; --resume goes on after the last address bench addressing gave to all "
        "tubes, moved on by the step (--first then only counts when the journal holds none), so a run that was "
        "stopped or killed never gives an address twice. Ctrl+C ends it, saying where --resume goes on.";
    // No USES_TARGET, as the command picks its targets itself, and no USES_YES: it asks no
    // question, and the line read before each tube sets the pace.
    address.uses = USES_PORT;
    address.examples = {{"rig address --first 1 --tube-type rgbw --led-mode rgbw-8bit",
                         "Tubes 1, 2, 3... get addresses 1, 4, 7... in RGBW 8-bit mode"},
                        {"rig address --resume --first 101 --step 4 --mode live",
                         "Addresses 101, 105, 109..., each tube live; after a stop, on from the last one given"}};
    address.run = run_address;
    commands.push_back(std::move(address));

    Command show;
    show.syntax.name = "rig show";
    show.syntax.options = {{"json", 0, "", "One JSON object per address, each setting with its time"}};
    show.summary = "What each address was last told, from the journal";
    show.description =
        "Prints, from the journal, what each address was last told, one row per address (frames to all tubes count "
        "for every address, and have a row of their own): tube type, LED mode, static colour, blackout, operating "
        "mode, the last address command (set N, or restore), and when the newest of them went out. Only frames on "
        "the wire count. --json writes one JSON object per row instead, each setting with its time. See JOURNAL in "
        "the manual.";
    show.on_the_line = false;
    show.examples = {{"rig show", "The table of what the tubes were told"},
                     {"rig show --json", "The same as JSON lines, for a script"}};
    show.run = run_show;
    commands.push_back(std::move(show));

    Command export_rig;
    export_rig.syntax.name = "rig export";
    // The dash is handled in run_export, which compares the argument with "-". A file of that very
    // name has to be written as ./- instead.
    export_rig.syntax.arguments = {{"FILE", "Rig file (CSV) to write, or - for standard output"}};
    export_rig.syntax.options = {
        {"force", 0, "", "Replace FILE when it exists"},
        {"labels", 0, "RIGFILE", "Take the tubes' labels from a rig file, by the address each ends on"},
    };
    export_rig.summary = "Write what the journal knows of the tubes as a rig file: the hand-over patch sheet";
    export_rig.description =
        "Writes, as a rig file, every address where the journal knows a tube, with what that tube was last told: "
        "tube type, LED mode and its colour, blackout, operating mode. The journal's frames are followed as the "
        "tubes' model says tubes behave: a tube moved by set-address takes what it was told along, and an address "
        "whose tube was moved away is not written (THE JOURNAL'S TUBES in the manual). rig apply --changed-only FILE "
        "then sends nothing. FILE is written at once (a temporary file, then renamed); an existing FILE is replaced "
        "only with --force, or when the question on a terminal is answered yes. --labels takes the labels of a rig "
        "file's tubes.";
    export_rig.on_the_line = false;
    export_rig.examples = {{"rig export handover.csv", "The patch sheet of the rig as the journal knows it"},
                           {"rig export --labels stage.csv --force handover.csv",
                            "The same with stage.csv's labels, replacing handover.csv"}};
    export_rig.run = run_export;
    commands.push_back(std::move(export_rig));
}

}  // namespace orven
