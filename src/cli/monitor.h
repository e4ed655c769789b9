#pragma once
// The live decoder of `orven-dmx monitor`: takes the line's bytes as they arrive (and, on the
// virtual cable, the line settings the sender chose) and writes what they say: one line per send
// (the log), one JSON object per line (--json), or the rig table (--rig). A firmware transfer is
// told when it ends with its last chunk, and when it is abandoned (a new size frame or another
// command for its target before that, or the end of the line).

#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "app/tube_model.h"
#include "cli/rig.h"
#include "protocol/line_decoder.h"

namespace orven {

// The settings of the line as the sender set them (read from the pseudo-terminal).
struct LineSetting {
    unsigned baud = 0;
    int data_bits = 8;     // 5..8
    char parity = 'N';     // N, E, O, M (mark), S (space)
    int stop_bits = 2;     // 1 or 2
    // What is not raw: e.g. "output processing", "canonical input", "echo", "signals"; empty
    // when the line is raw.
    std::vector<std::string> not_raw;

    bool raw() const { return not_raw.empty(); }
    // "9600 8N1", "250000 8N2, not raw (output processing)"
    std::string describe() const;
    // What the cable sends: 8N2 raw at 250000 baud, or at 19200 baud, the rate of the break byte
    // before each frame.
    bool understood() const;
};

class Monitor {
public:
    enum class View { log, json, rig };
    using Clock = std::chrono::system_clock;

    struct Options {
        View view = View::log;
        bool terminal = false;  // rig: redrawn in place; else printed once, at the end
        // Rig on a terminal: the lines there is room for.
        std::function<int()> terminal_rows = [] { return 24; };
        // Rig on a terminal: its width; longer lines are cut so that none wraps.
        std::function<int()> terminal_columns = [] { return 80; };
        // The shortest time between two redraws of the rig table.
        std::chrono::milliseconds redraw_interval{100};
        // Simulated tubes at these addresses (--tubes): each frame is applied to them as the
        // tubes' model says (app/tube_model.h), two tubes meeting on one address is told at once,
        // and the rig view shows the tubes too.
        std::vector<TubeModel::Start> tubes{};
    };

    Monitor(std::ostream& out, Options options);

    // The next bytes of the line, arrived at `when`.
    void feed(std::span<const std::uint8_t> bytes, Clock::time_point when);
    // The line settings in force when bytes arrived; a setting the tubes would not understand is
    // reported once.
    void check_line(const LineSetting& setting, Clock::time_point when);
    // Lets a pending redraw of the rig table happen (call it when nothing arrived for a while).
    void tick(Clock::time_point when);
    // The line has ended (end of the capture, or the monitor was stopped).
    void finish(Clock::time_point when);

    // Every send so far was a valid frame, and nothing else was on the line.
    bool clean() const { return clean_; }

    // The distinct unusual line settings reported at most (a sender that keeps changing them is
    // told once that the rest are not).
    static constexpr std::size_t MAX_SETTINGS_REPORTED = 32;

private:
    void on_event(const LineEvent& event);
    // A firmware transfer that ended or was abandoned.
    void firmware_done(const FirmwareDone& done);
    // A line among the rig table's notes (bounded).
    void rig_note(const std::string& text);
    void note(const std::string& text);  // a line for the log, or the rig's notes
    void collided(const TubeCollision& collision);
    void redraw(bool final_draw);

    std::ostream& out_;
    Options options_;
    LineDecoder decoder_;
    Rig rig_;
    std::optional<TubeModel> tubes_;
    bool clean_ = true;
    Clock::time_point now_{};
    bool line_ended_ = false;
    std::set<std::string> settings_seen_;
    bool settings_overflow_ = false;

    // Rig view.
    std::vector<std::string> notes_;  // line settings reported, newest last (bounded)
    std::uint64_t frames_ = 0, problems_ = 0;
    std::size_t drawn_lines_ = 0;
    bool dirty_ = false;
    Clock::time_point last_draw_{};
};

// One JSON object (without the line break) for a line event, as --json writes it.
std::string event_json(const LineEvent& event, const std::string& time);
std::string firmware_json(const FirmwareDone& done, const std::string& time);
std::string collision_json(const TubeCollision& collision, const TubeModel& tubes, const std::string& time);

}  // namespace orven
