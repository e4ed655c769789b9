#include "services/settings.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <exception>
#include <system_error>

#include "services/settings_files.h"
#include "services/text.h"

namespace orven {

namespace fs = std::filesystem;

namespace {

using settings_files::FileBytes;
using settings_files::Made;
using settings_files::Mode;
using settings_files::is_link;

constexpr std::string_view DEFAULT_SECTION = "DEFAULT";
constexpr std::string_view SECTION_COLORS = "STATIC_COLORS";
constexpr std::string_view SECTION_SETTINGS = "SETTINGS";
constexpr std::string_view KEY_LAST_PORT = "last_port";
constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";

// How much of the file's own text a notice quotes: a notice lists at most IniProblems::KEPT
// problems, each one line of at most MAX_PROBLEM_CHARS characters, so that it fits any screen.
constexpr std::size_t MAX_PROBLEM_CHARS = 80;
constexpr std::size_t MAX_QUOTED_NAME_CHARS = 24;   // a key or section name inside a problem
constexpr std::size_t MAX_QUOTED_VALUE_CHARS = 20;  // a value inside a problem
constexpr std::size_t MAX_PATH_CHARS = 100;         // a path, its end kept
constexpr std::size_t MAX_ERROR_CHARS = 160;        // a library's error text

std::atomic<std::uint64_t> name_comparisons{0};

// ---- text helpers ----------------------------------------------------------------------------

// The blank characters Python's str.isspace() knows, in UTF-8: the byte length of the one that
// starts at t[i], or 0 when t[i] starts something else. Lead bytes are checked, so stepping over
// other text one byte at a time never finds a blank inside a longer character.
std::size_t blank_at(std::string_view t, std::size_t i) {
    const auto c = static_cast<unsigned char>(t[i]);
    if (c == ' ' || (c >= 0x09 && c <= 0x0d) || (c >= 0x1c && c <= 0x1f)) return 1;
    if (c == 0xc2 && i + 1 < t.size()) {
        const auto d = static_cast<unsigned char>(t[i + 1]);
        return (d == 0x85 || d == 0xa0) ? 2 : 0;
    }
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
    std::size_t count = 0;
    for (std::size_t i = 0; i < t.size();) {
        const std::size_t n = blank_at(t, i);
        if (n == 0) break;
        i += n;
        ++count;
    }
    return count;
}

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

std::string_view strip(std::string_view t) {
    std::size_t begin = 0;
    while (begin < t.size()) {
        const std::size_t n = blank_at(t, begin);
        if (n == 0) break;
        begin += n;
    }
    return rstrip(t.substr(begin));
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string ascii_lower(std::string_view t) {
    std::string out(t);
    for (char& c : out) c = ascii_lower(c);
    return out;
}

bool same_key(std::string_view a, std::string_view b) {
    name_comparisons.fetch_add(1, std::memory_order_relaxed);
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

// FNV-1a over the bytes, letters folded to lower case when `fold` is set.
std::size_t name_hash(std::string_view name, bool fold) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (char c : name) {
        h ^= static_cast<unsigned char>(fold ? ascii_lower(c) : c);
        h *= 0x100000001b3ULL;
    }
    return static_cast<std::size_t>(h);
}

// "[name]" as configparser sees it: from the first "[" to the last "]", at least one character
// between them; anything after the last "]" is ignored.
std::optional<std::string_view> section_header(std::string_view line) {
    if (line.empty() || line.front() != '[') return std::nullopt;
    const std::size_t close = line.rfind(']');
    if (close == std::string_view::npos || close < 2) return std::nullopt;
    return line.substr(1, close - 1);
}

// Pieces of the file and of the system quoted in a message: short, printable.
std::string quoted(std::string_view text, std::size_t max_chars) {
    std::string shown = printable_excerpt(text, max_chars);
    shown.insert(shown.begin(), '"');
    shown.push_back('"');
    return shown;
}
std::string shown_path(const fs::path& path) {
    return printable_excerpt(settings_files::path_text(path), MAX_PATH_CHARS, true);
}
std::string shown_error(std::string_view error) { return printable_excerpt(error, MAX_ERROR_CHARS); }

// ---- files -----------------------------------------------------------------------------------

FileBytes read_file(const fs::path& path) { return settings_files::read_file(path, MAX_SETTINGS_FILE_BYTES); }

// Writes `bytes` to a new file beside `path` and renames it over `path`: readers see the old
// file or the new one, never a part of it.
std::string write_atomically(const fs::path& path, std::string_view bytes, std::optional<Mode> mode) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path temp = path;
        temp += ".tmp." + settings_files::process_tag() + "." + std::to_string(counter++);
        const Made made = settings_files::make_file(temp, bytes, mode, false);
        if (made.status == Made::Status::exists) continue;
        if (made.status == Made::Status::cannot_create)
            return "The settings cannot be saved in " + shown_path(path.parent_path()) + ": " + made.error + ".";
        if (made.status == Made::Status::cannot_write)
            return "The settings cannot be saved in " + shown_path(path) + ": " + made.error + ".";
        if (const std::string error = settings_files::replace_file(temp, path); !error.empty()) {
            settings_files::remove_file(temp);
            return "The settings file " + shown_path(path) + " cannot be replaced: " + error + ".";
        }
        return {};
    }
    return "The settings cannot be saved in " + shown_path(path.parent_path()) +
           ": no free name for a temporary file.";
}

struct Backup {
    fs::path path;
    std::string error;
};

fs::path backup_name(const fs::path& path, int n) {
    fs::path candidate = path;
    candidate += n == 0 ? std::string(".bak") : ".bak." + std::to_string(n);
    return candidate;
}

constexpr int MAX_BACKUPS = 1000;

// Copies `bytes` (the file at `path` as it is) to path.bak, path.bak.1, ...: the first name that
// is free, unless one of the names before it holds these very bytes already.
Backup keep_backup(const fs::path& path, std::string_view bytes, Mode mode) {
    for (int n = 0; n < MAX_BACKUPS; ++n) {
        const fs::path candidate = backup_name(path, n);
        const Made made = settings_files::make_file(candidate, bytes, mode, true);
        switch (made.status) {
            case Made::Status::made:
                settings_files::sync_folder(path.parent_path());
                return {candidate, {}};
            case Made::Status::cannot_create:
                return {{}, shown_path(candidate) + " cannot be made: " + made.error};
            case Made::Status::cannot_write:
                return {{}, shown_path(candidate) + " cannot be written: " + made.error};
            case Made::Status::exists:
                break;
        }
        std::error_code ec;
        const std::uintmax_t size = fs::file_size(candidate, ec);
        if (ec || size != bytes.size()) continue;  // not the same bytes; no need to read it
        const FileBytes earlier = read_file(candidate);
        if (earlier.status == FileBytes::Status::ok && earlier.bytes == bytes) return {candidate, {}};
    }
    return {{}, "there are too many backups beside " + shown_path(path)};
}

// Renames the file at `path` to the first free backup name: for a file too large to read, which
// is kept without being copied.
Backup move_to_backup(const fs::path& path) {
    for (int n = 0; n < MAX_BACKUPS; ++n) {
        const fs::path candidate = backup_name(path, n);
        const Made moved = settings_files::rename_no_replace(path, candidate);
        if (moved.status == Made::Status::made) return {candidate, {}};
        if (moved.status != Made::Status::exists) return {{}, shown_path(candidate) + " cannot be made: " + moved.error};
    }
    return {{}, "there are too many backups beside " + shown_path(path)};
}

// What a settings file holds, and what is wrong with it.
struct Examined {
    IniDocument doc;
    AppSettings settings;
    IniProblems problems;
    bool parsed = true;  // false: too large, so not read at all
};

Examined examine(const FileBytes& file) {
    Examined ex;
    if (file.status == FileBytes::Status::too_large) {
        ex.parsed = false;
        ex.problems.add("the file is larger than " + std::to_string(MAX_SETTINGS_FILE_BYTES / 1024 / 1024) + " MiB (" +
                        std::to_string(file.size) + " bytes), so it is not read");
        return ex;
    }
    ex.doc = IniDocument::parse(file.bytes, &ex.problems);
    ex.settings = settings_from_ini(ex.doc, &ex.problems);
    return ex;
}

// The lines of a notice that list problems: at most IniProblems::KEPT, each a short line, then
// how many more there are.
std::string problem_lines(const IniProblems& problems) {
    std::string out;
    for (const std::string& p : problems.first) out += "- " + printable_excerpt(p, MAX_PROBLEM_CHARS) + "\n";
    if (problems.count > problems.first.size())
        out += "- and " + std::to_string(problems.count - problems.first.size()) + " more\n";
    return out;
}

const char* const NO_HOME = "No home folder is known";

// The file a settings path that is a link leads to, for messages.
std::string link_target(const fs::path& path) {
    std::error_code ec;
    const fs::path target = fs::weakly_canonical(path, ec);
    return ec ? std::string("another file") : shown_path(target);
}

}  // namespace

