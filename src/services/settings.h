#pragma once
// The settings file: four switches, the remembered static colours and the port of the cable
// connected last, in a small INI file in the user's home directory (~/.orven/dmx_config.ini).
//
// The INI dialect: "[SECTION]" lines, "key = value" entries, one empty line after every section.
// Reading accepts "=" or ":", ignores blanks around them, matches keys case-insensitively and
// sections case-sensitively, and skips whole-line "#" and ";" comments. A rewrite keeps every
// section and key already in the file, in their order, and appends what is missing.
//
// The same files are read and written by Python's configparser, so the finer points follow it:
// keys are written in lower case; lines are split at "\n", "\r\n" and "\r"; a line indented
// deeper than the entry above it continues that entry's value (written back as "\n\t"); values
// are stripped of blanks; a "[DEFAULT]" section supplies keys missing from the other sections and
// is written first. A UTF-8 byte order mark at the start is skipped.
//
// The file is handled as bytes. Comments are dropped anyway, and sections and keys the tool does
// not read belong to the user: whatever bytes they hold (Latin-1 text, a zero byte) are written
// back as they were read (keys in lower case, as every key). Only a value the tool reads has to
// be valid. A zero byte is an ordinary
// character, as it is for configparser (which reads the file as UTF-8 text, where U+0000 is one
// more character): no value the tool reads can hold one, anywhere else it is carried along.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace orven {

// A settings file larger than this is not read at all: the tool's own file is a few hundred
// bytes, and parsing stays fast far beyond this size. Such a file is treated as damaged.
constexpr std::size_t MAX_SETTINGS_FILE_BYTES = 1024 * 1024;

// What is wrong with a settings file: the first few problems in full, and how many there were.
struct IniProblems {
    static constexpr std::size_t KEPT = 5;
    std::vector<std::string> first;  // the first KEPT problems, in the order found
    std::size_t count = 0;           // all of them

    void add(std::string text);
    bool empty() const { return count == 0; }
};

// ---- INI document ----------------------------------------------------------------------------

// Works on bytes: text that is not UTF-8 (a Latin-1 comment, a user's section) is carried as it
// is; only the values the tool reads are checked (settings_from_ini).
class IniDocument {
public:
    struct Entry {
        std::string key;    // as written in the file
        std::string value;
    };
    struct Section {
        std::string name;
        std::vector<Entry> entries;
    };

    // Parses text in time linear in its length. Problems (a line outside any section, a duplicate
    // key or section, a line that is neither) are collected in `problems`; what could be read is
    // kept.
    static IniDocument parse(std::string_view text, IniProblems* problems = nullptr);

    // "[NAME]", "key = value" lines, an empty line after every section.
    std::string serialize() const;

    bool has_section(std::string_view section) const;
    void add_section(std::string_view section);  // no-op when present
    // Key match is case-insensitive (ASCII letters); section match is exact.
    std::optional<std::string> get(std::string_view section, std::string_view key) const;
    // Replaces the value in place, or appends the key (adding the section when missing).
    void set(std::string_view section, std::string_view key, std::string_view value);

    const std::vector<Section>& sections() const { return sections_; }

private:
    // The hashes are not noexcept on purpose: libstdc++ then keeps each name's hash beside it, so
    // growing an index and walking a bucket never hash a name again.
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const;
    };
    struct NameEqual {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const noexcept;
    };
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const;
    };
    struct KeyEqual {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const noexcept;
    };
    using KeyIndex = std::unordered_map<std::string, std::size_t, KeyHash, KeyEqual>;

    std::size_t find_section(std::string_view section) const;  // index, or sections_.size()
    const Entry* find_entry(std::size_t section, std::string_view key) const;
    std::size_t append_section(std::string_view section);

    std::vector<Section> sections_;
    std::unordered_map<std::string, std::size_t, NameHash, NameEqual> section_index_;
    std::vector<KeyIndex> key_index_;  // per section: key -> index into its entries
};

// How many times two section or key names have been compared for equality in this process.
// Parsing and lookups find names through hash indexes, so this grows about as fast as the number
// of lines parsed; the tests use it to hold parsing to linear time.
std::uint64_t ini_name_comparisons();

// "1", "yes", "true", "on" / "0", "no", "false", "off", any letter case.
std::optional<bool> parse_ini_bool(std::string_view text);
// A whole decimal number 0..255 (surrounding blanks allowed).
std::optional<int> parse_ini_byte(std::string_view text);
// Whether `text` can be kept as the remembered port: UTF-8, one line, no control characters, no
// blanks around it (the file could not give it back otherwise). Empty is allowed (none).
bool is_storable_port_name(std::string_view text);

// ---- The tool's settings ---------------------------------------------------------------------

struct AppSettings {
    int static_r = 0;
    int static_g = 0;
    int static_b = 0;
    int static_w = 0;
    int static_tw_level = 0;
    int static_tw_balance = 0;
    bool auto_scan = false;
    bool auto_connect = false;
    bool auto_set = false;
    bool list_all = false;
    // The port of the cable connected last ([SETTINGS] last_port); empty when none. A name that
    // is not is_storable_port_name is stored as empty.
    std::string last_port;

    bool operator==(const AppSettings&) const = default;
};

// The values from a parsed file: defaults for missing keys and sections; a value that is not
// valid leaves the default and adds a problem.
AppSettings settings_from_ini(const IniDocument& doc, IniProblems* problems = nullptr);
// Puts the values into `doc`, adding the sections STATIC_COLORS and SETTINGS where missing.
void settings_to_ini(IniDocument& doc, const AppSettings& settings);

// $HOME/.orven/dmx_config.ini; without HOME, the home directory from the user database. Empty
// when no home directory is known (load_settings and store_settings then report it).
std::filesystem::path config_path();

struct LoadResult {
    AppSettings settings;       // what could be read; defaults for the rest
    bool file_existed = false;
    // Something the user should hear about once (unreadable file kept as a backup, values
    // that were not valid, a folder that cannot be written). Empty when all is well. Short
    // enough for any message box: a handful of problems, each cut to one short line, then
    // "and N more".
    std::string notice;
    // Where the damaged file was kept, if it was.
    std::filesystem::path backup;
};

// Reads the file at `path` (read_config's parse and take steps). Never throws. An unreadable or
// damaged file is kept: it is copied to a backup beside it (path + ".bak", else ".bak.1", ...;
// an earlier backup is never overwritten) before anything overwrites it. A file larger than
// MAX_SETTINGS_FILE_BYTES is not read: it is moved to the backup name instead (nothing is
// copied), and the defaults are used. A settings path that is a symbolic link to a damaged file
// (say, to a shell start-up file) is different: that file is not the tool's, so it is neither
// copied nor ever written, and the notice says the settings will not be saved.
LoadResult load_settings(const std::filesystem::path& path);

// Stores `settings` at `path`, keeping every other section and key the file holds (write_config /
// create_config). Creates the folder when missing. Writes a temporary file in the same folder
// and renames it over the old one, so the file is never left empty or half written; through a
// symbolic link, the file it points to is replaced that way. A damaged file is backed up first
// (as load_settings does; an identical backup is reused); a file that cannot be read or backed
// up, or a link to a damaged file, is left alone and not overwritten.
// Returns an empty string on success, else what went wrong. Never throws.
std::string store_settings(const std::filesystem::path& path, const AppSettings& settings);

}  // namespace orven
