/*
 * Turns an INI settings file into an AppSettings and back, by rules modelled on Python's
 * configparser. Loading reads the bytes, checks that they are UTF-8 text, parses them into an
 * IniDocument and picks out the known keys, gathering a line of text for each problem; a file with
 * problems is copied to a backup. Storing reads and parses the file again, sets the known keys in
 * that document so that other sections and keys survive, and replaces the file by a rename.
 * Loading and storing share nothing in memory but a counter-free design: the file on disk is what
 * links them.
 */
#include "settings.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Keys in this section are fallbacks for the other sections (see IniDocument::get). Section names
// are compared with case, unlike keys.
constexpr std::string_view DEFAULT_SECTION = "DEFAULT";
constexpr std::string_view SECTION_COLORS = "STATIC_COLORS";
constexpr std::string_view SECTION_SETTINGS = "SETTINGS";
// Dropped by parse and not written back by serialize, so a file that began with it loses it at the
// next save.
constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";

// ---- text helpers ----------------------------------------------------------------------------

// The blank characters Python's str.isspace() knows, in UTF-8: the byte length of the one that
// starts at t[i], or 0 when t[i] starts something else. Lead bytes are checked, so stepping over
// other text one byte at a time never finds a blank inside a longer character.
std::size_t blank_at(std::string_view t, std::size_t i) {
    // Plain char may be signed, and then a byte such as 0xc2 would be negative and match none of
    // the tests below.
    const auto c = static_cast<unsigned char>(t[i]);
    // 0x09 to 0x0d are tab, line feed, vertical tab, form feed and carriage return; 0x1c to 0x1f
    // are the separator controls.
    if (c == ' ' || (c >= 0x09 && c <= 0x0d) || (c >= 0x1c && c <= 0x1f)) return 1;
    if (c == 0xc2 && i + 1 < t.size()) {
        const auto d = static_cast<unsigned char>(t[i + 1]);
        // U+0085 (next line) and U+00A0 (no-break space) are the blanks among the two-byte
        // characters.
        return (d == 0x85 || d == 0xa0) ? 2 : 0;
    }
    // A three-byte character cut off by the end of the text is not looked at and counts as no
    // blank.
    if (i + 2 < t.size()) {
        const auto d = static_cast<unsigned char>(t[i + 1]);
        const auto e = static_cast<unsigned char>(t[i + 2]);
        if (c == 0xe1 && d == 0x9a && e == 0x80) return 3;  // U+1680
        if (c == 0xe2 && d == 0x80 && ((e >= 0x80 && e <= 0x8a) || e == 0xa8 || e == 0xa9 || e == 0xaf))
            return 3;                                        // U+2000..200A, 2028, 2029, 202F
        if (c == 0xe2 && d == 0x81 && e == 0x9f) return 3;  // U+205F
        if (c == 0xe3 && d == 0x80 && e == 0x80) return 3;  // U+3000
    }
    return 0;
}

// Number of blank characters before the first other one.
std::size_t indent_of(std::string_view t) {
    // Counts characters, not bytes or columns: a tab adds one, and so does U+3000 with its three
    // bytes. "\t\tkey" gives 2.
    std::size_t count = 0;
    for (std::size_t i = 0; i < t.size();) {
        const std::size_t n = blank_at(t, i);
        if (n == 0) break;
        i += n;
        ++count;
    }
    return count;
}

// Scans forward, because a blank can be several bytes long and is recognised by its lead byte.
// `end` moves just past each byte that is no blank: for "a b  " it goes to 1, then 3, and "a b" is
// returned. Text of blanks alone gives an empty view.
std::string_view rstrip(std::string_view t) {
    std::size_t end = 0;
    for (std::size_t i = 0; i < t.size();) {
        const std::size_t n = blank_at(t, i);
        if (n != 0) {
            i += n;
        } else {
            ++i;
            end = i;
        }
    }
    return t.substr(0, end);
}

