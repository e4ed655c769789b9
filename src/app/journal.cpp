/*
 * Turns reports of sent frames into JSON lines, reads such lines back, and writes them from a
 * background thread. A report becomes a JournalEntry, then a Json object, then one line; reading
 * goes the other way through LineCutter and parse_journal_line, which decodes the frame's bytes
 * afresh. LineJournal::record puts a report in a bounded queue, and the thread turns whole batches
 * into lines and hands them to the JournalStore without holding the queue's mutex. Frames that do
 * not get through are counted for a gap line.
 */
#include "app/journal.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <utility>

#include "app/firmware_file.h"
#include "app/frame_json.h"
#include "app/local_time.h"
#include "base/json.h"
#include "base/numbers.h"
#include "base/system_text.h"
#include "base/text.h"
#include "protocol/dmx.h"

namespace orven {

namespace {

using Clock = std::chrono::system_clock;

// ---- Bytes -------------------------------------------------------------------------------------

std::string hex_text(std::span<const std::uint8_t> bytes) {
    static constexpr char DIGITS[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        out += DIGITS[b >> 4];
        out += DIGITS[b & 0x0F];
    }
    return out;
}

// Takes lower case digits too, though hex_text writes upper case. An empty text gives an empty
// vector, not a failure. An odd number of digits, any other character or more bytes than a frame
// holds gives nothing. "2F" becomes 2 * 16 + 15 = 47.
std::optional<std::vector<std::uint8_t>> bytes_of_hex(std::string_view text) {
    if (text.size() % 2 != 0 || text.size() > 2 * FRAME_SIZE) return std::nullopt;
    const auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = digit(text[i]), low = digit(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    return bytes;
}

// The bytes a frame's line keeps: up to the end of its CRC for a configuration frame, else up to
// its last byte that is not zero. Either way the rest of the 513 bytes are zeros.
std::span<const std::uint8_t> kept_bytes(const Frame& frame, bool decoded) {
    std::size_t end = frame.size();
    if (decoded) {
        // The length is stored high byte first, and the two CRC bytes come after what it counts:
        // 0x00 0x0A keeps 10 + 2 = 12 bytes. The minimum keeps the span inside the frame.
        end = std::min(((std::size_t{frame[packet::LENGTH_OFFSET]} << 8) | frame[packet::LENGTH_OFFSET + 1]) + 2,
                       frame.size());
    } else {
        while (end > 0 && frame[end - 1] == 0) --end;
    }
    return std::span<const std::uint8_t>(frame.data(), end);
}

// parse_journal_line compares with these same words: a name changed here must be changed there
// too, or lines that carry it count as damaged.
std::string_view outcome_name(SendReport::Outcome outcome) {
    switch (outcome) {
        case SendReport::Outcome::sent: return "sent";
        case SendReport::Outcome::failed: return "failed";
        case SendReport::Outcome::dropped: return "dropped";
    }
    return "sent";
}

// The reader turns null back into an empty string, so an empty port, serial, job or reason
// survives being written and read.
Json text_or_null(std::string_view text) { return text.empty() ? Json(nullptr) : Json(std::string(text)); }

// ---- Times -------------------------------------------------------------------------------------

// A time as it is written: its parts, and the zone it was given in.
struct TimeParts {
    int year = 0;
    unsigned month = 0, day = 0;
    // Without a date, parse_time_given takes the clock time as one of today, while
    // parse_journal_time refuses it.
    bool has_date = false;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
    bool has_time = false;
    // Zone::local also means that no zone was written, which is how parse_journal_time notices a
    // missing one.
    enum class Zone { local, utc, offset } zone = Zone::local;
    // Minutes ahead of UTC, negative when behind. It is subtracted to reach UTC and stays 0 for
    // Zone::utc.
    int offset_minutes = 0;
};

// Reads `count` digits at `at`; nothing when they are not all digits.
std::optional<int> digits_at(std::string_view text, std::size_t at, std::size_t count) {
    // Tested first, so that callers may ask for digits beyond the end of a short text and simply
    // get nothing.
    if (at + count > text.size()) return std::nullopt;
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// "HH:MM[:SS[.fff]]" at `at`; the position after it, or nothing.
std::optional<std::size_t> read_clock(std::string_view text, std::size_t at, TimeParts& parts) {
    const auto hour = digits_at(text, at, 2);
    if (!hour || at + 2 >= text.size() || text[at + 2] != ':') return std::nullopt;
    const auto minute = digits_at(text, at + 3, 2);
    if (!minute) return std::nullopt;
    // parts is filled as the reading goes on, so it can hold half a time when nothing is returned;
    // the caller then drops it.
    parts.hour = *hour;
    parts.minute = *minute;
    at += 5;
    if (at < text.size() && text[at] == ':') {
        const auto second = digits_at(text, at + 1, 2);
        if (!second) return std::nullopt;
        parts.second = *second;
        at += 3;
        if (at < text.size() && (text[at] == '.' || text[at] == ',')) {
            std::size_t end = at + 1;
            while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
            if (end == at + 1) return std::nullopt;
            // Milliseconds: the first three digits, the rest cut off.
            std::string ms(text.substr(at + 1, std::min<std::size_t>(end - at - 1, 3)));
            // Digits after the point are decimal places, so a short fraction is filled up on the
            // right: ".5" becomes "500", not 5 milliseconds.
            ms.resize(3, '0');
            parts.millisecond = std::stoi(ms);
            at = end;
        }
    }
    // Two digits can still be out of range: 24:00 is refused, and so is a leap second written as
    // :60.
    if (parts.hour > 23 || parts.minute > 59 || parts.second > 59) return std::nullopt;
    parts.has_time = true;
    return at;
}

// "Z", "+HH:MM", "-HHMM", "+HH" or nothing at `at`, to the end of the text.
bool read_zone(std::string_view text, std::size_t at, TimeParts& parts) {
    // No zone is no error; parts keeps Zone::local and the caller decides whether that will do.
    if (at == text.size()) return true;
    if (text.substr(at) == "Z" || text.substr(at) == "z") {
        parts.zone = TimeParts::Zone::utc;
        return true;
    }
    if (text[at] != '+' && text[at] != '-') return false;
    const int sign = text[at] == '-' ? -1 : 1;
    const auto hours = digits_at(text, at + 1, 2);
    if (!hours) return false;
    std::size_t next = at + 3;
    int minutes = 0;
    if (next < text.size()) {
        if (text[next] == ':') ++next;
        const auto m = digits_at(text, next, 2);
        // The minutes must end the text, so "+05:30" and "+0530" pass and "+05:30x" does not.
        if (!m || next + 2 != text.size()) return false;
        minutes = *m;
    }
    if (*hours > 23 || minutes > 59) return false;
    parts.zone = TimeParts::Zone::offset;
    // The sign covers hours and minutes together: "-03:30" gives -(3 * 60 + 30) = -210.
    parts.offset_minutes = sign * (*hours * 60 + minutes);
    return true;
}

// "YYYY-MM-DD[( |T)HH:MM[:SS[.fff]]][zone]" or "HH:MM[:SS[.fff]]".
std::optional<TimeParts> read_time_parts(std::string_view text) {
    TimeParts parts;
    std::size_t at = 0;
    const auto year = digits_at(text, 0, 4);
    // The size is tested before positions 4 and 7 are read. A text of another shape, such as
    // "14:30", goes on to read_clock from position 0.
    if (year && text.size() >= 10 && text[4] == '-' && text[7] == '-') {
        const auto month = digits_at(text, 5, 2), day = digits_at(text, 8, 2);
        if (!month || !day) return std::nullopt;
        // The clock counts nanoseconds from 1970: it holds the years 1678 to 2261, and a journal
        // or a user has no need of others.
        if (*year < 1900 || *year > 2200) return std::nullopt;
        parts.year = *year;
        parts.month = static_cast<unsigned>(*month);
        parts.day = static_cast<unsigned>(*day);
        parts.has_date = true;
        // Refuses days that the month does not have, such as 2024-02-30, which the digits alone
        // let through.
        if (!std::chrono::year_month_day(std::chrono::year(parts.year), std::chrono::month(parts.month),
                                         std::chrono::day(parts.day))
                 .ok()) {
            return std::nullopt;
        }
        at = 10;
        // A date alone is complete: has_time stays false and the clock fields stay 0, which
        // parse_time_given takes as local midnight.
        if (at == text.size()) return parts;
        if (text[at] != 'T' && text[at] != 't' && text[at] != ' ') return std::nullopt;
        ++at;
    }
    const auto after = read_clock(text, at, parts);
    if (!after || !read_zone(text, *after, parts)) return std::nullopt;
    // A zone needs a date, because times with a zone go to utc_point, which builds a calendar day
    // from the parts.
    if (!parts.has_date && parts.zone != TimeParts::Zone::local) return std::nullopt;
    return parts;
}

// Takes the parts as if they were UTC; callers subtract offset_minutes afterwards. It needs a date
// that read_time_parts has checked.
Clock::time_point utc_point(const TimeParts& p) {
    using namespace std::chrono;
    const sys_days day{year_month_day(year(p.year), month(p.month), std::chrono::day(p.day))};
    return time_point_cast<Clock::duration>(day + hours(p.hour) + minutes(p.minute) + seconds(p.second) +
                                            milliseconds(p.millisecond));
}

// A local date and time of day (tm's fields as people write them) as a moment; nothing when the
// system cannot say.
std::optional<Clock::time_point> local_point(int year, int month, int day, int hour, int minute, int second,
                                             int millisecond) {
    // std::tm counts years from 1900 and months from 0, and has no field for milliseconds, so
    // these are added after the conversion. mktime also brings a day outside the month into range.
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;  // the system knows whether summer time applies
    const std::time_t when = std::mktime(&local);
    if (when == static_cast<std::time_t>(-1)) return std::nullopt;
    return Clock::from_time_t(when) + std::chrono::milliseconds(millisecond);
}

std::optional<std::tm> local_today(Clock::time_point now) {
    std::tm local{};
    if (!local_time(Clock::to_time_t(now), local)) return std::nullopt;
    return local;
}

// ---- Reading lines -----------------------------------------------------------------------------

// Cuts text into lines as it arrives in pieces, in bounded memory.
class LineCutter {
public:
    // Keeps references, so all four arguments must outlive the cutter. The counts in reading are
    // raised in place.
    LineCutter(const std::optional<Clock::time_point>& since, const JournalVisitor& visit, JournalReading& reading,
               const DamagedVisitor& damaged)
        : since_(since), visit_(visit), reading_(reading), damaged_(damaged) {}

    // A line may be spread over several pieces: its parts gather in partial_ until a line break
    // comes. After "ab" and then "c\nd", line_done has seen "abc" and "d" is waiting.
    void feed(std::string_view piece) {
        while (!piece.empty()) {
            const std::size_t end = piece.find('\n');
            const std::string_view part = piece.substr(0, end);
            if (!too_long_) {
                if (partial_.size() + part.size() > MAX_JOURNAL_LINE) {
                    // From here to the next line break everything is thrown away. An endless line
                    // thus never fills the memory, and it counts as one damaged line however many
                    // pieces it spans.
                    too_long_ = true;
                    partial_.clear();
                } else {
                    partial_.append(part);
                }
            }
            if (end == std::string_view::npos) return;
            line_done();
            piece.remove_prefix(end + 1);
        }
    }

    // The end of a file: a last line without its line break was cut short.
    void finish() {
        // Text left over is skipped even if it would parse, because only the line break shows that
        // the line was written to its end.
        if (!partial_.empty() || too_long_) skip();
        partial_.clear();
        too_long_ = false;
    }

private:
    void skip() {
        ++reading_.damaged;
        if (damaged_) damaged_();
    }

    void line_done() {
        if (too_long_) {
            skip();
        } else if (!partial_.empty()) {
            // An empty line is what a writer leaves when it ends a line cut short before its own.
            if (const auto entry = parse_journal_line(partial_)) {
                // Entries older than since are passed over without being counted. Damaged lines
                // are counted whatever since says, as they have no time to compare.
                if (!since_ || entry->time >= *since_) {
                    ++reading_.entries;
                    visit_(*entry);
                }
            } else {
                skip();
            }
        }
        partial_.clear();
        too_long_ = false;
    }

    const std::optional<Clock::time_point>& since_;
    const JournalVisitor& visit_;
    JournalReading& reading_;
    const DamagedVisitor& damaged_;
    std::string partial_;
    bool too_long_ = false;
};

}  // namespace

// ---- Lines -------------------------------------------------------------------------------------

Frame JournalEntry::full_frame() const {
    // Puts back the zeros that kept_bytes cut off, so the result can be decoded like the frame
    // that was sent. The minimum guards against an entry with more bytes than a frame.
    Frame whole{};
    std::copy_n(bytes.begin(), std::min(bytes.size(), whole.size()), whole.begin());
    return whole;
}

JournalEntry journal_entry(const SendReport& report, std::string_view program, std::string_view job) {
    JournalEntry entry;
    entry.time = report.wall_time;
    entry.program = program;
    entry.port = report.port;
    entry.serial = report.serial;
    entry.job = job;
    entry.outcome = report.outcome;
    entry.reason = report.reason;
    // Decoding comes first because kept_bytes may use the length field only if the frame decoded;
    // otherwise those two bytes are plain data.
    DecodeResult decoded = decode_frame(report.frame);
    const std::span<const std::uint8_t> kept = kept_bytes(report.frame, decoded.ok());
    entry.bytes.assign(kept.begin(), kept.end());
    if (decoded) {
        entry.frame = std::move(decoded).value();
    } else {
        entry.undecoded = std::string(decode_error_name(decoded.kind())) + ": " + decoded.words();
    }
    return entry;
}

Json journal_json(const JournalEntry& entry) {
    // The "gap" key is what tells the two kinds of line apart when they are read, so the line of a
    // frame must not carry it.
    if (entry.kind == JournalEntry::Kind::gap) {
        return Json{{"time", journal_time_text(entry.time)},
                    {"program", entry.program},
                    {"gap", entry.missing},
                    {"reason", entry.reason}};
    }
    Json line{{"time", journal_time_text(entry.time)},
              {"program", entry.program},
              {"port", text_or_null(entry.port)},
              {"serial", text_or_null(entry.serial)},
              {"job", text_or_null(entry.job)}};
    if (entry.frame) {
        line["target"] = json_target(entry.frame->target);
        line["command"] = command_name(entry.frame->command);
        line["arguments"] = frame_arguments(*entry.frame);
    } else {
        // The keys of a decoded frame are kept, with null for what is unknown, so a reader of the
        // journal finds the same fields in each frame's line.
        line["target"] = nullptr;
        line["command"] = nullptr;
        line["arguments"] = Json::object();
    }
    line["result"] = outcome_name(entry.outcome);
    line["reason"] = text_or_null(entry.reason);
    line["frame"] = hex_text(entry.bytes);
    if (!entry.frame) line["undecoded"] = entry.undecoded;
    return line;
}

std::string journal_line(const SendReport& report, std::string_view program, std::string_view job) {
    // The line break is part of the entry: without it LineCutter would count a last line as
    // damaged and run any other into the next.
    return json_text(journal_json(journal_entry(report, program, job))) + "\n";
}

std::string journal_gap_line(Clock::time_point when, std::string_view program, std::uint64_t missing,
                             std::string_view reason) {
    JournalEntry gap;
    gap.kind = JournalEntry::Kind::gap;
    gap.time = when;
    gap.program = program;
    gap.missing = missing;
    gap.reason = reason;
    return json_text(journal_json(gap)) + "\n";
}

// Gives nothing for a damaged line. Target, command and arguments are not read back: they are
// worked out again from the frame's bytes, so entry.frame always agrees with entry.bytes.
std::optional<JournalEntry> parse_journal_line(std::string_view line) {
    const Json json = parse_json(line);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    // A text field: absent or null is empty; anything else but a string makes the line damaged.
    bool sound = true;
    const auto text = [&](const char* key) -> std::string {
        const auto it = json.find(key);
        if (it == json.end() || it->is_null()) return {};
        if (!it->is_string()) {
            // Only remembered here, as the lambda cannot leave the function. sound must be tested
            // after the last call of text() and before an entry is returned.
            sound = false;
            return {};
        }
        return it->get<std::string>();
    };
    JournalEntry entry;
    const auto time = parse_journal_time(text("time"));
    if (!time) return std::nullopt;
    entry.time = *time;
    entry.program = text("program");
    entry.reason = text("reason");
    if (const auto gap = json.find("gap"); gap != json.end()) {
        // A negative, fractional or null count makes the line damaged. No frame fields are looked
        // for in a gap line.
        if (!gap->is_number_unsigned() || !sound) return std::nullopt;
        entry.kind = JournalEntry::Kind::gap;
        entry.missing = gap->get<std::uint64_t>();
        return entry;
    }
    entry.port = text("port");
    entry.serial = text("serial");
    entry.job = text("job");
    const std::string result = text("result");
    if (result == "sent") {
        entry.outcome = SendReport::Outcome::sent;
    } else if (result == "failed") {
        entry.outcome = SendReport::Outcome::failed;
    } else if (result == "dropped") {
        entry.outcome = SendReport::Outcome::dropped;
    } else {
        return std::nullopt;
    }
    // The frame's bytes are what the line is for (an empty text: a DMX data frame of zeros).
    if (!json.contains("frame")) return std::nullopt;
    auto bytes = bytes_of_hex(text("frame"));
    if (!bytes || !sound) return std::nullopt;
    entry.bytes = std::move(*bytes);
    // Bytes that do not decode are no damage: the entry is still returned, with the reason in
    // undecoded in the same form journal_entry gives it.
    if (DecodeResult decoded = decode_frame(entry.full_frame()); decoded) {
        entry.frame = std::move(decoded).value();
    } else {
        entry.undecoded = std::string(decode_error_name(decoded.kind())) + ": " + decoded.words();
    }
    return entry;
}

// ---- Times -------------------------------------------------------------------------------------

std::string journal_time_text(Clock::time_point time) {
    using namespace std::chrono;
    // Rounds down rather than towards zero, so that for times before 1970 too the part left after
    // taking off the day is not negative.
    const auto ms = floor<milliseconds>(time);
    const auto day = floor<days>(ms);
    const year_month_day date{day};
    const hh_mm_ss clock{ms - day};
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()), static_cast<int>(clock.subseconds().count()));
    return text;
}

std::optional<Clock::time_point> parse_journal_time(std::string_view text) {
    const auto parts = read_time_parts(text);
    if (!parts || !parts->has_date || !parts->has_time || parts->zone == TimeParts::Zone::local) return std::nullopt;
    // Local clocks ahead of UTC have a positive offset: 14:30+02:00 becomes 14:30 less 120
    // minutes, 12:30 UTC.
    return utc_point(*parts) - std::chrono::minutes(parts->offset_minutes);
}

std::string local_time_text(Clock::time_point time) {
    using namespace std::chrono;
    const auto ms = floor<milliseconds>(time);
    const auto whole = floor<seconds>(ms);
    std::tm local{};
    // When the system gives no local time, the UTC form is returned instead; its T and Z show the
    // difference.
    if (!local_time(Clock::to_time_t(time_point_cast<Clock::duration>(whole)), local)) return journal_time_text(time);
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>((ms - whole).count()));
    return text;
}

