#include "app/firmware_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace orven {

namespace {

using Kind = FirmwareFileError::Kind;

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

std::string quoted(const std::filesystem::path& path) {
    std::string text = path.string();
    text.insert(text.begin(), '"');
    text.push_back('"');
    return text;
}

// What a file that is not a regular one is, in words.
std::string what_it_is(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a named pipe (FIFO)";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not an ordinary file";
}

bool same_time(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

FirmwareFileResult changed(const std::filesystem::path& path) {
    return FirmwareFileResult::failure(
        Kind::changed_while_read,
        "The firmware file " + quoted(path) +
            " changed while it was read (its content does not match its size). Choose it again once it is "
            "complete.",
        "it changed while it was read (its content does not match its size)");
}

FirmwareFileResult unreadable(const std::filesystem::path& path, int error_number) {
    return FirmwareFileResult::failure(Kind::unreadable,
                                       "The firmware file " + quoted(path) +
                                           " could not be read: " + std::strerror(error_number) + ".",
                                       std::string("it could not be read: ") + std::strerror(error_number));
}

}  // namespace

FirmwareFileResult FirmwareFileResult::image(std::vector<std::uint8_t> bytes) {
    FirmwareFileResult r;
    r.ok_ = true;
    r.bytes_ = std::move(bytes);
    return r;
}

FirmwareFileResult FirmwareFileResult::failure(FirmwareFileError::Kind kind, std::string message,
                                               std::string reason) {
    FirmwareFileResult r;
    r.error_ = {kind, std::move(message), std::move(reason)};
    return r;
}

FirmwareFileResult read_firmware_file(const std::filesystem::path& path, const FirmwareReadHook& after_each_read) {
    if (path.empty()) {
        return FirmwareFileResult::failure(Kind::not_found, "No firmware file was given.", "no file was given");
    }

    // O_NONBLOCK: opening a named pipe would otherwise wait for a writer.
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) {
        const int e = errno;
        if (e == ENOENT || e == ENOTDIR) {
            return FirmwareFileResult::failure(Kind::not_found, "The firmware file " + quoted(path) + " does not exist.",
                                               "it does not exist");
        }
        return unreadable(path, e);
    }

    // Everything below looks at what was opened, not at the path (which may have been swapped).
    struct stat before {};
    if (::fstat(fd.get(), &before) != 0) return unreadable(path, errno);
    if (!S_ISREG(before.st_mode)) {
        return FirmwareFileResult::failure(Kind::not_a_regular_file,
                                           quoted(path) + " is " + what_it_is(before.st_mode) + ", not a firmware file.",
                                           "it is " + what_it_is(before.st_mode) + ", not a firmware file");
    }
    const auto size = static_cast<std::uintmax_t>(before.st_size);
    if (before.st_size < 0 || size > FIRMWARE_SIZE_LIMIT) {
        return FirmwareFileResult::failure(Kind::too_large, "The firmware file " + quoted(path) + " is too large (" +
                                                                std::to_string(before.st_size) +
                                                                " bytes); a firmware image has at most " +
                                                                std::to_string(FIRMWARE_SIZE_LIMIT) + " bytes.",
                                           "it is too large (" + std::to_string(before.st_size) +
                                               " bytes); a firmware image has at most " +
                                               std::to_string(FIRMWARE_SIZE_LIMIT) + " bytes");
    }

    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::size_t want = std::min(READ_SLICE, bytes.size() - done);
        const ssize_t n = ::read(fd.get(), bytes.data() + done, want);
        if (n < 0) {
            if (errno == EINTR) continue;
            return unreadable(path, errno);
        }
        if (n == 0) return changed(path);  // shorter than when it was opened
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
    if (more < 0) return unreadable(path, errno);
    if (more > 0) return changed(path);

    struct stat after {};
    if (::fstat(fd.get(), &after) != 0) return unreadable(path, errno);
    if (after.st_size != before.st_size || !same_time(after.st_mtim, before.st_mtim)) return changed(path);

    return FirmwareFileResult::image(std::move(bytes));
}

FirmwareFileCheck check_firmware_file(const std::filesystem::path& path) {
    FirmwareFileResult read = read_firmware_file(path);
    FirmwareFileCheck check;
    check.ok = read.ok();
    if (read.ok()) {
        check.size = read.bytes().size();
    } else {
        check.error = read.error();
    }
    return check;
}

}  // namespace orven