// The result is a view into the caller's text, so it is valid no longer than that text.
std::string_view strip(std::string_view t) {
    std::size_t begin = 0;
    while (begin < t.size()) {
        const std::size_t n = blank_at(t, begin);
        if (n == 0) break;
        begin += n;
    }
    return rstrip(t.substr(begin));
}

// ASCII letters only, whatever the locale: bytes of longer UTF-8 characters pass through
// unchanged.
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string ascii_lower(std::string_view t) {
    std::string out(t);
    for (char& c : out) c = ascii_lower(c);
    return out;
}

// Keys match without regard to ASCII case; other letters must agree byte for byte.
bool same_key(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

// "[name]" as configparser sees it: from the first "[" to the last "]", at least one character
// between them; anything after the last "]" is ignored.
std::optional<std::string_view> section_header(std::string_view line) {
    if (line.empty() || line.front() != '[') return std::nullopt;
    const std::size_t close = line.rfind(']');
    // "[]" has its bracket at index 1 and is refused; "[a]b] x" has the last one at 4 and gives
    // the name "a]b".
    if (close == std::string_view::npos || close < 2) return std::nullopt;
    return line.substr(1, close - 1);
}

// A value as it may be shown to the user in a message: one line, not too long.
std::string shown(std::string_view value) {
    std::string out;
    for (char c : value.substr(0, 40)) out += (c == '\n' || c == '\t') ? ' ' : c;
    if (value.size() > 40) out += "...";
    return out;
}

std::string os_error(int err) { return std::generic_category().message(err); }

// ---- files -----------------------------------------------------------------------------------

struct FileBytes {
    // The difference matters to the callers: with `missing` the defaults apply and a new file may
    // be written, with `failed` there is something at the path that must be left alone.
    enum class Status { ok, missing, failed };
    Status status = Status::missing;
    std::string bytes;
    std::string error;  // why it could not be read
    // Permission bits, filled in only when the status is ok.
    mode_t mode = 0;
};

// Looks at the file's type before opening it, since opening a named pipe, for one, could block.
// `stat` follows links, so a link to a regular file is read like the file itself.
FileBytes read_file(const fs::path& path) {
    FileBytes f;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        const int err = errno;
        // ENOTDIR means that a part of the path is not a folder, so no file can be there either.
        if (err == ENOENT || err == ENOTDIR) return f;
        f.status = FileBytes::Status::failed;
        f.error = os_error(err);
        return f;
    }
    // Set ahead of the checks, so that each early return from here on reports a failure; the
    // status becomes ok once the whole file is read.
    f.status = FileBytes::Status::failed;
    if (S_ISDIR(st.st_mode)) {
        f.error = "it is a folder";
        return f;
    }
    if (!S_ISREG(st.st_mode)) {
        f.error = "it is not a regular file";
        return f;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        f.error = os_error(errno);
        return f;
    }
    std::array<char, 8192> buffer{};
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0) {
            // A signal interrupted the call before anything was read; nothing is lost by asking
            // again.
            if (errno == EINTR) continue;
            f.error = os_error(errno);
            ::close(fd);
            // A part of the file must not pass for its contents.
            f.bytes.clear();
            return f;
        }
        if (n == 0) break;
        f.bytes.append(buffer.data(), static_cast<std::size_t>(n));
    }
    ::close(fd);
    f.status = FileBytes::Status::ok;
    // Keeps the permission bits with set-user-ID, set-group-ID and sticky, and drops the file
    // type.
    f.mode = st.st_mode & 07777;
    return f;
}

// One write may take fewer bytes than asked, so the rest is offered again until none is left. On
// failure errno still holds the cause, which fill_new_file reads at once.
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