Result<Clock::time_point, JournalError> parse_time_given(std::string_view given, Clock::time_point now) {
    const std::string_view text = trim_blanks(given);
    const auto not_a_time = [&] {
        return fail(JournalError::cannot_read,
                    "not a time: " + quote(given) +
                        " (give a date and time such as 2024-06-11 14:30, a time of today such as 14:30, today, "
                        "yesterday, or how long ago such as 10m, 2h or 3d)");
    };
    const auto unknown_local = [] {
        return fail(JournalError::cannot_read, "the system cannot tell the local time for it");
    };
    const std::string lower = lower_ascii(text);
    if (lower == "today" || lower == "yesterday") {
        const auto today = local_today(now);
        if (!today) return unknown_local();
        // On the first of a month, yesterday is day 0, which mktime turns into the last day of the
        // month before: June 0 becomes May 31.
        const auto midnight = local_point(today->tm_year + 1900, today->tm_mon + 1,
                                          today->tm_mday - (lower == "yesterday" ? 1 : 0), 0, 0, 0, 0);
        if (!midnight) return unknown_local();
        return *midnight;
    }
    if (text.size() >= 2) {
        const char unit = static_cast<char>(lower.back());
        const std::int64_t seconds_per = unit == 's' ? 1 : unit == 'm' ? 60 : unit == 'h' ? 3600 : unit == 'd' ? 86400 : 0;
        // "2h" means 2 * 3600 = 7200 seconds before now. For days the largest count is 999999999 /
        // 86400 = 11574. If the part before the unit is no number in range, the text goes on to
        // read_time_parts.
        if (seconds_per != 0) {
            // At most about 27 years back: far enough for any journal, and no overflow.
            if (const auto count = parse_whole_number(text.substr(0, text.size() - 1), 0, 999'999'999 / seconds_per)) {
                return now - std::chrono::seconds(*count * seconds_per);
            }
        }
    }
    const auto parts = read_time_parts(text);
    if (!parts) return not_a_time();
    // A time with a zone is fixed without asking the system for its local time.
    if (parts->zone != TimeParts::Zone::local) {
        return utc_point(*parts) - std::chrono::minutes(parts->offset_minutes);
    }
    std::optional<Clock::time_point> when;
    if (parts->has_date) {
        when = local_point(parts->year, static_cast<int>(parts->month), static_cast<int>(parts->day), parts->hour,
                           parts->minute, parts->second, parts->millisecond);
    } else if (const auto today = local_today(now)) {
        // A bare clock time belongs to the local day of now, even if it is still to come: at
        // 10:00, "14:30" is a moment four and a half hours ahead.
        when = local_point(today->tm_year + 1900, today->tm_mon + 1, today->tm_mday, parts->hour, parts->minute,
                           parts->second, parts->millisecond);
    }
    if (!when) return unknown_local();
    return *when;
}

