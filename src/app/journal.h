#pragma once
// The journal of the line: every frame either program put on the wire (or tried to), one line per
// frame, as the cable reported it. The tubes never answer, so this is the only record of what
// each of them was told.
//
// Writing. The cable's reports reach LineJournal::record on the transmitter thread (or whichever
// thread dropped a frame); record only puts the report in a bounded queue and returns. A writer
// thread of the journal's own turns the reports into lines and appends them to a JournalStore
// (the files in the user's state folder, journal_files.h, or a test's store). A store that fails
// (a read-only folder, a full disk) costs the frames nothing: the warning callback is told once,
// and the frames go on. What could not be recorded is told by a gap line once the store takes
// lines again, and so is what the queue had to let go.
//
// A line is one JSON object (base/json.h) ending in a line break, with the fields in this order:
//   time      "2024-06-11T10:03:05.123Z": when the cable reported it, in UTC
//   program   "orven-dmx" (the companion) or "orven-dmx-config" (the window)
//   port      the port as connected, or null when none was open
//   serial    the Config Cable's USB serial number from the port list, or null
//   job       the run the frame belongs to ("rig apply", "rig address"), or null
//   target    1..65536, "all", or null when the bytes are no configuration frame
//   command   the protocol's name ("set_operating_mode"), or null (likewise)
//   arguments the command's arguments (app/frame_json.h), {} for none
//   result    "sent", "failed" or "dropped"
//   reason    why it failed or was dropped, or null
//   frame     the frame's bytes in hex, up to the end of its CRC (the rest of the 513 are zeros)
//   undecoded only for bytes that are no configuration frame: what the decoder found
// A gap line has time, program, "gap" (how many frames are not recorded) and reason.
// Readers take what they know and skip the rest: a line that is cut short or damaged, and any
// field they do not know.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "line/cable_results.h"
#include "protocol/frame_decoder.h"

namespace orven {

// Why the journal could not be written or read. The words are the system's, with the file named.
enum class JournalError {
    no_folder,     // no state folder is known (neither XDG_STATE_HOME nor HOME; no LOCALAPPDATA)
    cannot_write,  // the folder or a file could not be made or written (read-only, disk full)
    cannot_read,   // a journal file is there but cannot be read
};
using JournalResult = Result<void, JournalError>;

// Where the journal's lines go. Only the journal's writer thread appends.
class JournalStore {
public:
    virtual ~JournalStore() = default;
    // Appends whole lines, each ending in '\n', in order; `written` is set to how many went in
    // whole. A failure may leave a part of the next one (readers skip it); the lines after it
    // are not written.
    virtual JournalResult append(const std::vector<std::string>& lines, std::size_t& written) = 0;
    // Where the lines go, for messages.
    virtual std::string where() const = 0;
};

// The journal's files in its folder: the current one, the one it was before its last rotation,
// and the file whose lock tells the programs writing the journal from one another.
inline constexpr std::string_view JOURNAL_FILE = "journal.jsonl";
inline constexpr std::string_view JOURNAL_OLD_FILE = "journal.1.jsonl";
inline constexpr std::string_view JOURNAL_LOCK_FILE = "journal.lock";

// ---- Lines -------------------------------------------------------------------------------------

// One line of the journal, read back.
struct JournalEntry {
    enum class Kind {
        frame,  // one frame's report
        gap,    // `missing` frames are not recorded (reason says why)
    };
    Kind kind = Kind::frame;
    std::chrono::system_clock::time_point time;
    std::string program;
    std::string port;    // empty when no port was open
    std::string serial;  // empty when unknown
    std::string job;     // empty when none
    SendReport::Outcome outcome = SendReport::Outcome::sent;
    std::string reason;  // failed, dropped, gap: why
    // The frame's bytes as recorded (up to its CRC; the rest of its 513 bytes are zeros) and
    // what they decode to; no frame when they are no configuration frame.
    std::vector<std::uint8_t> bytes;
    std::optional<DecodedFrame> frame;
    std::string undecoded;      // no frame: what the decoder found
    std::uint64_t missing = 0;  // gap

