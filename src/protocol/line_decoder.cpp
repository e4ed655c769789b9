/*
 * Cuts a byte stream that arrives in arbitrary pieces into sends and reports each stretch of it as
 * an event. feed() collects bytes in buffer_ and process() consumes as many as it can judge,
 * leaving an undecided rest for a later call. finish() must be called at the end of the stream, as
 * only then are a cut-off send and a trailing run of skipped bytes reported. base_ is the stream
 * offset of the buffer's first byte, which lets events carry stream offsets although consumed
 * bytes are dropped.
 */
#include "protocol/line_decoder.h"

#include <algorithm>

namespace orven {

namespace {

std::string problem(DecodeError error, const std::string& detail) {
    std::string text(decode_error_name(error));
    if (!detail.empty()) text += ": " + detail;
    return text;
}

}  // namespace

void LineDecoder::feed(std::span<const std::uint8_t> bytes, const Emit& emit) {
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    // Nothing can be decided before the bytes the last pass waited for are here.
    if (buffer_.size() >= wanted_) process(false, emit);
}

void LineDecoder::finish(const Emit& emit) {
    // At the end nothing is left waiting, so the whole buffer is consumed. The skipped run is
    // flushed afterwards because process() may still extend it. The resets let the next stream
    // start at offset 0.
    process(true, emit);
    flush_skip(emit);
    buffer_.clear();
    base_ = 0;
    wanted_ = 0;
}

// The length test comes first so that the comparison never reads past the buffer.
bool LineDecoder::starts_send(std::size_t at) const {
    return buffer_.size() - at >= SEND_START.size() &&
           std::equal(SEND_START.begin(), SEND_START.end(), buffer_.begin() + static_cast<std::ptrdiff_t>(at));
}

// True when the buffer ends in the middle of a possible start pattern. An empty rest would match
// as well, so callers keep at below the buffer size.
bool LineDecoder::partial_start(std::size_t at) const {
    const std::size_t n = buffer_.size() - at;
    return n < SEND_START.size() &&
           std::equal(buffer_.begin() + static_cast<std::ptrdiff_t>(at), buffer_.end(), SEND_START.begin());
}

// The frame begins one byte into the send. The caller must have checked that a whole SEND_SIZE is
// buffered.
DecodeResult LineDecoder::decode_at(std::size_t at) const {
    return decode_frame(std::span<const std::uint8_t>(buffer_).subspan(at + 1, FRAME_SIZE));
}

void LineDecoder::flush_skip(const Emit& emit) {
    if (skip_length_ == 0) return;
    LineEvent event;
    event.kind = LineEvent::Kind::skipped;
    event.offset = skip_offset_;
    event.length = skip_length_;
    // Clearing the length ends the run, so the next skipped byte records a new offset.
    skip_length_ = 0;
    emit(event);
}

void LineDecoder::process(bool at_end, const Emit& emit) {
    const std::size_t size = buffer_.size();
    auto send_event = [&](LineEvent::Kind kind, std::size_t at, std::size_t length) {
        LineEvent event;
        event.kind = kind;
        event.offset = base_ + at;
        event.length = length;
        const auto first = buffer_.begin() + static_cast<std::ptrdiff_t>(at);
        event.bytes.assign(first, first + static_cast<std::ptrdiff_t>(length));
        return event;
    };

    std::size_t at = 0;
    std::size_t wanted = 0;  // buffer size needed to go on, when the loop stops early
    while (at < size) {
        if (!starts_send(at)) {
            // If the pattern is cut off by the buffer's end, one more byte is enough to look
            // again, hence size + 1.
            if (partial_start(at)) {
                // Too few bytes to tell: wait for more, or it is the stream's last, cut-off send.
                wanted = size + 1;
                if (!at_end) break;
                flush_skip(emit);
                emit(send_event(LineEvent::Kind::truncated, at, size - at));
                at = size;
                break;
            }
            // The run lives in members, so one that spans several feed() calls is still reported
            // as a single event.
            if (skip_length_ == 0) skip_offset_ = base_ + at;
            ++skip_length_;
            ++at;
            continue;
        }
        // Reported before the send that ends it, which keeps events in stream order.
        flush_skip(emit);
        if (size - at < SEND_SIZE) {
            wanted = at + SEND_SIZE;
            if (!at_end) break;
            emit(send_event(LineEvent::Kind::truncated, at, size - at));
            at = size;
            break;
        }

        DecodeResult result = decode_at(at);
        if (result.ok()) {
            LineEvent event = send_event(LineEvent::Kind::frame, at, SEND_SIZE);
            event.frame = std::move(result.value());
            emit(event);
            at += SEND_SIZE;
            continue;
        }

        // A send cut short (bytes lost) runs into the next one: when a valid send starts inside
        // this one, report the short one and go on from there instead of swallowing the next.
        std::size_t next = at + 1;
        bool undecided = false;
        for (; next < at + SEND_SIZE; ++next) {
            if (!starts_send(next)) {
                if (!at_end && partial_start(next)) {
                    undecided = true;
                    wanted = size + 1;
                    break;
                }
                continue;
            }
            // A candidate that is not complete yet may still turn out valid, so wait for it. At
            // the end of the stream it cannot be verified and does not count.
            if (size - next < SEND_SIZE) {
                if (!at_end) {
                    undecided = true;
                    wanted = next + SEND_SIZE;
                    break;
                }
                continue;
            }
            if (decode_at(next).ok()) break;
        }
        // Nothing has been emitted for this send and at has not moved, so the next pass decodes it
        // again with more bytes.
        if (undecided) break;

        // If a valid send was found 100 bytes in, this one is reported as short with length 100
        // and the loop resumes there. Otherwise the full SEND_SIZE is reported as malformed and
        // passed over.
        const bool cut_short = next < at + SEND_SIZE;
        LineEvent event = send_event(cut_short ? LineEvent::Kind::short_send : LineEvent::Kind::malformed, at,
                                     cut_short ? next - at : SEND_SIZE);
        event.error = result.kind();
        event.detail = std::move(result.words());
        emit(event);
        at = cut_short ? next : at + SEND_SIZE;
    }

    if (at < size) {
        // Made relative to the buffer after the erase below: with at 10 and size 12, a wanted 13
        // becomes 3, and 2 bytes remain.
        wanted_ = wanted - at;
    } else {
        wanted_ = 0;
    }
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(at));
    // Keeps stream offsets stable: with base_ 1000 and 500 bytes dropped, the byte at index 520
    // moves to index 20 and is still at offset 1520.
    base_ += at;
}

// Decoded frames are described without an offset; the other kinds begin with it, so a problem can
// be located in the stream.
std::string describe_event(const LineEvent& event) {
    const std::string where = "offset " + std::to_string(event.offset) + ": ";
    const std::string of_send = std::to_string(event.length) + " of " + std::to_string(SEND_SIZE) + " bytes";
    switch (event.kind) {
        case LineEvent::Kind::frame:
            return describe_frame(event.frame);
        case LineEvent::Kind::skipped:
            return where + "skipped " + std::to_string(event.length) + " bytes that start no frame";
        case LineEvent::Kind::short_send:
            return where + "short send (" + of_send + "): " + problem(event.error, event.detail);
        case LineEvent::Kind::malformed:
            return where + "malformed frame: " + problem(event.error, event.detail);
        case LineEvent::Kind::truncated:
            return where + "truncated send: " + of_send;
    }
    return where + "unknown event";
}

}  // namespace orven