// ---- IniDocument -----------------------------------------------------------------------------

void IniProblems::add(std::string text) {
    if (first.size() < KEPT) first.push_back(std::move(text));
    ++count;
}

std::size_t IniDocument::NameHash::operator()(std::string_view name) const { return name_hash(name, false); }

bool IniDocument::NameEqual::operator()(std::string_view a, std::string_view b) const noexcept {
    name_comparisons.fetch_add(1, std::memory_order_relaxed);
    return a == b;
}

std::size_t IniDocument::KeyHash::operator()(std::string_view key) const { return name_hash(key, true); }

bool IniDocument::KeyEqual::operator()(std::string_view a, std::string_view b) const noexcept {
    return same_key(a, b);
}

std::uint64_t ini_name_comparisons() { return name_comparisons.load(std::memory_order_relaxed); }

std::size_t IniDocument::find_section(std::string_view section) const {
    const auto found = section_index_.find(section);
    return found == section_index_.end() ? sections_.size() : found->second;
}

const IniDocument::Entry* IniDocument::find_entry(std::size_t section, std::string_view key) const {
    const KeyIndex& keys = key_index_[section];
    const auto found = keys.find(key);
    return found == keys.end() ? nullptr : &sections_[section].entries[found->second];
}

std::size_t IniDocument::append_section(std::string_view section) {
    sections_.push_back(Section{std::string(section), {}});
    key_index_.emplace_back();
    section_index_.emplace(std::string(section), sections_.size() - 1);
    return sections_.size() - 1;
}