// A new or renamed name is an entry in the folder, and syncing the file alone need not bring that
// entry to disk. Best effort: failures are ignored, as the file itself is written by then. An
// empty folder stands for the current one.
void sync_folder(const fs::path& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Writes, syncs and closes a freshly created file; removes it again when that fails. Returns the
// errno of the failure, 0 on success.
int fill_new_file(int fd, const fs::path& name, std::string_view bytes, std::optional<mode_t> mode) {
    // Holds the first failure; later steps are skipped or do not overwrite it, so the message
    // names the real cause.
    int err = 0;
    if (!write_all(fd, bytes)) err = errno;
    // The mode given to open is reduced by the umask, so the wanted bits have to be set
    // separately.
    if (err == 0 && mode) ::fchmod(fd, *mode);  // keep the old file's permissions; best effort
    // Has to come before the caller's rename: otherwise a crash could leave the final name on a
    // file whose contents never reached the disk.
    if (err == 0 && ::fsync(fd) != 0) err = errno;
    // Runs after a failure too, so the descriptor does not leak; close can itself report a late
    // write error.
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err != 0) ::unlink(name.c_str());
    return err;
}

// Writes `bytes` to a new file beside `path` and renames it over `path`: readers see the old
// file or the new one, never a part of it.
std::string write_atomically(const fs::path& path, std::string_view bytes, std::optional<mode_t> mode) {
    // Shared by all threads of the process, so two saves at once get different names; the process
    // id keeps other processes apart.
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The temporary file lies in the same folder, as rename cannot cross file systems. In
        // process 4711 the first name for "dmx_config.ini" is "dmx_config.ini.tmp.4711.0".
        fs::path temp = path;
        temp += ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter++);
        // O_EXCL makes the open fail on a name that exists, so no other file is overwritten. 0666
        // less the umask is what a new settings file ends up with when no `mode` is given.
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return "The settings cannot be saved in " + path.parent_path().string() + ": " + os_error(errno) + ".";
        }
        if (const int err = fill_new_file(fd, temp, bytes, mode); err != 0)
            return "The settings cannot be saved in " + path.string() + ": " + os_error(err) + ".";
        if (::rename(temp.c_str(), path.c_str()) != 0) {
            // Saved first, because unlink may change errno.
            const int err = errno;
            ::unlink(temp.c_str());
            return "The settings file " + path.string() + " cannot be replaced: " + os_error(err) + ".";
        }
        sync_folder(path.parent_path());
        return {};
    }
    return "The settings cannot be saved in " + path.parent_path().string() + ": no free name for a temporary file.";
}

// Either `path` is set (the copy exists) or `error` is, never both.
struct Backup {
    fs::path path;
    std::string error;
};

// Copies `bytes` (the file at `path` as it is) to path.bak, path.bak.1, ...: the first name that
// is free, unless one of the names before it holds these very bytes already.
Backup keep_backup(const fs::path& path, std::string_view bytes, mode_t mode) {
    // The first broken file goes to ".bak". Loading the same bytes again finds them there and
    // returns that name, so starting repeatedly makes no more copies; a file broken in another way
    // goes to ".bak.1".
    for (int n = 0; n < 1000; ++n) {
        fs::path candidate = path;
        candidate += n == 0 ? std::string(".bak") : ".bak." + std::to_string(n);
        // Readable by the owner alone until fill_new_file has written the bytes and applied the
        // mode of the original.
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            const int err = errno;
            if (err != EEXIST) return {{}, candidate.string() + " cannot be made: " + os_error(err)};
            // The name is taken. A copy that differs, or something there that cannot be read, is
            // left alone and the next name is tried.
            const FileBytes earlier = read_file(candidate);
            if (earlier.status == FileBytes::Status::ok && earlier.bytes == bytes) return {candidate, {}};
            continue;
        }
        if (const int err = fill_new_file(fd, candidate, bytes, mode); err != 0)
            return {{}, candidate.string() + " cannot be written: " + os_error(err)};
        sync_folder(path.parent_path());
        return {candidate, {}};
    }
    return {{}, "there are too many backups beside " + path.string()};
}

// What a settings file holds, and what is wrong with it.
struct Examined {
    IniDocument doc;
    AppSettings settings;
    std::vector<std::string> problems;
    // False when the bytes are not UTF-8 text; `doc` is then empty and `settings` holds the
    // defaults.
    bool text = true;
};