// ---- Reading -----------------------------------------------------------------------------------

std::string JournalReading::warning() const {
    // An empty text means there is nothing to warn of. The names are missing when the entries came
    // through read_journal_text, which fills in no files.
    if (damaged == 0) return {};
    std::string names;
    for (const auto& file : files) names += (names.empty() ? "" : ", ") + printable(path_to_utf8(file), 200);
    return "the journal" + (names.empty() ? std::string() : " (" + names + ")") + " has " + std::to_string(damaged) +
           (damaged == 1 ? " damaged line" : " damaged lines") +
           " (cut short, as a power cut leaves a line being written): skipped";
}

void read_journal_text(std::string_view text, const std::optional<Clock::time_point>& since,
                       const JournalVisitor& visit, JournalReading& reading, const DamagedVisitor& damaged) {
    LineCutter cutter(since, visit, reading, damaged);
    cutter.feed(text);
    cutter.finish();
}

Result<JournalReading, JournalError> read_journal(const std::filesystem::path& folder,
                                                  const std::optional<Clock::time_point>& since,
                                                  const JournalVisitor& visit, const DamagedVisitor& damaged) {
    JournalReading reading;
    // The order matters: visit gets the entries of JOURNAL_OLD_FILE before those of JOURNAL_FILE.
    for (std::string_view name : {JOURNAL_OLD_FILE, JOURNAL_FILE}) {
        const std::filesystem::path path = folder / std::filesystem::path(std::string(name));
        std::error_code ec;
        // A journal that does not exist is no error; with neither file there, the reading comes
        // back with no files and no entries.
        if (!std::filesystem::exists(path, ec)) continue;
        // Cleared so that an error left by an earlier call is not reported as the reason; if it is
        // still 0 after a failed open, a general text is used.
        errno = 0;
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            const int error = errno;
            return fail(JournalError::cannot_read, "cannot read " + path_to_utf8(path) + ": " +
                                                       (error != 0 ? system_text(error) : std::string("it cannot be opened")));
        }
        reading.files.push_back(path);
        // Each file gets its own cutter, so a line cut short at the end of one is not joined to
        // the first line of the next.
        LineCutter cutter(since, visit, reading, damaged);
        std::vector<char> piece(64 * 1024);
        while (in) {
            in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
            // The last read usually comes up short and sets the stream's fail state, yet its bytes
            // count, so gcount is asked instead of the stream.
            const std::streamsize got = in.gcount();
            if (got <= 0) break;
            cutter.feed(std::string_view(piece.data(), static_cast<std::size_t>(got)));
        }
        // The loop ends both at the end of the file and on a read error, and only bad() tells them
        // apart. Entries already passed to visit are not taken back.
        if (in.bad()) return fail(JournalError::cannot_read, "cannot read " + path_to_utf8(path));
        cutter.finish();
    }
    return reading;
}