IniDocument IniDocument::parse(std::string_view text, IniProblems* problems) {
    IniDocument doc;
    auto problem = [&](std::size_t line_number, const std::string& what) {
        if (problems) problems->add("line " + std::to_string(line_number) + " " + what);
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
        const std::size_t end = text.find_first_of("\r\n", pos);
        const std::string_view raw = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        if (end == std::string_view::npos)
            pos = text.size();
        else
            pos = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
        ++line_number;

        const std::string_view line = strip(raw);
        const bool comment = line.starts_with('#') || line.starts_with(';');
        if (line.empty() || comment) {
            // An empty line may sit inside a value that continues below; trailing ones are
            // stripped at the end.
            if (!comment && section != none && entry != none) doc.sections_[section].entries[entry].value += '\n';
            continue;
        }

        const std::size_t indent = indent_of(raw);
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
            std::size_t found = doc.find_section(*name);
            if (found == doc.sections_.size()) {
                found = doc.append_section(*name);
            } else if (*name != DEFAULT_SECTION) {
                problem(line_number, "repeats the section [" + printable_excerpt(*name, MAX_QUOTED_NAME_CHARS) + "]");
            }
            section = found;
            entry = none;
            entry_dropped = false;
            continue;
        }
        if (section == none) {
            problem(line_number, "is not inside a section");
            continue;
        }
        const std::size_t separator = line.find_first_of("=:");
        if (separator == std::string_view::npos) {
            problem(line_number, "is not of the form \"key = value\"");
            continue;
        }
        const std::string_view key = rstrip(line.substr(0, separator));
        const std::string_view value = strip(line.substr(separator + 1));
        if (key.empty()) {
            problem(line_number, "has no key before \"" + std::string(1, line[separator]) + "\"");
            entry = none;
            entry_dropped = false;
            continue;
        }
        KeyIndex& keys = doc.key_index_[section];
        if (keys.find(key) != keys.end()) {
            problem(line_number, "repeats the key " + quoted(key, MAX_QUOTED_NAME_CHARS) + "; the first one is used");
            entry = none;
            entry_dropped = true;
            continue;
        }
        Section& current = doc.sections_[section];
        current.entries.push_back(Entry{std::string(key), std::string(value)});
        entry = current.entries.size() - 1;
        keys.emplace(std::string(key), entry);
        entry_dropped = false;
    }

    for (Section& s : doc.sections_)
        for (Entry& e : s.entries) e.value.resize(rstrip(e.value).size());
    return doc;
}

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

