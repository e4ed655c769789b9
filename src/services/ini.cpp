#include "services/ini.h"

#include <cstdint>

#include "base/numbers.h"
#include "base/text.h"
#include "base/words.h"

namespace orven {

namespace {

constexpr std::string_view DEFAULT_SECTION = "DEFAULT";
constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";

// How much of the file's own text a problem quotes.
constexpr std::size_t MAX_QUOTED_NAME_CHARS = 24;

// The blank characters Python's str.isspace() knows, in UTF-8: the byte length of the one that
// starts at t[i], or 0 when t[i] starts something else. Lead bytes are checked, so stepping over
// other text one byte at a time never finds a blank inside a longer character.
std::size_t blank_at(std::string_view t, std::size_t i) {
    // Plain char may be signed, in which case a byte such as 0xC2 would be negative and match none
    // of the constants below.
    const auto c = static_cast<unsigned char>(t[i]);
    if (c == ' ' || (c >= 0x09 && c <= 0x0d) || (c >= 0x1c && c <= 0x1f)) return 1;
    if (c == 0xc2 && i + 1 < t.size()) {
        const auto d = static_cast<unsigned char>(t[i + 1]);
        // 0xC2 leads only two-byte characters, so the three-byte tests need not run. The two
        // blanks are U+0085 and U+00A0.
        return (d == 0x85 || d == 0xa0) ? 2 : 0;
    }
    if (i + 2 < t.size()) {
        const auto d = static_cast<unsigned char>(t[i + 1]);
        const auto e = static_cast<unsigned char>(t[i + 2]);
        if (c == 0xe1 && d == 0x9a && e == 0x80) return 3;  // U+1680
        if (c == 0xe2 && d == 0x80 && ((e >= 0x80 && e <= 0x8a) || e == 0xa8 || e == 0xa9 || e == 0xaf))
            return 3;  // U+2000..200A, 2028, 2029, 202F
        if (c == 0xe2 && d == 0x81 && e == 0x9f) return 3;  // U+205F
        if (c == 0xe3 && d == 0x80 && e == 0x80) return 3;  // U+3000
    }
    return 0;
}

// Number of blank characters before the first other one.
std::size_t indent_of(std::string_view t) {
    // Counts characters, not bytes: a tab, a space and the three-byte U+3000 each add one.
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
    // Scans forwards because blank_at recognises a character from its lead byte. `end` stays just
    // behind the last byte that is not part of a blank: "a b  " leaves it at 3, and text of blanks
    // only leaves it at 0.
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

// FNV-1a over the bytes, ASCII letters folded to lower case when `fold` is set (so that names
// equals_ignoring_case share a hash).
std::size_t name_hash(std::string_view name, bool fold) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (const char c : name) {
        const bool upper = c >= 'A' && c <= 'Z';
        // The cast keeps a byte from 0x80 up from being sign-extended into the high bits of the
        // hash. Folding 'K' gives 75 - 65 + 97 = 107, which is 'k'.
        h ^= static_cast<unsigned char>(fold && upper ? c - 'A' + 'a' : c);
        h *= 0x100000001b3ULL;
    }
    return static_cast<std::size_t>(h);
}

// "[name]" as configparser sees it: from the first "[" to the last "]", at least one character
// between them; anything after the last "]" is ignored.
std::optional<std::string_view> section_header(std::string_view line) {
    if (line.empty() || line.front() != '[') return std::nullopt;
    // Searching from the right lets a name contain brackets: "[a]b] x" gives "a]b". For "[]" the
    // bracket is at 1, below 2, so the line is no header and is handled as an ordinary one.
    const std::size_t close = line.rfind(']');
    if (close == std::string_view::npos || close < 2) return std::nullopt;
    return line.substr(1, close - 1);
}

}  // namespace

void IniProblems::add(std::string text) {
    if (first.size() < KEPT) first.push_back(std::move(text));
    ++count;
}

// The result is a view into `text` and lives no longer than the bytes behind it. Text of blanks
// only gives an empty view.
std::string_view strip_ini_blanks(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t n = blank_at(text, begin);
        if (n == 0) break;
        begin += n;
    }
    return rstrip(text.substr(begin));
}

// ---- IniDocument -----------------------------------------------------------------------------

std::size_t IniDocument::NameHash::operator()(std::string_view name) const { return name_hash(name, false); }

// Must fold exactly the letters KeyEqual ignores: an unordered_map finds a key only if equal keys
// have equal hashes.
std::size_t IniDocument::KeyHash::operator()(std::string_view key) const { return name_hash(key, true); }

bool IniDocument::KeyEqual::operator()(std::string_view a, std::string_view b) const noexcept {
    return equals_ignoring_case(a, b);
}

std::size_t IniDocument::find_section(std::string_view section) const {
    const auto found = section_index_.find(section);
    return found == section_index_.end() ? sections_.size() : found->second;
}