// Used by both load_settings and store_settings, so they agree on which files have problems and
// need a backup.
Examined examine(std::string_view bytes) {
    Examined ex;
    if (auto problem = ini_text_problem(bytes)) {
        ex.text = false;
        ex.problems.push_back(*problem);
        return ex;
    }
    ex.doc = IniDocument::parse(bytes, &ex.problems);
    ex.settings = settings_from_ini(ex.doc, &ex.problems);
    return ex;
}

const char* const NO_HOME = "No home folder is known";

}  // namespace

// ---- IniDocument -----------------------------------------------------------------------------

IniDocument IniDocument::parse(std::string_view text, std::vector<std::string>* problems) {
    // Goes through the lines once and does not stop at a bad one: it is reported and skipped, and
    // the rest is still read. With a null `problems` the document comes out the same, without the
    // reports.
    IniDocument doc;
    auto problem = [&](std::size_t line_number, const std::string& what) {
        if (problems) problems->push_back("line " + std::to_string(line_number) + " " + what);
    };
    if (text.starts_with(UTF8_BOM)) text.remove_prefix(UTF8_BOM.size());

    constexpr std::size_t none = static_cast<std::size_t>(-1);
    std::size_t section = none;          // index into sections_ of the section being read
    std::size_t entry = none;            // index of the entry that takes continuation lines
    bool entry_dropped = false;          // continuation lines belong to an entry that was not kept
    std::size_t indent_level = 0;        // indent of the last section or entry line

    std::size_t pos = 0;
    std::size_t line_number = 0;
    while (pos < text.size()) {
        // A line ends at "\n", "\r" or "\r\n"; the pair counts as one, so line numbers agree with
        // those of an editor.
        const std::size_t end = text.find_first_of("\r\n", pos);
        const std::string_view raw = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        if (end == std::string_view::npos)
            pos = text.size();
        else
            pos = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
        ++line_number;

        // A comment is a whole line whose first character after the blanks is "#" or ";". The same
        // signs after a value belong to the value.
        const std::string_view line = strip(raw);
        const bool comment = line.starts_with('#') || line.starts_with(';');
        if (line.empty() || comment) {
            // An empty line may sit inside a value that continues below; trailing ones are
            // stripped at the end.
            if (!comment && section != none && entry != none) doc.sections_[section].entries[entry].value += '\n';
            continue;
        }

        const std::size_t indent = indent_of(raw);
        // A line indented deeper than the entry's first line continues its value: "a = 1" followed
        // by "  b = 2" gives `a` the value "1\nb = 2". Continuation lines do not change
        // `indent_level`, so they may differ in depth among themselves.
        if (section != none && (entry != none || entry_dropped) && indent > indent_level) {
            if (entry != none) {
                std::string& value = doc.sections_[section].entries[entry].value;
                value += '\n';
                value += line;
            }
            continue;
        }
        indent_level = indent;

        if (const auto name = section_header(line)) {
            std::size_t found = 0;
            while (found < doc.sections_.size() && doc.sections_[found].name != *name) ++found;
            if (found == doc.sections_.size()) {
                doc.sections_.push_back(Section{std::string(*name), {}});
            } else if (*name != DEFAULT_SECTION) {
                // The repeated section is merged: its keys go into the section met first. DEFAULT
                // may be repeated without a report.
                problem(line_number, "repeats the section [" + std::string(*name) + "]");
            }
            section = found;
            // Until the section has its first key, an indented line is read as an entry of its
            // own, not as a continuation.
            entry = none;
            entry_dropped = false;
            continue;
        }
        if (section == none) {
            problem(line_number, "is not inside a section");
            continue;
        }
        // The first of the two signs separates: "a:b=c" is the key "a" with the value "b=c".
        const std::size_t separator = line.find_first_of("=:");
        if (separator == std::string_view::npos) {
            problem(line_number, "is not of the form \"key = value\"");
            continue;
        }
        const std::string_view key = rstrip(line.substr(0, separator));
        const std::string_view value = strip(line.substr(separator + 1));
        if (key.empty()) {
            problem(line_number, "has no key before \"" + std::string(1, line[separator]) + "\"");
            // The entry above must not take the lines below this one; they are judged on their
            // own.
            entry = none;
            entry_dropped = false;
            continue;
        }
        Section& current = doc.sections_[section];
        bool duplicate = false;
        for (const Entry& e : current.entries) duplicate = duplicate || same_key(e.key, key);
        if (duplicate) {
            problem(line_number, "repeats the key \"" + ascii_lower(key) + "\" in [" + current.name +
                                     "]; the first one is used");
            entry = none;
            // Deeper lines below belong to the dropped value: they are skipped silently, neither
            // added to the first entry nor reported as malformed.
            entry_dropped = true;
            continue;
        }
        current.entries.push_back(Entry{std::string(key), std::string(value)});
        // Kept as an index, because adding entries may move the ones already stored.
        entry = current.entries.size() - 1;
        entry_dropped = false;
    }

    // Empty lines were added to the value before it was known whether more would follow. "k = 1"
    // and two empty lines gave "1\n\n", cut to "1" here; with an indented "2" after one empty line
    // the value stays "1\n\n2".
    for (Section& s : doc.sections_)
        for (Entry& e : s.entries) e.value.resize(rstrip(e.value).size());
    return doc;
}