// ---- Writing -----------------------------------------------------------------------------------

struct LineJournal::State {
    struct Item {
        SendReport report;
        // Copied from State::job when the report is recorded, so a later set_job does not change
        // reports that are waiting.
        std::string job;
    };

    State(std::unique_ptr<JournalStore> s, std::string p) : store(std::move(s)), program(std::move(p)) {}

    // Set once and used without the mutex, so where() may be called while the writer is inside
    // append().
    const std::unique_ptr<JournalStore> store;
    const std::string program;

    // Guards the fields from waiting to ended. Whenever it is free, put - done equals the reports
    // waiting plus those in the batch being written.
    std::mutex mutex;
    std::condition_variable wake;      // the writer: something waits, or stop
    std::condition_variable progress;  // flush, close: more is done, or the writer ended
    std::deque<Item> waiting;
    std::string job;
    std::uint64_t lost = 0;  // let go since the writer last took the queue
    std::uint64_t put = 0;   // reports handed over, kept or let go
    std::uint64_t done = 0;  // reports written, given up or let go
    bool stop = false;       // the writer ends once nothing waits
    bool closed = false;     // reports are ignored
    bool ended = false;      // the writer has ended

    // Held while the warning is told, so that close() never returns during it.
    std::mutex warn_mutex;
    WarningCallback warn;
};

