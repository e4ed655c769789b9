#pragma once
// The settings file: four switches and the remembered static colours, in a small INI file in
// the user's home directory (~/.orven/dmx_config.ini).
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

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orven {

// ---- INI document ----------------------------------------------------------------------------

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

    // Parses text. Problems (a line outside any section, a duplicate key or section, a line that
    // is neither) are collected in `problems`; what could be read is kept.
    static IniDocument parse(std::string_view text, std::vector<std::string>* problems = nullptr);

    // "[NAME]", "key = value" lines, an empty line after every section.
    std::string serialize() const;

    bool has_section(std::string_view section) const;
    void add_section(std::string_view section);  // no-op when present
    // Key match is case-insensitive; section match is exact.
    std::optional<std::string> get(std::string_view section, std::string_view key) const;
    // Replaces the value in place, or appends the key (adding the section when missing).
    void set(std::string_view section, std::string_view key, std::string_view value);

    const std::vector<Section>& sections() const { return sections_; }

private:
    std::vector<Section> sections_;
};

// "1", "yes", "true", "on" / "0", "no", "false", "off", any letter case.
std::optional<bool> parse_ini_bool(std::string_view text);
// A whole decimal number 0..255 (surrounding blanks allowed).
std::optional<int> parse_ini_byte(std::string_view text);

// Why `bytes` cannot be a settings file (a zero byte, bytes that are not UTF-8), or nothing
// when it is text.
std::optional<std::string> ini_text_problem(std::string_view bytes);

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

    bool operator==(const AppSettings&) const = default;
};

// The ten values from a parsed file: defaults for missing keys and sections; a value that is
// not valid leaves the default and adds a problem.
AppSettings settings_from_ini(const IniDocument& doc, std::vector<std::string>* problems = nullptr);
// Puts the ten values into `doc`, adding the sections STATIC_COLORS and SETTINGS where missing.
void settings_to_ini(IniDocument& doc, const AppSettings& settings);

// $HOME/.orven/dmx_config.ini; without HOME, the home directory from the user database. Empty
// when no home directory is known (load_settings and store_settings then report it).
std::filesystem::path config_path();

struct LoadResult {
    AppSettings settings;       // what could be read; defaults for the rest
    bool file_existed = false;
    // Something the user should hear about once (unreadable file kept as a backup, values
    // that were not valid, a folder that cannot be written). Empty when all is well.
    std::string notice;
    // Where the damaged file was copied to, if it was.
    std::filesystem::path backup;
};

// Reads the file at `path` (read_config's parse and take steps). Never throws. An unreadable or
// damaged file is kept: it is copied to a backup beside it (path + ".bak", else ".bak.1", ...;
// an earlier backup is never overwritten) before anything overwrites it.
LoadResult load_settings(const std::filesystem::path& path);

// Stores `settings` at `path`, keeping every other section and key the file holds (write_config /
// create_config). Creates the folder when missing. Writes a temporary file in the same folder
// and renames it over the old one, so the file is never left empty or half written. A damaged
// file is backed up first (as load_settings does; an identical backup is reused); a file that
// cannot be read or backed up is left alone and not overwritten.
// Returns an empty string on success, else what went wrong. Never throws.
std::string store_settings(const std::filesystem::path& path, const AppSettings& settings);

}  // namespace orven
