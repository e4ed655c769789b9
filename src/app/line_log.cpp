/*
 * Takes send reports from whoever calls put to a log of lines, then turns those lines into words.
 * ReportInbox holds reports under a mutex until take empties it in one go. LineLog decodes each
 * report's frame and appends a line, or folds a firmware chunk into the transfer line at the end,
 * so a long transfer takes one line instead of hundreds. The functions at the end read finished
 * entries and change nothing: line_columns fills table cells, status_text describes the newest
 * frame, and lines_text joins chosen lines with tabs.
 */
#include "app/line_log.h"

#include <algorithm>
#include <utility>

#include "app/line_words.h"
#include "base/words.h"
#include "protocol/dmx.h"

namespace orven {

// ---- ReportInbox -------------------------------------------------------------------------------

bool ReportInbox::put(const SendReport& report) {
    // Returns true only for the first report since the last take, so the caller needs to arrange
    // just one take for a whole burst. The reports that follow return false and wait for that same
    // take.
    std::lock_guard lock(mutex_);
    // A full inbox gives up its oldest report and counts it, so memory stays bounded when take
    // comes late and the newest reports survive.
    if (waiting_.size() >= MAX_WAITING) {
        waiting_.pop_front();
        ++lost_;
    }
    waiting_.push_back(report);
    if (drain_pending_) return false;
    drain_pending_ = true;
    return true;
}

// Emptying the queue, handing over the lost count and clearing drain_pending_ happen under one
// lock. A report put just afterwards therefore finds the flag clear and asks for a new take; were
// the flag cleared apart from the emptying, a report could be left waiting with no take to come.
std::vector<SendReport> ReportInbox::take(std::size_t& lost) {
    std::lock_guard lock(mutex_);
    std::vector<SendReport> reports(std::make_move_iterator(waiting_.begin()), std::make_move_iterator(waiting_.end()));
    waiting_.clear();
    lost = std::exchange(lost_, 0);
    drain_pending_ = false;
    return reports;
}

// ---- LineLog -----------------------------------------------------------------------------------

namespace {

// The bytes of a frame up to the end of its CRC (the packet length field plus two).
std::vector<std::uint8_t> packet_bytes(const Frame& frame) {
    // The length is stored high byte first: 0x01 0x02 means 258, so the packet ends after 260
    // bytes with its two CRC bytes.
    const std::size_t length = (std::size_t{frame[packet::LENGTH_OFFSET]} << 8) | frame[packet::LENGTH_OFFSET + 1];
    // The clamp keeps the copy inside the frame whatever the length field says.
    const std::size_t end = std::min(length + 2, frame.size());
    return {frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(end)};
}

// The bytes of a frame up to its last byte that is not zero.
std::vector<std::uint8_t> bytes_before_zeros(const Frame& frame) {
    // Used for frames that did not decode, whose length field can't be relied on. A frame of zeros
    // alone gives an empty result.
    std::size_t end = frame.size();
    while (end > 0 && frame[end - 1] == 0) --end;
    return {frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(end)};
}

// Fills what every reported line has in common; the caller adds kind, bytes and frame. Both times
// start equal, but a transfer line later moves only `time`, so first_time stays at its start.
LineEntry entry_of(const SendReport& report) {
    LineEntry entry;
    entry.outcome = report.outcome;
    entry.first_time = entry.time = report.wall_time;
    entry.port = report.port;
    entry.reason = report.reason;
    return entry;
}

}  // namespace

// Adds at the end and trims from the front, counting in removed_ what was dropped. Positions in
// the log shift down by one with each line removed.
void LineLog::append(LineEntry entry) {
    lines_.push_back(std::move(entry));
    while (lines_.size() > limit_) {
        lines_.pop_front();
        ++removed_;
    }
}

// Sorts a report into one of three cases: bytes that don't decode, a firmware chunk, or another
// command. The decoded frame is moved into the entry last, so whatever is needed from it has to be
// read before that.
void LineLog::add(const SendReport& report) {
    DecodeResult decoded = decode_frame(report.frame);
    if (!decoded.ok()) {
        LineEntry entry = entry_of(report);
        entry.kind = LineEntry::Kind::undecoded;
        entry.decode_error = std::string(decode_error_name(decoded.kind())) + ": " + decoded.words();
        entry.raw = bytes_before_zeros(report.frame);
        append(std::move(entry));
        return;
    }
    const bool sent = report.outcome == SendReport::Outcome::sent;
    const std::uint8_t command = decoded.value().command;

    if (command == dmx_cmd::SET_UPDATE_DATA) {
        const std::size_t data = chunk_data_bytes(decoded.value());
        // This running total counts only chunks that were sent, and it is not reduced when append
        // drops old lines.
        if (sent) firmware_bytes_sent_ += data;
        // The next chunk of the transfer on the last line: the same target on the same port, and
        // every frame of it on the wire so far.
        if (!lines_.empty()) {
            LineEntry& last = lines_.back();
            // A failed or dropped chunk is still folded into this line and gives it its outcome.
            // The test on `last.outcome` then keeps the next chunk out, so that chunk starts a new
            // line and the failure stays visible.
            if (last.kind == LineEntry::Kind::transfer && last.outcome == SendReport::Outcome::sent &&
                last.frame.target == decoded.value().target && last.port == report.port) {
                last.outcome = report.outcome;
                last.time = report.wall_time;
                last.reason = report.reason;
                last.raw = packet_bytes(report.frame);
                last.frame = std::move(decoded.value());
                // A chunk that was not sent changes the line's outcome, reason and frame but not
                // its progress.
                if (sent) {
                    ++last.chunks;
                    last.bytes += data;
                }
                return;
            }
        }
        // A transfer line that starts with a chunk has no announced size, as after a failed chunk
        // or when another line came in between. Its progress is then told without a total.
        LineEntry entry = entry_of(report);
        entry.kind = LineEntry::Kind::transfer;
        entry.raw = packet_bytes(report.frame);
        entry.frame = std::move(decoded.value());
        if (sent) {
            entry.chunks = 1;
            entry.bytes = data;
        }
        append(std::move(entry));
        return;
    }

    LineEntry entry = entry_of(report);
    entry.raw = packet_bytes(report.frame);
    // With any other parameter count the size can't be read, and the frame stays an ordinary line.
    if (command == dmx_cmd::SET_UPDATE_FILESIZE && decoded.value().parameters.size() == 4) {
        // A transfer starts with its size.
        const auto& p = decoded.value().parameters;
        entry.kind = LineEntry::Kind::transfer;
        // The size is four bytes, highest first: 0, 0, 1, 44 gives 256 + 44 = 300 bytes. The casts
        // come before the shifts so that a high byte of 128 or more doesn't overflow a signed int.
        entry.announced = (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
                          std::uint32_t{p[3]};
    }
    entry.frame = std::move(decoded.value());
    append(std::move(entry));
}

// Puts a gap in the log where reports were lost; a count of zero adds no line.
void LineLog::add_lost(std::size_t count, std::chrono::system_clock::time_point when) {
    if (count == 0) return;
    LineEntry entry;
    entry.kind = LineEntry::Kind::lost;
    entry.first_time = entry.time = when;
    entry.lost = count;
    append(std::move(entry));
}

// ---- In words ----------------------------------------------------------------------------------

namespace {

// A field of the text form: tabs and line breaks would split it.
std::string field(std::string text) {
    std::replace_if(text.begin(), text.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
    return text;
}

std::string transfer_progress(const LineEntry& entry) {
    if (!entry.announced) {
        return fill(tr_n("{} chunk, {}", "{} chunks, {}", entry.chunks), {std::to_string(entry.chunks), byte_count(entry.bytes)});
    }
    // For 300 announced bytes this is 5 chunks, so after two full ones the text reads "2 of 5
    // chunks, 128 of 300 bytes".
    const std::size_t chunks = chunk_count(*entry.announced);
    // (English says "chunks" whatever the count; other languages choose their form by the total.)
    return fill(tr_n("{} of {} chunks, {} of {}", "{} of {} chunks, {} of {}", chunks),
                {std::to_string(entry.chunks), std::to_string(chunks), std::to_string(entry.bytes),
                 byte_count(*entry.announced)});
}

std::string lost_words(std::size_t count) {
    return fill(tr_n("{} frame not shown: the window could not keep up",
                     "{} frames not shown: the window could not keep up", count),
                {std::to_string(count)});
}

// What the line's newest frame did, for the status bar.
std::string newest_frame_words(const LineEntry& entry) {
    switch (entry.kind) {
        case LineEntry::Kind::frame: return frame_words(entry.frame).joined();
        case LineEntry::Kind::transfer: {
            // Until its first chunk arrives, a transfer line still holds the size frame, which has
            // no remaining length to tell.
            if (entry.frame.command == dmx_cmd::SET_UPDATE_FILESIZE) return frame_words(entry.frame).joined();
            const std::uint32_t remaining = chunk_remaining(entry.frame);
            if (entry.announced) {
                // With 300 announced and 172 remaining, 128 bytes came before, so this is chunk 3
                // of 5. When the two numbers don't fit, the remaining length is told instead.
                if (auto number = chunk_number(*entry.announced, remaining)) {
                    return fill(tr("Firmware chunk {} of {}"),
                                {std::to_string(*number), std::to_string(chunk_count(*entry.announced))});
                }
            }
            return fill(tr_n("Firmware chunk, {} byte remaining", "Firmware chunk, {} bytes remaining", remaining),
                        {std::to_string(remaining)});
        }
        case LineEntry::Kind::undecoded: return tr("A frame that is not a configuration frame");
        case LineEntry::Kind::lost: return lost_words(entry.lost);
    }
    return {};
}

// Only these kinds carry a decoded frame; for the others the target field means nothing.
bool has_target(const LineEntry& entry) {
    return entry.kind == LineEntry::Kind::frame || entry.kind == LineEntry::Kind::transfer;
}

}  // namespace

// Shows when the line began, while status_text shows when its newest frame came; the two differ
// only for a transfer of several frames.
LineColumns line_columns(const LineEntry& entry) {
    LineColumns columns;
    columns.time = clock_text(entry.first_time, true);
    if (has_target(entry)) columns.target = target_words(entry.frame.target);
    switch (entry.kind) {
        case LineEntry::Kind::frame: {
            FrameWords words = frame_words(entry.frame);
            columns.command = std::move(words.command);
            columns.arguments = std::move(words.arguments);
            break;
        }
        case LineEntry::Kind::transfer:
            columns.command = tr("Firmware transfer");
            columns.arguments = transfer_progress(entry);
            break;
        case LineEntry::Kind::undecoded:
            columns.command = tr("Not a configuration frame");
            columns.arguments = entry.decode_error;
            break;
        case LineEntry::Kind::lost:
            columns.command = tr("Reports lost");
            columns.arguments = lost_words(entry.lost);
            // Lost reports have no outcome, port or bytes of their own, so the columns below stay
            // empty.
            return columns;
    }
    switch (entry.outcome) {
        case SendReport::Outcome::sent: columns.result = tr("sent"); break;
        case SendReport::Outcome::failed: columns.result = fill(tr("failed: {}"), {reason_words(entry.reason)}); break;
        case SendReport::Outcome::dropped: columns.result = fill(tr("not sent: {}"), {reason_words(entry.reason)}); break;
    }
    columns.port = entry.port;
    columns.raw = hex_bytes(entry.raw);
    // The zeros left out of `raw` are told as a count, so the reader still learns how long the
    // frame was.
    if (entry.padding() > 0) {
        columns.raw += fill(tr_n(" + {} zero byte", " + {} zero bytes", entry.padding()), {std::to_string(entry.padding())});
    }
    return columns;
}

std::string status_text(const LineEntry& entry) {
    std::string what = newest_frame_words(entry);
    if (has_target(entry)) what = fill(tr("{} \u2192 {}"), {what, target_words(entry.frame.target)});
    const std::string time = clock_text(entry.time) + "  ";
    if (entry.kind == LineEntry::Kind::lost) return time + what;
    switch (entry.outcome) {
        case SendReport::Outcome::sent: return time + what;
        case SendReport::Outcome::failed: return time + fill(tr("Failed: {} ({})"), {what, reason_words(entry.reason)});
        case SendReport::Outcome::dropped: return time + fill(tr("Not sent: {} ({})"), {what, reason_words(entry.reason)});
    }
    return time + what;
}

// The heading and the loop below must keep the same column order, with the raw bytes last and only
// on request.
std::string lines_text(const LineLog& log, const std::vector<std::size_t>& lines, bool raw) {
    std::string text = tr("Time") + '\t' + tr("Target") + '\t' + tr("Command") + '\t' + tr("Arguments") + '\t' +
                       tr("Port") + '\t' + tr("Result");
    text += raw ? '\t' + tr("Raw bytes") + '\n' : std::string("\n");
    for (std::size_t index : lines) {
        // A position past the end of the log is skipped without leaving an empty row.
        if (index >= log.size()) continue;
        const LineColumns c = line_columns(log[index]);
        for (const std::string* column : {&c.time, &c.target, &c.command, &c.arguments, &c.port, &c.result}) {
            // Comparing addresses, not texts, finds the first column, so an empty cell still gets
            // its tab and the columns stay aligned.
            if (column != &c.time) text += '\t';
            text += field(*column);
        }
        if (raw) text += '\t' + field(c.raw);
        text += '\n';
    }
    return text;
}

}  // namespace orven
