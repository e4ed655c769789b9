#pragma once
// The settings file: four switches and the remembered static colours, in a small INI file in
// the user's home directory (~/.orven/dmx_config.ini).
//
// The INI dialect: "[SECTION]" lines, "key = value" entries, one empty line after every section.
// Reading accepts "=" or ":", ignores blanks around them, matches keys case-insensitively and
// sections case-sensitively, and skips whole-line "#" and ";" comments. A rewrite keeps every
// section and key already in the file, in their order, and appends what is missing.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// $HOME/.orven/dmx_config.ini
std::filesystem::path config_path();

struct LoadResult {
    AppSettings settings;       // what could be read; defaults for the rest
    bool file_existed = false;
    // Something the user should hear about once (unreadable file kept as a backup, values
    // that were not valid, a folder that cannot be written). Empty when all is well.
    std::string notice;
};

// Reads the file at `path` (read_config's parse and take steps). Never throws. An unreadable or
// damaged file is kept: it is copied to a backup beside it before anything overwrites it.
LoadResult load_settings(const std::filesystem::path& path);

// Stores `settings` at `path`, keeping every other section and key the file holds (write_config /
// create_config). Creates the folder when missing. Writes a temporary file in the same folder
// and renames it over the old one, so the file is never left empty or half written.
// Returns an empty string on success, else what went wrong.
std::string store_settings(const std::filesystem::path& path, const AppSettings& settings);
