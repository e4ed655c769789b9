/*
 * Follows a DMX line as it is watched and tells what happens on it as JSON lines, as a log, or as
 * a table redrawn in place. Bytes enter through feed, the decoder turns them into events, and
 * on_event applies good frames to the rig and, if there are any, to the simulated tubes before
 * writing what came of them. Line settings come in separately through check_line. The entry points
 * that can produce output store the caller's time in now_ first, since the writers below stamp
 * with it. finish must come last: it ends open transfers and draws the final table.
 */
#include "cli/monitor.h"

#include <algorithm>
#include <ctime>
#include <ostream>

#include "app/frame_json.h"
#include "app/line_words.h"
#include "base/json.h"
#include "cli/text.h"
#include "protocol/dmx.h"
#include "protocol/modes.h"

namespace orven {

namespace {

// LineSetting::understood accepts either rate, so a sender that switches between the two is not
// reported for it.
constexpr unsigned DMX_BAUD = 250000;
constexpr unsigned BREAK_BAUD = 19200;

Json text_or_null(const std::string& text) { return text.empty() ? Json(nullptr) : Json(text); }

// These are the "kind" values of the JSON output, so renaming one changes what its readers see.
// "firmware", "collision" and "line_settings" are used by the other objects and must stay distinct
// from them.
std::string_view kind_name(LineEvent::Kind kind) {
    switch (kind) {
        case LineEvent::Kind::frame: return "frame";
        case LineEvent::Kind::skipped: return "skipped";
        case LineEvent::Kind::short_send: return "short_send";
        case LineEvent::Kind::malformed: return "malformed";
        case LineEvent::Kind::truncated: return "truncated";
    }
    return "unknown";
}

// For 1000 bytes announced and received in one chunk the middle reads "1000 bytes announced, 1000
// received in 1 chunk, in order". `announced` may hold nothing, so it is tested before it is read.
// An abandoned transfer stops before the SHA-256 part.
std::string firmware_text(const FirmwareDone& done) {
    std::string text = "firmware to " + target_label(done.target) +
                       (done.abandoned.empty() ? " ended: " : " abandoned (" + done.abandoned + "): ");
    text += done.announced ? std::to_string(*done.announced) + " bytes announced" : std::string("no size announced");
    text += ", " + std::to_string(done.received) + " received in " + std::to_string(done.chunks) +
            (done.chunks == 1 ? " chunk" : " chunks");
    text += done.in_order ? ", in order" : ", out of order (" + done.problem + ")";
    if (!done.abandoned.empty()) return text;
    text += done.sha256.empty() ? ", no SHA-256: the chunks do not make up the announced image"
                                : ", SHA-256 " + done.sha256;
    return text;
}

}  // namespace

// Gives for example "250000 8N2", followed by the reasons in brackets when the setting is not raw.
// check_line also uses this text as the key for settings already told, so two settings that differ
// must not read the same.
std::string LineSetting::describe() const {
    std::string text = std::to_string(baud) + " " + std::to_string(data_bits) + parity + std::to_string(stop_bits);
    if (!raw()) {
        text += ", not raw (";
        for (std::size_t i = 0; i < not_raw.size(); ++i) text += (i ? ", " : "") + not_raw[i];
        text += ")";
    }
    return text;
}

bool LineSetting::understood() const {
    return (baud == DMX_BAUD || baud == BREAK_BAUD) && data_bits == 8 && parity == 'N' && stop_bits == 2 && raw();
}

// "target", "command", "code" and "arguments" are there for good frames only, "error" and "detail"
// for short sends and malformed frames only. Skipped and truncated events carry neither set, so a
// reader has to go by "kind".
std::string event_json(const LineEvent& event, const std::string& time) {
    Json json{{"time", time},
              {"kind", kind_name(event.kind)},
              {"offset", event.offset},
              {"length", event.length}};
    if (event.ok()) {
        json["target"] = json_target(event.frame.target);
        json["command"] = command_name(event.frame.command);
        json["code"] = event.frame.command;
        json["arguments"] = frame_arguments(event.frame);
    } else if (event.kind == LineEvent::Kind::short_send || event.kind == LineEvent::Kind::malformed) {
        json["error"] = decode_error_name(event.error);
        json["detail"] = event.detail;
    }
    json["text"] = describe_event(event);
    return json_text(json);
}

std::string firmware_json(const FirmwareDone& done, const std::string& time) {
    return json_text(Json{{"time", time},
                          {"kind", "firmware"},
                          {"target", json_target(done.target)},
                          {"announced_size", done.announced ? Json(*done.announced) : Json(nullptr)},
                          {"received", done.received},
                          {"chunks", done.chunks},
                          {"in_order", done.in_order},
                          {"problem", text_or_null(done.problem)},
                          {"sha256", text_or_null(done.sha256)},
                          {"abandoned", text_or_null(done.abandoned)},
                          {"text", firmware_text(done)}});
}

std::string collision_json(const TubeCollision& collision, const TubeModel& tubes, const std::string& time) {
    Json labels = Json::array();
    // Tube numbers count from 1 and the model's list from 0. `tubes` must be the model that found
    // the collision, or the numbers would point at other tubes.
    for (std::size_t number : collision.tubes) labels.push_back(tubes.tubes()[number - 1].label);
    return json_text(Json{{"time", time},
                          {"kind", "collision"},
                          {"address", collision.address},
                          {"tubes", collision.tubes},
                          {"labels", labels},
                          {"text", collision.text()}});
}

Monitor::Monitor(std::ostream& out, Options options) : out_(out), options_(std::move(options)) {
    // Reads options_ because `options` has been moved from. With no tubes given tubes_ stays
    // empty, and the collision check and the second table are left out.
    if (!options_.tubes.empty()) tubes_.emplace(options_.tubes);
}

// The time is set before decoding because on_event stamps with it: all events of one call share
// `when`. Drawing comes after the whole block, so many frames in one call cost at most one redraw.
void Monitor::feed(std::span<const std::uint8_t> bytes, Clock::time_point when) {
    now_ = when;
    decoder_.feed(bytes, [this](const LineEvent& event) { on_event(event); });
    tick(when);
}

// Tells each distinct setting the tubes would not understand once, however often the line returns
// to it. A good setting is passed over without being remembered.
void Monitor::check_line(const LineSetting& setting, Clock::time_point when) {
    now_ = when;
    if (setting.understood()) return;
    const std::string described = setting.describe();
    if (settings_seen_.count(described)) return;
    // Bounds both the set and the output on a line that keeps changing. Settings already told have
    // returned above, so this is a new one; the first past the limit gets one closing message,
    // later ones nothing.
    if (settings_seen_.size() >= MAX_SETTINGS_REPORTED) {
        if (settings_overflow_) return;
        settings_overflow_ = true;
        if (options_.view == View::json) {
            out_ << json_text(Json{{"time", clock_text(when, true)},
                                   {"kind", "line_settings"},
                                   {"text", "more line settings changed: no longer reported"}})
                 << '\n';
        } else {
            note("more line settings changed: no longer reported");
        }
        return;
    }
    settings_seen_.insert(described);
    clean_ = false;
    const std::string text = "line set to " + described + ": the tubes would not understand this";
    if (options_.view == View::json) {
        out_ << json_text(Json{{"time", clock_text(when, true)},
                               {"kind", "line_settings"},
                               {"baud", setting.baud},
                               {"data_bits", setting.data_bits},
                               {"parity", std::string(1, setting.parity)},
                               {"stop_bits", setting.stop_bits},
                               {"raw", setting.raw()},
                               {"not_raw", setting.not_raw},
                               {"text", text}})
             << '\n';
    } else {
        note(text);
    }
}

// For the log and rig views. The JSON view needs an object on each line, so check_line writes its
// own there and does not come here.
void Monitor::note(const std::string& text) {
    if (options_.view == View::rig) {
        rig_note(text);
    } else {
        out_ << clock_text(now_, true) << ' ' << text << '\n';
    }
}

void Monitor::on_event(const LineEvent& event) {
    if (!event.ok()) {
        clean_ = false;
        ++problems_;
    } else {
        ++frames_;
    }
    // Only good frames reach the models; a damaged one must not change what the tubes are thought
    // to hold. Both are updated before anything is written, but their results are told after the
    // event that caused them.
    const std::vector<FirmwareDone> ended = event.ok() ? rig_.apply(event.frame, now_) : std::vector<FirmwareDone>();
    const std::vector<TubeCollision> met =
        event.ok() && tubes_ ? tubes_->apply(event.frame) : std::vector<TubeCollision>();
    switch (options_.view) {
        case View::json: out_ << event_json(event, clock_text(now_, true)) << '\n'; break;
        case View::log:
            out_ << clock_text(now_, true) << ' ' << one_line(describe_event(event), SIZE_MAX) << '\n';
            break;
        case View::rig:
            dirty_ = true;
            // Good frames show through the table alone, while a problem also leaves a note.
            if (!event.ok()) rig_note(one_line(describe_event(event), SIZE_MAX));
            break;
    }
    for (const FirmwareDone& done : ended) firmware_done(done);
    for (const TubeCollision& c : met) collided(c);
}

void Monitor::collided(const TubeCollision& collision) {
    switch (options_.view) {
        case View::json: out_ << collision_json(collision, *tubes_, clock_text(now_, true)) << '\n'; break;
        case View::log: out_ << clock_text(now_, true) << " collision: " << collision.text() << '\n'; break;
        case View::rig: rig_note("collision: " + collision.text()); break;
    }
}

// At the limit the oldest note makes room for the new one, so the list stays bounded on a bad
// line. Setting dirty_ lets the next tick draw it.
void Monitor::rig_note(const std::string& text) {
    // The last few stay on show; the table says how many problems there were.
    if (notes_.size() >= MAX_SETTINGS_REPORTED + 8) notes_.erase(notes_.begin());
    notes_.push_back(clock_text(now_, true) + " " + text);
    dirty_ = true;
}

void Monitor::firmware_done(const FirmwareDone& done) {
    switch (options_.view) {
        case View::json: out_ << firmware_json(done, clock_text(now_, true)) << '\n'; break;
        case View::log: out_ << clock_text(now_, true) << ' ' << firmware_text(done) << '\n'; break;
        case View::rig:
            // The table shows each target's last transfer; one abandoned while the line goes on
            // is told beside it, as a new one may take its place.
            if (!done.abandoned.empty() && !line_ended_) rig_note(firmware_text(done));
            break;
    }
}

// Draws for the rig view on a terminal only; elsewhere the table is written once, by finish. A
// change that comes too soon after the last draw leaves dirty_ set and waits for a later call, so
// tick has to be called while the line is quiet too. The first draw does not wait, as drawn_lines_
// is still 0.
void Monitor::tick(Clock::time_point when) {
    if (options_.view != View::rig || !options_.terminal || !dirty_) return;
    if (drawn_lines_ != 0 && when - last_draw_ < options_.redraw_interval) return;
    last_draw_ = when;
    redraw(false);
}

void Monitor::finish(Clock::time_point when) {
    now_ = when;
    // The decoder may still give up a last event, which must reach the rig before its transfers
    // are closed. line_ended_ is set between the two, so that transfers ended by rig_.finish() add
    // no notes beside the final table.
    decoder_.finish([this](const LineEvent& event) { on_event(event); });
    line_ended_ = true;
    for (const FirmwareDone& done : rig_.finish()) firmware_done(done);
    // Goes past tick, and so past its interval and its terminal check: the last state is shown in
    // any case.
    if (options_.view == View::rig) redraw(true);
}

void Monitor::redraw(bool final_draw) {
    dirty_ = false;
    std::vector<std::string> lines;
    lines.push_back("frames " + std::to_string(frames_) + ", problems " + std::to_string(problems_) +
                    (final_draw ? " (line ended)" : ""));
    // Notes the table cannot hold are the oldest ones.
    const std::size_t limit = options_.terminal ? static_cast<std::size_t>(std::max(options_.terminal_rows() - 2, 4))
                                                : SIZE_MAX;
    // Example with 24 rows, 10 notes and simulated tubes: limit is 22, the notes get min(10, 7) =
    // 7, and 22 - 1 - 7 = 14 lines are left. The tubes take 7 with their heading and the rig 14 -
    // 7 - 1 = 6. The floor of 4 for limit keeps these unsigned subtractions above zero: 4 - 1 - 1
    // = 2.
    const std::size_t note_room = options_.terminal ? std::min<std::size_t>(notes_.size(), limit / 3) : notes_.size();
    // With simulated tubes, their table takes half of what is left.
    std::size_t room = limit == SIZE_MAX ? SIZE_MAX : limit - 1 - note_room;
    std::size_t tube_room = 0;
    if (tubes_) tube_room = room == SIZE_MAX ? SIZE_MAX : std::max<std::size_t>(room / 2, 2);
    if (tubes_ && room != SIZE_MAX) room = room > tube_room + 1 ? room - tube_room - 1 : 1;
    std::vector<std::string> table = rig_.render(room);
    for (auto& line : table) lines.push_back(std::move(line));
    if (tubes_) {
        lines.push_back("tubes (as the tool assumes they behave):");
        // The heading pushed above is one of the tube_room lines. tube_room is at least 2 here, so
        // one line or more is left for the table.
        for (auto& line : tubes_->render(tube_room == SIZE_MAX ? SIZE_MAX : tube_room - 1)) lines.push_back(std::move(line));
    }
    // Starts far enough in to show the newest note_room notes, oldest of them first.
    for (std::size_t i = notes_.size() - note_room; i < notes_.size(); ++i) lines.push_back(notes_[i]);

    // Each line ends with a line break, so the cursor rests just below the table and going up
    // drawn_lines_ rows reaches its first line. Before the first draw there is nothing to clear,
    // and what the terminal showed earlier stays.
    if (options_.terminal && drawn_lines_ > 0) {
        // Back to the table's first line, and clear what was there.
        out_ << "\r\x1b[" << drawn_lines_ << "A\x1b[J";
    }
    // On a terminal no line may wrap, or going back up would miss: each is cut to the width in
    // bytes (a line is ASCII but for tubes' labels, so it never takes more columns than bytes),
    // the last column left free.
    const std::size_t width =
        options_.terminal ? static_cast<std::size_t>(std::max(options_.terminal_columns() - 1, 20)) : SIZE_MAX;
    for (const auto& line : lines) {
        if (!options_.terminal) {
            out_ << line << '\n';
            continue;
        }
        // Made printable before it is measured, since the cut has to fit the text that is really
        // written.
        std::string shown = printable(line);
        if (shown.size() > width) {
            // Cut between characters: a tube's label may be any UTF-8 text.
            std::size_t cut = width - 3;
            while (cut > 0 && (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80) --cut;
            // With 80 columns width is 79: the text is cut at byte 76 or a little earlier and
            // "..." fills it up to 79 at most. The loop above steps back over UTF-8 continuation
            // bytes (10xxxxxx), so a character that does not fit is dropped whole.
            shown = shown.substr(0, cut) + "...";
        }
        out_ << shown << '\n';
    }
    // The next redraw goes up by this number, so it must count every line written above.
    drawn_lines_ = lines.size();
}

}  // namespace orven
