// Reading a firmware file on POSIX systems: one descriptor, opened without blocking, checked
// with fstat before and after the read.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "app/firmware_file.h"
#include "app/firmware_file_reasons.h"
#include "base/words.h"
#include "base/system_text.h"

namespace orven {

namespace {

namespace reasons = firmware_file_reasons;

// Reads are done in slices of this size.
constexpr std::size_t READ_SLICE = 64 * 1024;

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// What a file that is not a regular one is, in words.
std::string what_it_is(mode_t mode) {
    if (S_ISDIR(mode)) return tr("a folder");
    if (S_ISFIFO(mode)) return tr("a named pipe (FIFO)");
    if (S_ISCHR(mode) || S_ISBLK(mode)) return tr("a device");
    if (S_ISSOCK(mode)) return tr("a socket");
    return tr("not an ordinary file");
}

bool same_time(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

Failure<FirmwareFileError> unreadable(int error_number) {
    return reasons::unreadable(system_text(error_number));
}

}  // namespace

FirmwareImage read_firmware_file(const std::filesystem::path& path, const FirmwareReadHook& after_each_read) {
    if (path.empty()) return reasons::none_given();

    // O_NONBLOCK: opening a named pipe would otherwise wait for a writer.
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) {
        const int e = errno;
        if (e == ENOENT || e == ENOTDIR) {
            return reasons::missing();
        }
        return unreadable(e);
    }

    // Everything below looks at what was opened, not at the path (which may have been swapped).
    struct stat before {};
    if (::fstat(fd.get(), &before) != 0) return unreadable(errno);
    if (!S_ISREG(before.st_mode)) {
        return reasons::not_a_file(what_it_is(before.st_mode));
    }
    const auto size = static_cast<std::uintmax_t>(before.st_size);
    if (before.st_size < 0 || size > FIRMWARE_SIZE_LIMIT) {
        return reasons::too_large(std::to_string(before.st_size));
    }

    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::size_t want = std::min(READ_SLICE, bytes.size() - done);
        const ssize_t n = ::read(fd.get(), bytes.data() + done, want);
        if (n < 0) {
            if (errno == EINTR) continue;
            return unreadable(errno);
        }
        if (n == 0) return reasons::changed();  // shorter than when it was opened
        done += static_cast<std::size_t>(n);
        if (after_each_read) after_each_read(done);
    }
    // Nothing may follow: a file that grew (or one whose size says nothing of its content, as
    // some system files) is not the file whose size is announced.
    // (A few bytes, not one: some system files refuse reads shorter than a record.)
    std::uint8_t extra[64];
    ssize_t more = 0;
    do {
        more = ::read(fd.get(), extra, sizeof extra);
    } while (more < 0 && errno == EINTR);
    if (more < 0) return unreadable(errno);
    if (more > 0) return reasons::changed();

    struct stat after {};
    if (::fstat(fd.get(), &after) != 0) return unreadable(errno);
    if (after.st_size != before.st_size || !same_time(after.st_mtim, before.st_mtim)) return reasons::changed();

    return bytes;
}

}  // namespace orven
