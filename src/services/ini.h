#pragma once
// INI documents in the dialect of Python's configparser, which reads and writes the same files:
// parsing, serializing, finding and setting values, and reading its booleans and numbers.
//
// The dialect: "[SECTION]" lines, "key = value" entries, one empty line after every section.
// Reading accepts "=" or ":", ignores blanks around them, matches keys case-insensitively and
// sections case-sensitively, and skips whole-line "#" and ";" comments. Keys are written in lower
// case; lines are split at "\n", "\r\n" and "\r"; a line indented deeper than the entry above it
// continues that entry's value (written back as "\n\t"); values are stripped of blanks (those of
// Python's str.strip()); a "[DEFAULT]" section supplies keys missing from the other sections and
// is written first. A UTF-8 byte order mark at the start is skipped.
//
// A document is bytes: text that is not UTF-8 (a Latin-1 comment, a user's section) is carried as
// it is, and a zero byte is an ordinary character, as it is for configparser (which reads the file
// as UTF-8 text, where U+0000 is one more character). Checking the values that are read is the
// reader's business (parse_ini_bool, parse_ini_byte).
//
// Parsing and lookups find sections and keys through hash indexes: time linear in the text.
// Not thread-safe; one document belongs to one thread at a time.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orven {

// What is wrong with an INI text: the first few problems in full, and how many there were.
struct IniProblems {
    static constexpr std::size_t KEPT = 5;
    std::vector<std::string> first;  // the first KEPT problems, in the order found
    std::size_t count = 0;  // all of them

    void add(std::string text);
    bool empty() const { return count == 0; }
};

class IniDocument {
public:
    struct Entry {
        std::string key;  // as written in the file
        std::string value;
    };
    struct Section {
        std::string name;
        std::vector<Entry> entries;
    };

    // Parses text in time linear in its length. Problems (a line outside any section, a duplicate
    // key or section, a line that is neither) are collected in `problems`, each naming its line
    // and quoting the file's text short and printable; what could be read is kept (of a duplicate
    // key, the first one).
    static IniDocument parse(std::string_view text, IniProblems* problems = nullptr);

    // "[NAME]", "key = value" lines, an empty line after every section.
    std::string serialize() const;

    bool has_section(std::string_view section) const;
    void add_section(std::string_view section);  // no-op when present
    // Key match is case-insensitive (ASCII letters); section match is exact. A key missing from
    // `section` is looked up in "[DEFAULT]".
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
    std::unordered_map<std::string, std::size_t, NameHash, std::equal_to<>> section_index_;
    std::vector<KeyIndex> key_index_;  // per section: key -> index into its entries
};

// `text` without the blanks the dialect drops around keys and values: those of Python's
// str.strip() (ASCII blanks, the separators U+001C..U+001F, and the Unicode spaces, in UTF-8).
std::string_view strip_ini_blanks(std::string_view text);

// configparser's booleans: "1", "yes", "true", "on" / "0", "no", "false", "off", any letter case.
std::optional<bool> parse_ini_bool(std::string_view text);
// A whole decimal number 0..255 as configparser's getint reads it (Python's int(): a sign, digits,
// single underscores between digits; blanks around it allowed).
std::optional<int> parse_ini_byte(std::string_view text);

}  // namespace orven
