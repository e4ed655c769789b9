// Saving a file on POSIX systems: a new file made with O_EXCL beside the old one, written and
// fsync'd, then rename(2) over the old one, or, when it must not be replaced, renameat2's
// RENAME_NOREPLACE where the system has it, else a second name made with link(2), which never
// replaces either. The folder is fsync'd after the rename.

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "app/file_save.h"
#include "base/system_text.h"

namespace orven {

namespace fs = std::filesystem;

namespace {

Failure<SaveError> cannot_write(int err) { return fail(SaveError::cannot_write, system_text(err)); }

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

void sync_folder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Gives `from` the name `to` unless `to` is taken; 0 or the errno.
int rename_no_replace(const fs::path& from, const fs::path& to) {
    int err = EINVAL;
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    err = errno;
#endif
    if (err != EINVAL && err != ENOSYS) return err;
    // No rename that never replaces on this system or file system: a second name, then the
    // first one removed.
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    ::unlink(from.c_str());
    return 0;
}

}  // namespace

SaveResult save_file(const fs::path& given, std::string_view bytes, bool replace) {
    std::error_code ec;
    // Through a symbolic link to the file it names (made there when it does not exist yet).
    fs::path path = fs::weakly_canonical(given, ec);
    if (ec) path = given;
    struct stat old {};
    const bool there = ::stat(path.c_str(), &old) == 0;
    if (there && S_ISDIR(old.st_mode)) return fail(SaveError::cannot_write, "it is a folder");
    if (there && !replace) return fail(SaveError::exists, "it exists");
    if (there && !S_ISREG(old.st_mode)) return fail(SaveError::cannot_write, "it is not a regular file");

    fs::path folder = path.parent_path();
    if (folder.empty()) folder = ".";
    // A name of this process's own; one left by a process of the same number that was killed
    // is passed over.
    fs::path temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporary = folder / ("." + path.filename().string() + "." + std::to_string(::getpid()) +
                              (attempt > 0 ? "-" + std::to_string(attempt) : std::string()) + ".tmp");
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return cannot_write(errno);
    }
    if (fd < 0) return cannot_write(EEXIST);
    int err = 0;
    if (!write_all(fd, bytes)) err = errno;
    if (err == 0 && there) ::fchmod(fd, old.st_mode & 07777);  // the old file's permissions; best effort
    if (err == 0 && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0) {
        if (replace) {
            if (::rename(temporary.c_str(), path.c_str()) != 0) err = errno;
        } else {
            err = rename_no_replace(temporary, path);
        }
    }
    if (err != 0) {
        ::unlink(temporary.c_str());
        if (err == EEXIST) return fail(SaveError::exists, "it exists");
        return cannot_write(err);
    }
    sync_folder(folder);
    return {};
}

}  // namespace orven