LineJournal::LineJournal(std::unique_ptr<JournalStore> store, std::string program)
    : state_(std::make_shared<State>(std::move(store), std::move(program))) {
    // The thread holds the state and not this, because a thread that close() detaches can outlive
    // the LineJournal.
    thread_ = std::thread([state = state_] { run(state); });
}

LineJournal::~LineJournal() { close(); }

void LineJournal::set_warning_cb(WarningCallback cb) {
    // Waits while a warning is being told, so the old callback is not running once it has been
    // replaced. A callback must therefore not call this method or close(), which take the same
    // mutex.
    std::lock_guard lock(state_->warn_mutex);
    state_->warn = std::move(cb);
}

void LineJournal::set_job(std::string job) {
    std::lock_guard lock(state_->mutex);
    state_->job = std::move(job);
}

std::string LineJournal::job() const {
    std::lock_guard lock(state_->mutex);
    return state_->job;
}

std::string LineJournal::where() const { return state_->store->where(); }

void LineJournal::record(const SendReport& report) {
    State& s = *state_;
    {
        std::lock_guard lock(s.mutex);
        // Reports after close() vanish without being counted, so they cause no gap line.
        if (s.closed) return;
        ++s.put;
        if (s.waiting.size() >= MAX_WAITING) {
            // The writer cannot keep up (a disk that holds its writes): this one is counted and
            // told by a gap line.
            ++s.lost;
            // No batch will carry this report, so it counts as done at once.
            ++s.done;
        } else {
            s.waiting.push_back({report, s.job});
        }
    }
    s.wake.notify_one();
}

