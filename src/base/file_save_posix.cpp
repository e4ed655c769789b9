// Writing files safely on POSIX systems: a new file made with O_EXCL, written and fsync'd, then
// rename(2) over the old one, or, where it must not replace anything, renameat2's RENAME_NOREPLACE
// where the system has it, else a second name made with link(2), which never replaces either.
// The folder is fsync'd after a rename.

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/file_save.h"
#include "base/system_text.h"

namespace orven::file_save {

namespace fs = std::filesystem;

namespace {

Failure<WriteError> system_failure(WriteError kind, int err) { return fail(kind, system_text(err)); }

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

Existing existing(const fs::path& path) {
    struct stat st {};
    Existing found;
    if (::stat(path.c_str(), &st) != 0) return found;
    if (S_ISDIR(st.st_mode)) {
        found.kind = Existing::Kind::folder;
    } else if (S_ISREG(st.st_mode)) {
        found.kind = Existing::Kind::file;
        found.mode = st.st_mode & 07777;
    } else {
        found.kind = Existing::Kind::other;
    }
    return found;
}

Result<void, WriteError> make_file(const fs::path& path, std::string_view bytes, std::optional<Mode> mode,
                                   bool owner_only) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, owner_only ? 0600 : 0666);
    if (fd < 0) {
        const int err = errno;
        return system_failure(err == EEXIST ? WriteError::exists : WriteError::cannot_create, err);
    }
    int err = 0;
    if (!write_all(fd, bytes)) err = errno;
    if (err == 0 && mode) ::fchmod(fd, static_cast<mode_t>(*mode));  // the old file's permissions; best effort
    if (err == 0 && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err != 0) {
        ::unlink(path.c_str());
        return system_failure(WriteError::cannot_write, err);
    }
    return {};
}

Result<void, WriteError> replace_file(const fs::path& from, const fs::path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) return system_failure(WriteError::cannot_replace, errno);
    sync_folder(to.parent_path());
    return {};
}

Result<void, WriteError> rename_no_replace(const fs::path& from, const fs::path& to) {
    int err = EINVAL;
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        sync_folder(to.parent_path());
        return {};
    }
    err = errno;
#endif
    if (err == EINVAL || err == ENOSYS) {
        // No rename that never replaces (on this system or this file system): a second name,
        // then the first one removed, never replaces an existing file either.
        if (::link(from.c_str(), to.c_str()) == 0) {
            ::unlink(from.c_str());
            sync_folder(to.parent_path());
            return {};
        }
        err = errno;
    }
    return system_failure(err == EEXIST ? WriteError::exists : WriteError::cannot_create, err);
}

void remove_file(const fs::path& path) noexcept { ::unlink(path.c_str()); }

void sync_folder(const fs::path& folder) noexcept {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

std::string process_tag() { return std::to_string(::getpid()); }

}  // namespace orven::file_save