// Writes a normal form: keys in lower case, " = " between key and value, an empty line after each
// section. Comments are gone, since parse does not store them. Equal documents give equal bytes,
// on which store_settings relies to skip a needless write.
std::string IniDocument::serialize() const {
    std::string out;
    auto write_section = [&out](const Section& s) {
        out += '[';
        out += s.name;
        out += "]\n";
        for (const Entry& e : s.entries) {
            out += ascii_lower(e.key);
            out += " = ";
            for (char c : e.value) {
                out += c;
                // Indents the value's further lines below their key, so that parse takes them as
                // continuations: "1\n2" is written as "k = 1", then a tab and "2".
                if (c == '\n') out += '\t';
            }
            out += '\n';
        }
        out += '\n';
    };
    // The defaults come first, and only when they hold something.
    for (const Section& s : sections_)
        if (s.name == DEFAULT_SECTION && !s.entries.empty()) write_section(s);
    for (const Section& s : sections_)
        if (s.name != DEFAULT_SECTION) write_section(s);
    return out;
}

bool IniDocument::has_section(std::string_view section) const {
    for (const Section& s : sections_)
        if (s.name == section) return true;
    return false;
}

void IniDocument::add_section(std::string_view section) {
    if (!has_section(section)) sections_.push_back(Section{std::string(section), {}});
}

// Looks in the section, then in DEFAULT. A section that does not exist gives nothing, even when
// DEFAULT holds the key.
std::optional<std::string> IniDocument::get(std::string_view section, std::string_view key) const {
    auto lookup = [&](std::string_view name) -> const Entry* {
        for (const Section& s : sections_) {
            if (s.name != name) continue;
            for (const Entry& e : s.entries)
                if (same_key(e.key, key)) return &e;
        }
        return nullptr;
    };
    if (!has_section(section)) return std::nullopt;
    if (const Entry* e = lookup(section)) return e->value;
    if (section != DEFAULT_SECTION)
        if (const Entry* e = lookup(DEFAULT_SECTION)) return e->value;
    return std::nullopt;
}

// An existing entry keeps its place and the spelling of its key; a new one goes to the end of the
// section. A DEFAULT entry of the same key is not touched, but the section's own value now hides
// it.
void IniDocument::set(std::string_view section, std::string_view key, std::string_view value) {
    // Makes sure that the loop below finds a section, so one of its returns is reached.
    add_section(section);
    for (Section& s : sections_) {
        if (s.name != section) continue;
        for (Entry& e : s.entries) {
            if (same_key(e.key, key)) {
                e.value = std::string(value);
                return;
            }
        }
        s.entries.push_back(Entry{std::string(key), std::string(value)});
        return;
    }
}