bool IniDocument::has_section(std::string_view section) const { return find_section(section) != sections_.size(); }

void IniDocument::add_section(std::string_view section) {
    if (!has_section(section)) append_section(section);
}

std::optional<std::string> IniDocument::get(std::string_view section, std::string_view key) const {
    const std::size_t index = find_section(section);
    if (index == sections_.size()) return std::nullopt;
    if (const Entry* e = find_entry(index, key)) return e->value;
    if (section != DEFAULT_SECTION) {
        const std::size_t defaults = find_section(DEFAULT_SECTION);
        if (defaults != sections_.size())
            if (const Entry* e = find_entry(defaults, key)) return e->value;
    }
    return std::nullopt;
}

void IniDocument::set(std::string_view section, std::string_view key, std::string_view value) {
    std::size_t index = find_section(section);
    if (index == sections_.size()) index = append_section(section);
    KeyIndex& keys = key_index_[index];
    std::vector<Entry>& entries = sections_[index].entries;
    if (const auto found = keys.find(key); found != keys.end()) {
        entries[found->second].value = std::string(value);
        return;
    }
    entries.push_back(Entry{std::string(key), std::string(value)});
    keys.emplace(std::string(key), entries.size() - 1);
}

// ---- values ----------------------------------------------------------------------------------

std::optional<bool> parse_ini_bool(std::string_view text) {
    const std::string word = ascii_lower(strip(text));
    if (word == "1" || word == "yes" || word == "true" || word == "on") return true;
    if (word == "0" || word == "no" || word == "false" || word == "off") return false;
    return std::nullopt;
}

std::optional<int> parse_ini_byte(std::string_view text) {
    // Python's int() grammar for decimal text: a sign, digits, single "_" between digits.
    std::string_view t = strip(text);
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
        if (value > 255) return std::nullopt;
        after_digit = true;
    }
    if (!after_digit) return std::nullopt;
    if (negative && value != 0) return std::nullopt;
    return value;
}

bool is_storable_port_name(std::string_view text) {
    return is_valid_utf8(text) && !has_control_character(text) && strip(text).size() == text.size();
}

// ---- the tool's settings ---------------------------------------------------------------------