// `section` must be a valid index; it is not checked. The pointer returned holds until that
// section gains an entry or the list of sections grows.
const IniDocument::Entry* IniDocument::find_entry(std::size_t section, std::string_view key) const {
    const KeyIndex& keys = key_index_[section];
    const auto found = keys.find(key);
    return found == keys.end() ? nullptr : &sections_[section].entries[found->second];
}

// Callers first make sure the name is absent. For a name already indexed, emplace would keep the
// old position and the new section could not be found.
std::size_t IniDocument::append_section(std::string_view section) {
    sections_.push_back(Section{std::string(section), {}});
    key_index_.emplace_back();
    section_index_.emplace(std::string(section), sections_.size() - 1);
    return sections_.size() - 1;
}

IniDocument IniDocument::parse(std::string_view text, IniProblems* problems) {
    IniDocument doc;
    // `form` takes the line's number first.
    auto problem = [&](std::size_t line_number, std::string_view form, std::string_view part = {}) {
        if (problems) problems->add(fill(tr(form), {std::to_string(line_number), part}));
    };
    if (text.starts_with(UTF8_BOM)) text.remove_prefix(UTF8_BOM.size());

    constexpr std::size_t none = static_cast<std::size_t>(-1);
    std::size_t section = none;  // index into sections_ of the section being read
    std::size_t entry = none;  // index of the entry that takes continuation lines
    bool entry_dropped = false;  // continuation lines belong to an entry that was not kept
    std::size_t indent_level = 0;  // indent of the last section or entry line

    std::size_t pos = 0;
    std::size_t line_number = 0;
    while (pos < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", pos);
        const std::string_view raw =
            text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        if (end == std::string_view::npos)
            pos = text.size();
        else
            pos = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
        ++line_number;

        const std::string_view line = strip_ini_blanks(raw);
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
                problem(line_number, WORDS("line {} repeats the section [{}]"), printable(*name, MAX_QUOTED_NAME_CHARS));
            }
            section = found;
            entry = none;
            entry_dropped = false;
            continue;
        }
        if (section == none) {
            problem(line_number, WORDS("line {} is not inside a section"));
            continue;
        }
        const std::size_t separator = line.find_first_of("=:");
        if (separator == std::string_view::npos) {
            problem(line_number, WORDS("line {} is not of the form \"key = value\""));
            continue;
        }
        const std::string_view key = rstrip(line.substr(0, separator));
        const std::string_view value = strip_ini_blanks(line.substr(separator + 1));
        if (key.empty()) {
            problem(line_number, WORDS("line {} has no key before \"{}\""), std::string_view(&line[separator], 1));
            entry = none;
            entry_dropped = false;
            continue;
        }
        KeyIndex& keys = doc.key_index_[section];
        if (keys.find(key) != keys.end()) {
            problem(line_number, WORDS("line {} repeats the key {}; the first one is used"), quote(key, MAX_QUOTED_NAME_CHARS));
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
            out += lower_ascii(e.key);
            out += " = ";
            // The tab indents each further line of a value, so that parse takes it as a
            // continuation: "a\nb" is written as "a", a line end, a tab and "b".
            for (const char c : e.value) {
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
    // These are written even when empty, so a bare header survives.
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
    // An entry in the section itself wins even when its value is empty.
    if (const Entry* e = find_entry(index, key)) return e->value;
    if (section != DEFAULT_SECTION) {
        const std::size_t defaults = find_section(DEFAULT_SECTION);
        if (defaults != sections_.size())
            if (const Entry* e = find_entry(defaults, key)) return e->value;
    }
    return std::nullopt;
}

void IniDocument::set(std::string_view section, std::string_view key, std::string_view value) {
    // The section is appended before the references below are taken, because growing the vectors
    // could leave them dangling.
    std::size_t index = find_section(section);
    if (index == sections_.size()) index = append_section(section);
    KeyIndex& keys = key_index_[index];
    std::vector<Entry>& entries = sections_[index].entries;
    // Only this section is searched, so setting a key known from the defaults adds an override
    // here. An existing key keeps its spelling.
    if (const auto found = keys.find(key); found != keys.end()) {
        entries[found->second].value = std::string(value);
        return;
    }
    entries.push_back(Entry{std::string(key), std::string(value)});
    keys.emplace(std::string(key), entries.size() - 1);
}

// ---- values ----------------------------------------------------------------------------------

std::optional<bool> parse_ini_bool(std::string_view text) {
    const std::string word = lower_ascii(strip_ini_blanks(text));
    if (word == "1" || word == "yes" || word == "true" || word == "on") return true;
    if (word == "0" || word == "no" || word == "false" || word == "off") return false;
    // Other words, and empty text, give no value, so the caller can tell them from false.
    return std::nullopt;
}

std::optional<int> parse_ini_byte(std::string_view text) {
    // The dialect's blanks first: Python's int() strips the same ones.
    return parse_whole_number(strip_ini_blanks(text), 0, 255);
}

}  // namespace orven