// ---- values ----------------------------------------------------------------------------------

std::optional<bool> parse_ini_bool(std::string_view text) {
    // Blanks around the word and its case are ignored. Any other text, the empty one included,
    // gives nothing and not false.
    const std::string word = ascii_lower(strip(text));
    if (word == "1" || word == "yes" || word == "true" || word == "on") return true;
    if (word == "0" || word == "no" || word == "false" || word == "off") return false;
    return std::nullopt;
}

std::optional<int> parse_ini_byte(std::string_view text) {
    // Python's int() grammar for decimal text: a sign, digits, single "_" between digits.
    std::string_view t = strip(text);
    // Examples: "+1_0" is 10, "007" is 7 and "-0" is 0, while "-1", "_1", "1__0", "1_" and "256"
    // give nothing.
    bool negative = false;
    if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
        negative = t.front() == '-';
        t.remove_prefix(1);
    }
    if (t.empty()) return std::nullopt;
    int value = 0;
    bool after_digit = false;
    for (char c : t) {
        if (c == '_') {
            if (!after_digit) return std::nullopt;
            after_digit = false;
            continue;
        }
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        // Tested after each digit, so `value` is at most 255 * 10 + 9 = 2559 before it is refused,
        // and a long run of digits cannot overflow.
        if (value > 255) return std::nullopt;
        after_digit = true;
    }
    // Refuses a "_" at the end.
    if (!after_digit) return std::nullopt;
    if (negative && value != 0) return std::nullopt;
    return value;
}

// Checks each character strictly as UTF-8 and stops at the first bad one. A byte order mark at the
// start passes, being a valid character.
std::optional<std::string> ini_text_problem(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c == 0) return "it holds a zero byte, so it is not a text file";
        if (c < 0x80) {
            ++i;
            continue;
        }
        // Stays 0 for bytes that cannot start a character: 0x80 to 0xbf continue one, 0xc0 and
        // 0xc1 would begin overlong forms, and 0xf5 and up lie beyond U+10FFFF.
        std::size_t length = 0;
        unsigned low = 0x80, high = 0xbf;  // allowed range of the second byte
        if (c >= 0xc2 && c <= 0xdf) {
            length = 2;
        } else if (c >= 0xe0 && c <= 0xef) {
            length = 3;
            if (c == 0xe0) low = 0xa0;   // no overlong forms
            if (c == 0xed) high = 0x9f;  // no surrogates
        } else if (c >= 0xf0 && c <= 0xf4) {
            length = 4;
            if (c == 0xf0) low = 0x90;
            if (c == 0xf4) high = 0x8f;  // nothing above U+10FFFF
        }
        // The length is tested before the loop, which therefore never reads past the end when the
        // last character is cut off.
        bool ok = length != 0 && i + length <= bytes.size();
        for (std::size_t k = 1; ok && k < length; ++k) {
            const auto b = static_cast<unsigned char>(bytes[i + k]);
            ok = k == 1 ? (b >= low && b <= high) : (b >= 0x80 && b <= 0xbf);
        }
        if (!ok) return "it holds bytes that are not UTF-8 text, so it is not a text file";
        i += length;
    }
    return std::nullopt;
}

// ---- the tool's settings ---------------------------------------------------------------------