namespace {

struct ByteKey {
    std::string_view key;
    int AppSettings::*field;
};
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

AppSettings settings_from_ini(const IniDocument& doc, IniProblems* problems) {
    AppSettings s;
    // The keys are the tool's own and each is in one section only, so the key names the place.
    auto problem = [&](std::string_view key, const std::string& value, const char* expected) {
        if (problems)
            problems->add(std::string(key) + " = " + quoted(value, MAX_QUOTED_VALUE_CHARS) + " is not " + expected);
    };
    for (const ByteKey& k : BYTE_KEYS) {
        if (const auto text = doc.get(SECTION_COLORS, k.key)) {
            if (const auto v = parse_ini_byte(*text))
                s.*k.field = *v;
            else
                problem(k.key, *text, "a whole number from 0 to 255");
        }
    }
    for (const BoolKey& k : BOOL_KEYS) {
        if (const auto text = doc.get(SECTION_SETTINGS, k.key)) {
            if (const auto v = parse_ini_bool(*text))
                s.*k.field = *v;
            else
                problem(k.key, *text, "True or False");
        }
    }
    if (const auto text = doc.get(SECTION_SETTINGS, KEY_LAST_PORT)) {
        if (is_storable_port_name(*text))
            s.last_port = *text;
        else
            problem(KEY_LAST_PORT, *text, "a port name");
    }
    return s;
}

void settings_to_ini(IniDocument& doc, const AppSettings& settings) {
    doc.add_section(SECTION_COLORS);
    doc.add_section(SECTION_SETTINGS);
    for (const ByteKey& k : BYTE_KEYS) doc.set(SECTION_COLORS, k.key, std::to_string(settings.*k.field));
    for (const BoolKey& k : BOOL_KEYS) doc.set(SECTION_SETTINGS, k.key, settings.*k.field ? "True" : "False");
    doc.set(SECTION_SETTINGS, KEY_LAST_PORT, is_storable_port_name(settings.last_port) ? settings.last_port : "");
}

fs::path config_path() {
    const fs::path home = settings_files::home_folder();
    if (home.empty()) return {};
    return home / ".orven" / "dmx_config.ini";
}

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
            result.notice = "The settings file " + shown_path(path) + " cannot be read (" + file.error +
                            ").\nIt is left as it is, and the default settings are used.";
            return result;
        }
        const Examined ex = examine(file);
        result.settings = ex.settings;
        if (ex.problems.empty()) return result;

        std::string notice = "The settings file " + shown_path(path) + " has problems:\n" + problem_lines(ex.problems);
        if (is_link(path)) {
            // Most likely a link made by mistake, to a file of something else: never the tool's
            // to copy or to replace.
            notice += "It is a link to " + link_target(path) +
                      ", which does not look like a settings file.\n"
                      "That file is left as it is and nothing is written through the link, so the settings will "
                      "not be saved.\nRemove the link to let the tool keep its settings.\n";
        } else {
            const Backup backup = ex.parsed ? keep_backup(path, file.bytes, file.mode) : move_to_backup(path);
            if (backup.error.empty()) {
                result.backup = backup.path;
                notice += "The file as it was is kept as " + shown_path(backup.path) + ".\n";
            } else {
                notice += "A backup of it could not be made: " + backup.error +
                          ".\nSo it is left as it is, and the settings will not be saved.\n";
            }
        }
        notice += ex.parsed ? "The default values are used for what could not be read." : "The default settings are used.";
        result.notice = std::move(notice);
    } catch (const std::exception& e) {
        result.settings = AppSettings{};
        result.notice = "The settings file " + shown_path(path) + " cannot be read (" + shown_error(e.what()) +
                        ").\nThe default settings are used.";
    }
    return result;
}

std::string store_settings(const fs::path& path_given, const AppSettings& settings) {
    try {
        if (path_given.empty()) return std::string(NO_HOME) + ", so the settings cannot be saved.";
        fs::path path = path_given;
        std::error_code ec;
        // A settings file that is a link stays a link: the file it points to is replaced.
        const bool linked = is_link(path);
        if (linked) {
            const fs::path target = fs::weakly_canonical(path, ec);
            if (!ec) path = target;
        }
        if (!path.parent_path().empty()) {
            fs::create_directories(path.parent_path(), ec);
            if (ec)
                return "The folder " + shown_path(path.parent_path()) + " cannot be made: " + ec.message() +
                       ". The settings are not saved.";
        }

        const FileBytes old = read_file(path);
        IniDocument doc;
        std::optional<Mode> mode;
        if (old.status == FileBytes::Status::failed)
            return "The settings file " + shown_path(path) + " cannot be read (" + old.error +
                   "), so it is left as it is and the settings are not saved.";
        if (old.status != FileBytes::Status::missing) {
            mode = old.mode;
            Examined ex = examine(old);
            if (!ex.problems.empty()) {
                if (linked)
                    return "The settings file " + shown_path(path_given) + " is a link to " + shown_path(path) +
                           ", which does not look like a settings file, so that file is left as it is and the "
                           "settings are not saved.";
                const Backup backup = ex.parsed ? keep_backup(path, old.bytes, old.mode) : move_to_backup(path);
                if (!backup.error.empty())
                    return "The settings file " + shown_path(path) + " has problems and a backup of it could not be made (" +
                           backup.error + "), so it is left as it is and the settings are not saved.";
            }
            doc = std::move(ex.doc);
        }
        settings_to_ini(doc, settings);
        const std::string bytes = doc.serialize();
        // The file holds these very bytes already (the rewrite at every start mostly finds it so):
        // it is left as it is, which spares the window's start two disk syncs. A folder that
        // would refuse the rewrite is still reported.
        const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
        if (old.status == FileBytes::Status::ok && old.bytes == bytes && settings_files::folder_writable(folder)) return {};
        return write_atomically(path, bytes, mode);
    } catch (const std::exception& e) {
        return "The settings cannot be saved in " + shown_path(path_given) + ": " + shown_error(e.what()) + ".";
    }
}

}  // namespace orven
