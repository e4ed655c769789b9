// The system-independent part of the standard streams: buffering, and keeping the first failure.
// Each system's file writes and reads the descriptor itself.

#include "cli/platform.h"

namespace orven {

std::string FdOutputBuffer::error() const { return error_ == 0 ? std::string() : stream_error_text(error_); }

bool FdOutputBuffer::write_out() {
    pending_.append(pbase(), pptr());
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    if (error_ == 0) error_ = write_text(pending_);
    // Everything after a failure is lost, and says so.
    if (error_ != 0) pending_.clear();
    return error_ == 0;
}

FdOutputBuffer::int_type FdOutputBuffer::overflow(int_type ch) {
    if (!write_out()) return traits_type::eof();
    if (!traits_type::eq_int_type(ch, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(ch);
        pbump(1);
    }
    return traits_type::not_eof(ch);
}

int FdOutputBuffer::sync() { return write_out() ? 0 : -1; }

std::string FdInputBuffer::error() const { return error_ == 0 ? std::string() : stream_error_text(error_); }

}  // namespace orven