bool LineJournal::flush(std::chrono::milliseconds timeout) {
    State& s = *state_;
    std::unique_lock lock(s.mutex);
    // Fixed at the start, so reports recorded during the wait do not raise the goal.
    const std::uint64_t wanted = s.put;
    // ended cuts the wait short, as done can no longer grow by writing. A true result does not say
    // that the lines are stored, because done also counts reports given up or let go.
    return s.progress.wait_for(lock, timeout, [&] { return s.done >= wanted || s.ended; }) && s.done >= wanted;
}

void LineJournal::close(std::chrono::milliseconds grace) {
    State& s = *state_;
    if (!thread_.joinable()) return;  // closed before
    {
        std::unique_lock lock(s.mutex);
        // closed keeps new reports out so that the queue can run empty, and stop lets the writer
        // leave once it has. The wait releases the mutex, which the writer needs to get there.
        s.closed = true;
        s.stop = true;
        s.wake.notify_all();
        s.progress.wait_for(lock, grace, [&] { return s.ended; });
    }
    if (thread_.joinable()) {
        std::unique_lock lock(s.mutex);
        // The wait may have run out, so ended is looked at again. It is set after the writer's
        // last use of the store, so join() returns soon; joining a writer still inside the store
        // could block for as long as the store does.
        if (s.ended) {
            lock.unlock();
            thread_.join();
        } else {
            // Held by its store: it ends by itself, and its state lives as long as it does.
            thread_.detach();
        }
    }
    // Waits for a warning that is being told; afterwards even a detached writer finds no callback
    // to call.
    std::lock_guard lock(s.warn_mutex);
    s.warn = nullptr;
}

