// The journal's files on POSIX systems.
//
// Why two programs' lines never mix: the file is opened with O_APPEND, and each line is given to
// one write(2). With O_APPEND the system moves to the end of the file and writes in one step that
// no other change of the file comes between (POSIX's words for O_APPEND); Linux holds the file's
// inode lock for the whole of a write to a regular file, so the bytes of one write stay together
// whatever another program writes at the same time. A write is not split by a signal on a
// regular file; the one way it comes back short is a full disk (or a file size limit), and then
// nothing more of the line is written: the rest could land after another program's line. (A
// journal on a network file system such as NFS has no such guarantee: its client finds the end
// of the file itself.)

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "app/firmware_file.h"
#include "app/journal_files.h"
#include "base/system_text.h"

namespace orven {

namespace fs = std::filesystem;

namespace {

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }

private:
    int fd_;
};

Failure<JournalError> cannot(const std::string& what, const fs::path& path, int error) {
    return fail(JournalError::cannot_write, what + " " + path_to_utf8(path) + ": " + system_text(error));
}

bool lock(int fd, int how) {
    while (::flock(fd, how) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

std::string home_folder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct passwd pw {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir) {
        return found->pw_dir;
    }
    return {};
}

}  // namespace

Result<fs::path, JournalError> journal_folder() {
    // The XDG base directory rules: a relative XDG_STATE_HOME is ignored.
    if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && state[0] == '/') {
        return fs::path(state) / "orven";
    }
    const std::string home = home_folder();
    if (home.empty()) {
        return fail(JournalError::no_folder, "no folder for the journal: neither XDG_STATE_HOME nor HOME is set");
    }
    return fs::path(home) / ".local" / "state" / "orven";
}

JournalResult JournalFolder::append(const std::vector<std::string>& lines, std::size_t& written) {
    written = 0;
    std::error_code ec;
    fs::create_directories(folder_, ec);
    if (ec) return cannot("cannot make the folder", folder_, ec.value());
    const fs::path lock_path = folder_ / std::string(JOURNAL_LOCK_FILE);
    const fs::path path = folder_ / std::string(JOURNAL_FILE);

    Fd lock_file(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644));
    if (!lock_file.ok()) return cannot("cannot write", lock_path, errno);
    // Shared with every other program appending; a rotation takes it alone.
    if (!lock(lock_file.get(), LOCK_SH)) return cannot("cannot lock", lock_path, errno);

    bool rotate = false;
    {
        Fd file(::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644));
        if (!file.ok()) return cannot("cannot write", path, errno);
        // A line cut short at the end (a power cut, a full disk) is ended first: the next line
        // starts on a line of its own. (Ended twice by two programs at once, it leaves an empty
        // line, which readers pass over.)
        std::string pending;
        struct stat st {};
        if (::fstat(file.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
            char last = '\n';
            if (::pread(file.get(), &last, 1, st.st_size - 1) == 1 && last != '\n') pending = "\n";
        }
        for (const std::string& line : lines) {
            const std::string joined = pending.empty() ? std::string() : pending + line;
            const std::string& text = pending.empty() ? line : joined;
            ssize_t n = 0;
            do {
                n = ::write(file.get(), text.data(), text.size());
            } while (n < 0 && errno == EINTR);
            if (n < 0) return cannot("cannot write", path, errno);
            if (static_cast<std::size_t>(n) != text.size()) {
                // The rest is never written after it: it could land after another program's line.
                return fail(JournalError::cannot_write, "cannot write " + path_to_utf8(path) + ": a line was cut short (" +
                                                            std::to_string(n) + " of " + std::to_string(text.size()) +
                                                            " bytes written; is the disk full?)");
            }
            pending.clear();
            ++written;
        }
        rotate = ::fstat(file.get(), &st) == 0 && S_ISREG(st.st_mode) &&
                 static_cast<std::uintmax_t>(st.st_size) >= rotate_bytes_;
    }
    if (!rotate) return {};

    // Alone now: another program may have rotated since, so the size is looked at again.
    if (!lock(lock_file.get(), LOCK_UN) || !lock(lock_file.get(), LOCK_EX)) return cannot("cannot lock", lock_path, errno);
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && static_cast<std::uintmax_t>(st.st_size) >= rotate_bytes_) {
        const fs::path old_path = folder_ / std::string(JOURNAL_OLD_FILE);
        if (::rename(path.c_str(), old_path.c_str()) != 0) return cannot("cannot rotate", path, errno);
    }
    return {};
}

}  // namespace orven