namespace {

// Ties an INI key to its AppSettings field. Reading and writing both run over the same table, so a
// row added there is handled in both directions.
struct ByteKey {
    std::string_view key;
    int AppSettings::*field;
};
// The array size has to match the rows: a larger one would add rows with an empty key and a null
// member pointer.
constexpr std::array<ByteKey, 6> BYTE_KEYS{{
    {"static_r", &AppSettings::static_r},
    {"static_g", &AppSettings::static_g},
    {"static_b", &AppSettings::static_b},
    {"static_w", &AppSettings::static_w},
    {"static_tw_level", &AppSettings::static_tw_level},
    {"static_tw_balance", &AppSettings::static_tw_balance},
}};

struct BoolKey {
    std::string_view key;
    bool AppSettings::*field;
};
constexpr std::array<BoolKey, 4> BOOL_KEYS{{
    {"auto_scan", &AppSettings::auto_scan},
    {"auto_connect", &AppSettings::auto_connect},
    {"auto_set", &AppSettings::auto_set},
    {"list_all", &AppSettings::list_all},
}};

}  // namespace

// Starts from the defaults of AppSettings and replaces a field only when its text parses. A
// missing key is no problem; a bad value is reported and leaves the default standing.
AppSettings settings_from_ini(const IniDocument& doc, std::vector<std::string>* problems) {
    AppSettings s;
    auto problem = [&](std::string_view section, std::string_view key, const std::string& value,
                       const char* expected) {
        if (problems)
            problems->push_back(std::string("\"")
                                    .append(key)
                                    .append("\" in [")
                                    .append(section)
                                    .append("] is \"")
                                    .append(shown(value))
                                    .append("\", not ")
                                    .append(expected));
    };
    for (const ByteKey& k : BYTE_KEYS) {
        if (const auto text = doc.get(SECTION_COLORS, k.key)) {
            if (const auto v = parse_ini_byte(*text))
                s.*k.field = *v;
            else
                problem(SECTION_COLORS, k.key, *text, "a whole number from 0 to 255");
        }
    }
    for (const BoolKey& k : BOOL_KEYS) {
        if (const auto text = doc.get(SECTION_SETTINGS, k.key)) {
            if (const auto v = parse_ini_bool(*text))
                s.*k.field = *v;
            else
                problem(SECTION_SETTINGS, k.key, *text, "True or False");
        }
    }
    return s;
}

// Sets the known keys only, so everything else in `doc` is carried along to the file.
void settings_to_ini(IniDocument& doc, const AppSettings& settings) {
    doc.add_section(SECTION_COLORS);
    doc.add_section(SECTION_SETTINGS);
    for (const ByteKey& k : BYTE_KEYS) doc.set(SECTION_COLORS, k.key, std::to_string(settings.*k.field));
    for (const BoolKey& k : BOOL_KEYS) doc.set(SECTION_SETTINGS, k.key, settings.*k.field ? "True" : "False");
}