void LineJournal::run(const std::shared_ptr<State>& state) {
    State& s = *state;
    // Frames whose lines the store did not take, and why: told by a gap line once it takes lines
    // again.
    std::uint64_t unwritten = 0;
    std::string unwritten_reason;
    // Never set back, so the user is warned at most once, however often the store fails.
    bool warned = false;

    std::unique_lock lock(s.mutex);
    for (;;) {
        // stop alone does not end the loop: batches are still taken until the queue is empty, and
        // only then does the break below apply.
        s.wake.wait(lock, [&] { return s.stop || !s.waiting.empty() || s.lost > 0; });
        if (s.waiting.empty() && s.lost == 0) break;  // stopped, and everything is written
        std::deque<State::Item> batch;
        // Taking the whole queue in one swap keeps the mutex held for a moment only. Making lines
        // and appending them happen unlocked, so a slow store does not hold up record().
        batch.swap(s.waiting);
        const std::uint64_t lost = std::exchange(s.lost, 0);
        lock.unlock();

        std::vector<std::string> lines;
        const Clock::time_point now = Clock::now();
        std::size_t gaps = 0;
        if (unwritten > 0) {
            // The gap lines go in front of the frames, the older gap first; the count after a
            // failed append relies on this order. They carry the present time, not that of the
            // missing frames.
            lines.push_back(journal_gap_line(now, s.program, unwritten, "not written: " + unwritten_reason));
            ++gaps;
        }
        if (lost > 0) {
            lines.push_back(journal_gap_line(now, s.program, lost, "the journal could not keep up with the line"));
            ++gaps;
        }
        for (const State::Item& item : batch) lines.push_back(journal_line(item.report, s.program, item.job));

        std::size_t written = 0;
        // written must be the number of lines stored from the front, even on failure, since what
        // follows takes the rest as missing.
        const JournalResult appended = s.store->append(lines, written);
        if (appended) {
            unwritten = 0;
        } else {
            // What did not go in is counted again: the earlier gap, this one's, the frames.
            std::uint64_t still = 0;
            std::size_t line = 0;
            // line is the index of each gap line that exists. With 3 unwritten, 2 lost and 5
            // frames, written = 1 means that only the first gap went in: still becomes 2 + 5 = 7.
            // With written = 4, both gaps and two frames went in, and 3 remain.
            if (unwritten > 0 && line++ >= written) still += unwritten;
            if (lost > 0 && line++ >= written) still += lost;
            const std::size_t frames_written = written > gaps ? written - gaps : 0;
            still += batch.size() - std::min(frames_written, batch.size());
            unwritten = still;
            unwritten_reason = appended.words();
            if (!warned) {
                warned = true;
                std::lock_guard warn_lock(s.warn_mutex);
                // Called without the queue's mutex, so the callback may itself call record() or
                // job().
                if (s.warn) s.warn(appended.words());
            }
        }

        lock.lock();
        // The batch counts as done even if the store refused it, or flush() would wait for lines
        // that are not tried again. Reports let go were already counted by record().
        s.done += batch.size();
        s.progress.notify_all();
    }
    // Set with the mutex held, so flush() and close() cannot miss it between testing their
    // condition and going to sleep.
    s.ended = true;
    s.progress.notify_all();
}

}  // namespace orven
