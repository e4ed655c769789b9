// The settings file's file-system work on POSIX systems: open/read with a FIFO never waited for,
// readlink(2) for links, HOME or the user database for the home folder.

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "base/system_text.h"
#include "base/words.h"
#include "services/settings_files.h"

namespace orven::settings_files {

namespace fs = std::filesystem;

namespace {

Failure<FileError> system_failure(FileError kind, int err) { return fail(kind, system_text(err)); }

Failure<FileError> too_large(std::uintmax_t size, bool at_least) {
    return fail(FileError::too_large,
                at_least ? fill(tr_n("more than {} byte", "more than {} bytes", size - 1), {std::to_string(size - 1)})
                         : fill(tr_n("{} byte", "{} bytes", size), {std::to_string(size)}));
}

// What the open file `fd` holds: a regular file of at most `max_bytes` (else too_large).
Result<FileContents, FileError> read_open_file(int fd, std::size_t max_bytes) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return fail(FileError::cannot_read, tr("it is not a regular file"));
    if (static_cast<std::uintmax_t>(st.st_size) > max_bytes)
        return too_large(static_cast<std::uintmax_t>(st.st_size), false);
    FileContents file;
    file.mode = st.st_mode & 07777;
    std::array<char, 8192> buffer{};
    for (;;) {
        // Never more than one byte past the limit, however much the file has grown.
        const std::size_t want = std::min(buffer.size(), max_bytes + 1 - file.bytes.size());
        const ssize_t n = ::read(fd, buffer.data(), want);
        if (n < 0) {
            if (errno == EINTR) continue;
            return system_failure(FileError::cannot_read, errno);
        }
        if (n == 0) break;
        file.bytes.append(buffer.data(), static_cast<std::size_t>(n));
        if (file.bytes.size() > max_bytes) return too_large(file.bytes.size(), true);
    }
    return file;
}

}  // namespace

Result<FileContents, FileError> read_file(const fs::path& path, std::size_t max_bytes) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        const int err = errno;
        if (err == ENOENT || err == ENOTDIR) return system_failure(FileError::missing, err);
        return system_failure(FileError::cannot_read, err);
    }
    if (S_ISDIR(st.st_mode)) return fail(FileError::cannot_read, tr("it is a folder"));
    if (!S_ISREG(st.st_mode)) return fail(FileError::cannot_read, tr("it is not a regular file"));
    // Opened without waiting and looked at again: a FIFO put in its place in the meantime must
    // not hold the caller.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return system_failure(FileError::cannot_read, errno);
    auto contents = read_open_file(fd, max_bytes);
    ::close(fd);
    return contents;
}

bool is_link(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

Result<fs::path, FileError> link_target(const fs::path& link) {
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t n = ::readlink(link.c_str(), buffer.data(), buffer.size());
        if (n < 0) {
            const int err = errno;
            return system_failure(
                err == ENOENT || err == ENOTDIR || err == EINVAL ? FileError::missing : FileError::cannot_read, err);
        }
        // A link that fills the buffer may hold more: asked again with more room.
        if (static_cast<std::size_t>(n) < buffer.size())
            return fs::path(std::string(buffer.data(), static_cast<std::size_t>(n)));
        if (buffer.size() >= (std::size_t{1} << 20)) return fail(FileError::cannot_read, tr("the link is too long"));
        buffer.resize(buffer.size() * 4);
    }
}

bool folder_writable(const fs::path& folder) { return ::access(folder.empty() ? "." : folder.c_str(), W_OK) == 0; }

fs::path home_folder() {
    std::string home;
    if (const char* env = std::getenv("HOME")) home = env;
    if (home.empty()) {
        long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
        std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
        struct passwd pw {};
        struct passwd* found = nullptr;
        if (::getpwuid_r(::getuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
            home = found->pw_dir;
    }
    return home;
}

std::string path_text(const fs::path& path) { return path.string(); }

}  // namespace orven::settings_files
