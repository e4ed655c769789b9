// journal: what went on the wire, from the journal of the line, oldest first: as text lines, JSON
// lines or CSV.

#include <chrono>
#include <optional>
#include <ostream>

#include "app/firmware_file.h"
#include "app/journal.h"
#include "app/line_words.h"
#include "base/csv.h"
#include "base/json.h"
#include "cli/commands.h"
#include "cli/text.h"

namespace orven {

namespace {

// Prints the journal of the line in one of three forms. The options and the journal's folder are
// settled first; then read_journal() hands over one entry at a time, and each is written to the
// output as it comes. Text and CSV share the wording made by cells_of(), while JSON is taken
// straight from the entry. Warnings and errors follow once the entries are flushed, so what could
// be read is printed even when the reading ends badly.
enum class Format { text, json, csv };

// What a line shows of an entry, each cell as words.
struct Cells {
    // A cell left empty means the entry has nothing to say there; text_line() shows it as "-".
    std::string time, cable, target, command, arguments, result, job;
};

// The result with its reason in one cell, for text lines. CSV uses outcome_name() instead, as it
// has a separate column for the reason.
std::string outcome_words(const JournalEntry& entry) {
    switch (entry.outcome) {
        case SendReport::Outcome::sent: return "sent";
        case SendReport::Outcome::failed: return "failed: " + entry.reason;
        case SendReport::Outcome::dropped: return "not sent: " + entry.reason;
    }
    // Reached only by a value outside the enumeration; the switch has no default, so a compiler
    // can warn when a new outcome isn't handled.
    return "sent";
}

std::string outcome_name(const JournalEntry& entry) {
    // Tested before the outcome, because a gap stands for frames missing from the journal and not
    // for a send with a result.
    if (entry.kind == JournalEntry::Kind::gap) return "not recorded";
    switch (entry.outcome) {
        case SendReport::Outcome::sent: return "sent";
        case SendReport::Outcome::failed: return "failed";
        case SendReport::Outcome::dropped: return "dropped";
    }
    return "sent";
}

std::string frames_count(std::uint64_t n) { return std::to_string(n) + (n == 1 ? " frame" : " frames"); }

Cells cells_of(const JournalEntry& entry) {
    Cells c;
    c.time = local_time_text(entry.time);
    // A gap has no cable, target or job, so those cells stay empty. Three missing frames read "Not
    // recorded", "3 frames" and the reason.
    if (entry.kind == JournalEntry::Kind::gap) {
        c.command = "Not recorded";
        c.arguments = frames_count(entry.missing);
        c.result = entry.reason;
        return c;
    }
    c.cable = entry.port.empty() ? std::string("no port") : entry.port;
    if (!entry.serial.empty()) c.cable += " (" + entry.serial + ")";
    // Without a decoded frame the target stays empty and the entry's `undecoded` text takes the
    // place of the arguments.
    if (entry.frame) {
        c.target = target_words(entry.frame->target);
        FrameWords words = frame_words(*entry.frame);
        c.command = std::move(words.command);
        c.arguments = std::move(words.arguments);
    } else {
        c.command = "Not a configuration frame";
        c.arguments = entry.undecoded;
    }
    c.result = outcome_words(entry);
    c.job = entry.job;
    return c;
}

// A cell from outside (a port's name, the system's words) on one line, its control characters
// escaped: safe on a terminal and in a spreadsheet.
std::string cell(const std::string& text) { return one_line(text, SIZE_MAX); }

// Every line has the same seven fields, whatever the entry lacks, so a script can split at tabs
// and count on the positions.
std::string text_line(const JournalEntry& entry) {
    const Cells c = cells_of(entry);
    std::string line;
    for (const std::string* part : {&c.time, &c.cable, &c.target, &c.command, &c.arguments, &c.result, &c.job}) {
        // Comparing addresses, not texts, finds the first cell: it alone gets no tab in front,
        // even if another cell held the same words.
        if (part != &c.time) line += '\t';
        line += part->empty() ? std::string("-") : cell(*part);
    }
    return line + '\n';
}

// The names must stay in the order in which csv_line() lists its values, since nothing else ties a
// column to its heading.
const std::vector<std::string> CSV_HEADER{"time",    "program",   "port",   "serial", "job",  "target",
                                          "command", "arguments", "result", "reason", "frame"};

std::string csv_line(const JournalEntry& entry) {
    const Cells c = cells_of(entry);
    std::string target;
    // A bare value for sorting and filtering: "all" or the address as a number, and empty when
    // there is no decoded frame.
    if (entry.frame) target = entry.frame->target == ALL_TUBES ? "all" : std::to_string(entry.frame->target);
    std::string frame;
    for (std::uint8_t b : entry.bytes) {
        static constexpr char DIGITS[] = "0123456789ABCDEF";
        // High half first, then the low half: the byte 0xA5 becomes "A5". The bytes follow each
        // other without a separator.
        frame += DIGITS[b >> 4];
        frame += DIGITS[b & 0x0F];
    }
    const bool gap = entry.kind == JournalEntry::Kind::gap;
    return csv_row({c.time, cell(entry.program), cell(entry.port), cell(entry.serial), cell(entry.job), target,
                    cell(c.command), cell(c.arguments), outcome_name(entry), cell(entry.reason), gap ? "" : frame});
}

CompanionResult<int> run_journal(Context& ctx) {
    // Refused before anything is written, so a mistaken call leaves no partial output.
    if (ctx.flag("json") && ctx.flag("csv")) return bad_input("journal: --json and --csv do not go together; choose one");
    const Format format = ctx.flag("json") ? Format::json : ctx.flag("csv") ? Format::csv : Format::text;
    // Left empty without --since, and the whole journal is then read.
    std::optional<std::chrono::system_clock::time_point> since;
    if (const auto given = ctx.option("since")) {
        const auto when = parse_time_given(*given, std::chrono::system_clock::now());
        if (!when) return bad_input("invalid --since: " + when.words());
        since = when.value();
    }
    // The environment may provide no journal folder function at all; calling an empty
    // std::function would throw.
    if (!ctx.env.journal_folder) return run_failed("no journal is kept by this program");
    const auto folder = ctx.env.journal_folder();
    if (!folder) return run_failed(folder.words());

    // Written before reading starts, so a journal without entries still gives a table with its
    // header.
    if (format == Format::csv) ctx.out << csv_row(CSV_HEADER);
    const auto reading = read_journal(folder.value(), since, [&](const JournalEntry& entry) {
        switch (format) {
            case Format::text: ctx.out << text_line(entry); break;
            case Format::json: ctx.out << json_text(journal_json(entry)) << '\n'; break;
            case Format::csv: ctx.out << csv_line(entry); break;
        }
    });
    // Flushed before the reading's result is looked at, so the entries already printed come out
    // ahead of any error message.
    if (const auto flushed = ctx.flush_output(); !flushed) return flushed.error();
    if (!reading) return run_failed(reading.words());
    if (const std::string warning = reading.value().warning(); !warning.empty()) {
        // Goes to the error stream so that it can't end up in the JSON or CSV; the exit status
        // stays EXIT_OK.
        ctx.err << error_line("warning: " + warning) << std::flush;
    }
    // Only a person at a terminal is told that nothing was found. JSON, CSV and piped text stay
    // free of a sentence that a program would take for an entry.
    if (reading.value().entries == 0 && format == Format::text && ctx.env.out_is_terminal) {
        ctx.out << (since ? "No frames in the journal since then" : "No frames in the journal yet") << " ("
                << printable(path_to_utf8(folder.value()), 200) << ").\n";
        if (const auto flushed = ctx.flush_output(); !flushed) return flushed.error();
    }
    return EXIT_OK;
}

}  // namespace

Command journal_command() {
    Command c;
    c.syntax.name = "journal";
    c.summary = "What went on the wire, from the journal of the line";
    c.description =
        "Prints what both programs (this one and the window) put on the wire, oldest first, one frame a line: the "
        "time, the cable (its port, and its USB serial number where known), the target, the command, its arguments, "
        "the result (sent, failed or not sent, with why) and the job it belonged to. Frames that failed or were "
        "never sent are there too, and a line says so where frames are missing from the journal. --since TIME "
        "leaves out what came before: a date and time (2024-06-11 14:30, local time unless it ends in Z or an "
        "offset), a time of today (14:30), today, yesterday, or how long ago (90s, 10m, 2h, 3d). --json writes each "
        "frame as the journal holds it, one JSON object a line, with the frame's bytes in hex; --csv writes a table "
        "for a spreadsheet. The journal is kept in the user's state folder; see JOURNAL in the manual.";
    // The journal is read from files, so no port is involved.
    c.on_the_line = false;
    c.examples = {
        {"journal --since 1h", "What went out in the last hour"},
        {"journal --since today --csv > today.csv", "Today's frames as a table for a spreadsheet"},
    };
    c.run = run_journal;
    c.syntax.options = {
        {"since", 0, "TIME", "Only what went out at TIME or later"},
        {"json", 0, "", "One JSON object a line"},
        {"csv", 0, "", "CSV with a header row"},
    };
    return c;
}

}  // namespace orven