// HOME comes first; when it is unset or empty, the user database is asked. Without either the path
// is empty, which load_settings and store_settings report as having no home folder.
fs::path config_path() {
    std::string home;
    if (const char* env = std::getenv("HOME")) home = env;
    if (home.empty()) {
        long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
        // sysconf gives -1 when it knows no limit, hence the fixed size.
        std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
        struct passwd pw {};
        struct passwd* found = nullptr;
        // A user without an entry gives 0 with `found` null, so both are tested. `pw_dir` points
        // into `buffer` and is copied to `home` while that still exists.
        if (::getpwuid_r(::getuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
            home = found->pw_dir;
    }
    if (home.empty()) return {};
    return fs::path(home) / ".orven" / "dmx_config.ini";
}

// Does not change the settings file itself; the one thing it may write is a backup. A missing file
// gives the defaults without a notice, as at a first start.
LoadResult load_settings(const fs::path& path) {
    LoadResult result;
    try {
        if (path.empty()) {
            result.notice = std::string(NO_HOME) + ", so the settings cannot be read or saved. The default settings are used.";
            return result;
        }
        const FileBytes file = read_file(path);
        if (file.status == FileBytes::Status::missing) return result;
        result.file_existed = true;
        if (file.status == FileBytes::Status::failed) {
            result.notice = "The settings file " + path.string() + " cannot be read (" + file.error +
                            "). It is left as it is, and the default settings are used.";
            return result;
        }
        const Examined ex = examine(file.bytes);
        // Taken even when there are problems: the values that could be read are used, the rest are
        // defaults.
        result.settings = ex.settings;
        if (ex.problems.empty()) return result;

        std::string notice = "The settings file " + path.string() + " has problems:\n";
        for (const std::string& p : ex.problems) notice += "- " + p + "\n";
        // Made now, because a later save writes only what parse understood, and the malformed
        // lines would be lost.
        const Backup backup = keep_backup(path, file.bytes, file.mode);
        if (backup.error.empty()) {
            result.backup = backup.path;
            notice += "The file as it was is kept as " + backup.path.string() + ".\n";
        } else {
            notice += "A copy of it could not be made (" + backup.error +
                      "), so it is left as it is and the settings will not be saved.\n";
        }
        notice += ex.text ? "The default values are used for what could not be read."
                          : "The default settings are used.";
        result.notice = std::move(notice);
    } catch (const std::exception& e) {
        // The failure may come after the settings were filled in; going back to the defaults keeps
        // them in line with the notice.
        result.settings = AppSettings{};
        result.notice = "The settings file " + path.string() + " cannot be read (" + e.what() +
                        "). The default settings are used.";
    }
    return result;
}

// Returns an empty string on success, else a sentence for the user. The file is read afresh, not
// remembered from load_settings, so changes made to its other keys in the meantime are kept.
std::string store_settings(const fs::path& path_given, const AppSettings& settings) {
    try {
        if (path_given.empty()) return std::string(NO_HOME) + ", so the settings cannot be saved.";
        fs::path path = path_given;
        std::error_code ec;
        // A settings file that is a link stays a link: the file it points to is replaced.
        if (fs::is_symlink(path, ec)) {
            const fs::path target = fs::weakly_canonical(path, ec);
            if (!ec) path = target;
        }
        if (!path.parent_path().empty()) {
            // Also succeeds when the folder exists already, so the error code is tested and not
            // the return value.
            fs::create_directories(path.parent_path(), ec);
            if (ec)
                return "The folder " + path.parent_path().string() + " cannot be made: " + ec.message() +
                       ". The settings are not saved.";
        }

        const FileBytes old = read_file(path);
        IniDocument doc;
        // Stays empty when there is no old file; the umask then decides the permissions of the new
        // one.
        std::optional<mode_t> mode;
        if (old.status == FileBytes::Status::failed)
            return "The settings file " + path.string() + " cannot be read (" + old.error +
                   "), so it is left as it is and the settings are not saved.";
        if (old.status == FileBytes::Status::ok) {
            mode = old.mode;
            Examined ex = examine(old.bytes);
            if (!ex.problems.empty()) {
                // The file may have been changed since it was loaded, so the copy is seen to here
                // as well; if load_settings made one of the same bytes, that one is found and
                // used. Without a copy nothing is written, as the rewrite would drop the malformed
                // lines.
                const Backup backup = keep_backup(path, old.bytes, old.mode);
                if (!backup.error.empty())
                    return "The settings file " + path.string() + " has problems and a copy of it could not be made (" +
                           backup.error + "), so it is left as it is and the settings are not saved.";
            }
            // For a file that is not text this document is empty: the new file then holds just the
            // known settings, and the old bytes live on in the backup.
            doc = std::move(ex.doc);
        }
        settings_to_ini(doc, settings);
        const std::string bytes = doc.serialize();
        // The file holds these very bytes already (the rewrite at every start mostly finds it so):
        // it is left as it is, which spares the window's start two disk syncs. A folder that
        // would refuse the rewrite is still reported.
        const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
        // Replacing a file by rename needs write permission on its folder, not on the file, so the
        // folder is what gets tested.
        if (old.status == FileBytes::Status::ok && old.bytes == bytes && ::access(folder.c_str(), W_OK) == 0) return {};
        return write_atomically(path, bytes, mode);
    } catch (const std::exception& e) {
        return "The settings cannot be saved in " + path_given.string() + ": " + e.what() + ".";
    }
}
