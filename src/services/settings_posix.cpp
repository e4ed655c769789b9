// The settings file's file-system work on POSIX systems: open/read/write with fsync, rename(2)
// for the atomic replace, renameat2(RENAME_NOREPLACE) for backups, HOME or the user database for
// the home folder.

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "services/settings_files.h"

namespace orven::settings_files {

namespace fs = std::filesystem;

namespace {

std::string os_error(int err) { return std::generic_category().message(err); }

// write may take fewer bytes than asked, so the loop drops what was taken and goes on: of 10 bytes
// with 4 taken, the next call starts at the fifth with 6 left. On false, errno still holds the
// failed write's reason, which the caller must read before any other call.
bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

// A path that leads nowhere returns the result as constructed, with no error text, so callers can
// tell it from a failure.
FileBytes read_file(const fs::path& path, std::size_t max_bytes) {
    FileBytes f;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        const int err = errno;
        // ENOTDIR means that a parent in the path is itself no folder, so nothing can exist below
        // it.
        if (err == ENOENT || err == ENOTDIR) return f;
        f.status = FileBytes::Status::failed;
        f.error = os_error(err);
        return f;
    }
    // From here every early return reports a failure unless it sets another status; ok is set only
    // after the last byte is read.
    f.status = FileBytes::Status::failed;
    if (S_ISDIR(st.st_mode)) {
        f.error = "it is a folder";
        return f;
    }
    if (!S_ISREG(st.st_mode)) {
        f.error = "it is not a regular file";
        return f;
    }
    // Opened without waiting and looked at again: a FIFO put in its place in the meantime must
    // not hold the caller.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        f.error = os_error(errno);
        return f;
    }
    // This also refills st from the opened descriptor, so the mode and size below belong to the
    // file being read, even if the path was replaced after the first stat.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        f.error = "it is not a regular file";
        ::close(fd);
        return f;
    }
    // Drops the file type and keeps the permission bits, so 0100644 becomes 0644.
    f.mode = st.st_mode & 07777;
    if (static_cast<std::uintmax_t>(st.st_size) > max_bytes) {
        f.status = FileBytes::Status::too_large;
        f.size = static_cast<std::uintmax_t>(st.st_size);
        ::close(fd);
        return f;
    }
    std::array<char, 8192> buffer{};
    for (;;) {
        // Never more than one byte past the limit, however much the file has grown.
        const std::size_t want = std::min(buffer.size(), max_bytes + 1 - f.bytes.size());
        // With a limit of 10000, the first request is for 8192 bytes and, if that is filled, the
        // second for 1809; receiving the 10001st byte proves the file too large.
        const ssize_t n = ::read(fd, buffer.data(), want);
        if (n < 0) {
            if (errno == EINTR) continue;
            f.error = os_error(errno);
            ::close(fd);
            f.bytes.clear();
            return f;
        }
        if (n == 0) break;
        f.bytes.append(buffer.data(), static_cast<std::size_t>(n));
        if (f.bytes.size() > max_bytes) {
            ::close(fd);
            f.status = FileBytes::Status::too_large;
            // Here the size is the count read, one past the limit, not the file's full length.
            f.size = f.bytes.size();
            f.bytes.clear();
            return f;
        }
    }
    ::close(fd);
    f.status = FileBytes::Status::ok;
    return f;
}

bool is_link(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// O_EXCL makes creation fail if the name is taken, even by a dangling link, so the unlink on
// failure below removes a file made here. The umask can narrow the creation mode.
Made make_file(const fs::path& path, std::string_view bytes, std::optional<Mode> mode, bool owner_only) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, owner_only ? 0600 : 0666);
    if (fd < 0) {
        const int err = errno;
        if (err == EEXIST) return {Made::Status::exists, {}};
        return {Made::Status::cannot_create, os_error(err)};
    }
    int err = 0;
    if (!write_all(fd, bytes)) err = errno;
    if (err == 0 && mode) ::fchmod(fd, static_cast<mode_t>(*mode));  // keep the old file's permissions; best effort
    if (err == 0 && ::fsync(fd) != 0) err = errno;
    // The descriptor is closed even after an error, but the first error is the one reported.
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err != 0) {
        ::unlink(path.c_str());
        return {Made::Status::cannot_write, os_error(err)};
    }
    return {};
}

// An empty string means success. Both paths must be on the same file system, or rename fails.
std::string replace_file(const fs::path& from, const fs::path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) return os_error(errno);
    // The new name is recorded in the folder, so the folder is synced too.
    sync_folder(to.parent_path());
    return {};
}

Made rename_no_replace(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        sync_folder(to.parent_path());
        return {};
    }
    int err = errno;
    if (err == EINVAL || err == ENOSYS) {
        // A file system that cannot rename without replacing: a second name, then the first
        // one removed, never replaces an existing file either.
        if (::link(from.c_str(), to.c_str()) == 0) {
            ::unlink(from.c_str());
            sync_folder(to.parent_path());
            return {};
        }
        // The link's own error takes over, so a taken name is reported as exists by either route.
        err = errno;
    }
    if (err == EEXIST) return {Made::Status::exists, {}};
    return {Made::Status::cannot_create, os_error(err)};
}

void remove_file(const fs::path& path) noexcept { ::unlink(path.c_str()); }

void sync_folder(const fs::path& folder) noexcept {
    // A bare file name has an empty parent path, which stands for the current folder.
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

bool folder_writable(const fs::path& folder) {
    return ::access(folder.empty() ? "." : folder.c_str(), W_OK) == 0;
}

fs::path home_folder() {
    std::string home;
    if (const char* env = std::getenv("HOME")) home = env;
    if (home.empty()) {
        long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
        // sysconf gives -1 when there is no fixed limit, hence the fallback size.
        std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
        struct passwd pw {};
        struct passwd* found = nullptr;
        // The call also returns 0 when the user has no entry, leaving found null; home then stays
        // empty.
        if (::getpwuid_r(::getuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
            home = found->pw_dir;
    }
    return home;
}

std::string process_tag() { return std::to_string(::getpid()); }

std::string path_text(const fs::path& path) { return path.string(); }

}  // namespace orven::settings_files