    // The whole 513-byte frame.
    Frame full_frame() const;
};

// A frame's report as the journal keeps it. `job` may be empty.
JournalEntry journal_entry(const SendReport& report, std::string_view program, std::string_view job);
// An entry as its line's JSON object (the fields above, in their order).
Json journal_json(const JournalEntry& entry);
// The line for a frame's report, with its line break.
std::string journal_line(const SendReport& report, std::string_view program, std::string_view job);
// A gap line: `missing` frames of `program` are not recorded, for `reason`.
std::string journal_gap_line(std::chrono::system_clock::time_point when, std::string_view program,
                             std::uint64_t missing, std::string_view reason);
// One line (without its line break) read back; nothing when it is no journal line: cut short,
// damaged, or of a kind this reader does not know.
std::optional<JournalEntry> parse_journal_line(std::string_view line);

// The journal's own time form, UTC with milliseconds: "2024-06-11T10:03:05.123Z"; and back
// (nothing for any other text).
std::string journal_time_text(std::chrono::system_clock::time_point time);
std::optional<std::chrono::system_clock::time_point> parse_journal_time(std::string_view text);
// A time as people read it, in the local time zone: "2024-06-11 12:03:05.123".
std::string local_time_text(std::chrono::system_clock::time_point time);

// A time given on the command line (--since), read as a user means it:
//   "2024-06-11", "2024-06-11 14:30", "2024-06-11T14:30:05" (local time), the same with "Z" or
//   an offset such as "+02:00", the journal's own form; "14:30" (today); "today", "yesterday";
//   "90s", "10m", "2h", "3d" (that long before `now`).
// The failure's words say what was expected.
Result<std::chrono::system_clock::time_point, JournalError> parse_time_given(
    std::string_view text, std::chrono::system_clock::time_point now);

// ---- Reading -----------------------------------------------------------------------------------

// What a reading of the journal met.
struct JournalReading {
    std::uint64_t entries = 0;             // lines handed on (at or after `since`)
    std::uint64_t damaged = 0;             // lines skipped: cut short, damaged, too long
    std::vector<std::filesystem::path> files;  // the files read, oldest first

    // One warning when lines were skipped, else empty: "the journal (FILES) has 1 damaged line
    // (cut short, as a power cut leaves a line being written): skipped".
    std::string warning() const;
};

using JournalVisitor = std::function<void(const JournalEntry& entry)>;
// Called where a damaged line is skipped, in its place among the entries (a reader that infers
// from the order of the frames forgets what came before it).
using DamagedVisitor = std::function<void()>;

// Longest line a reader takes; longer ones are damaged (the writer's are far shorter).
inline constexpr std::size_t MAX_JOURNAL_LINE = 256 * 1024;

// Reads the journal's lines from `text` (whole lines; a last line without its line break counts
// as cut short), oldest first; entries before `since` are skipped.
void read_journal_text(std::string_view text, const std::optional<std::chrono::system_clock::time_point>& since,
                       const JournalVisitor& visit, JournalReading& reading, const DamagedVisitor& damaged = {});

// Reads the journal in `folder`, oldest first: the file kept from before its rotation, then the
// current one; each read in pieces, so memory stays bounded whatever its size. A folder or file
// that is not there is an empty journal. Fails only when a file is there and cannot be read.
Result<JournalReading, JournalError> read_journal(const std::filesystem::path& folder,
                                                  const std::optional<std::chrono::system_clock::time_point>& since,
                                                  const JournalVisitor& visit, const DamagedVisitor& damaged = {});

// ---- Writing -----------------------------------------------------------------------------------

class LineJournal {
public:
    // Reports waiting for the writer; past this the newest is let go and counted (a gap line).
    static constexpr std::size_t MAX_WAITING = 4096;
    // How long close() waits for the writer to write what waits.
    static constexpr std::chrono::milliseconds CLOSE_GRACE{2000};
    // Told once, on the writer thread, the first time the store fails: its words (the file and
    // the system's reason). It must only hand the words over.
    using WarningCallback = std::function<void(const std::string& words)>;

    // `program` names the program in every line ("orven-dmx", "orven-dmx-config").
    LineJournal(std::unique_ptr<JournalStore> store, std::string program);
    // close().
    ~LineJournal();
    LineJournal(const LineJournal&) = delete;
    LineJournal& operator=(const LineJournal&) = delete;

    void set_warning_cb(WarningCallback cb);
    // The run that frames reported from now on belong to ("rig apply"); empty for none.
    void set_job(std::string job);
    std::string job() const;

    // Any thread. Never waits for the disk, nor for the writer: the report joins the queue.
    void record(const SendReport& report);

    // Waits until every report recorded before the call is written or given up, at most
    // `timeout`; true when that happened in time.
    bool flush(std::chrono::milliseconds timeout);
    // Writes what waits, waiting at most `grace` for the store, then ends the writer thread and
    // forgets the warning callback; later reports are ignored. A writer held by its store past
    // the grace is left to end by itself (the program ends without waiting for a stuck disk).
    void close(std::chrono::milliseconds grace = CLOSE_GRACE);

    // Where the lines go (the store's where()).
    std::string where() const;

private:
    struct State;
    static void run(const std::shared_ptr<State>& state);

    std::shared_ptr<State> state_;
    std::thread thread_;
};

}  // namespace orven
