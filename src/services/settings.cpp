#include "services/settings.h"

#include <array>
#include <atomic>
#include <optional>
#include <system_error>
#include <vector>

#include "base/file_save.h"
#include "base/text.h"
#include "base/words.h"
#include "services/settings_files.h"

namespace orven {

namespace fs = std::filesystem;

namespace {

using file_save::WriteError;
using settings_files::FileContents;
using settings_files::FileError;
using settings_files::is_link;
using settings_files::Mode;

using FileRead = Result<FileContents, FileError>;

constexpr std::string_view SECTION_COLORS = "STATIC_COLORS";
constexpr std::string_view SECTION_SETTINGS = "SETTINGS";
constexpr std::string_view KEY_LAST_PORT = "last_port";
constexpr std::string_view KEY_FIRMWARE_FILE = "firmware_file";
constexpr std::string_view KEY_LANGUAGE = "language";

// How much of the file's own text a notice quotes: a notice lists at most IniProblems::KEPT
// problems, each one line of at most MAX_PROBLEM_CHARS characters, so that it fits any screen.
constexpr std::size_t MAX_PROBLEM_CHARS = 80;
constexpr std::size_t MAX_QUOTED_VALUE_CHARS = 20;  // a value inside a problem
constexpr std::size_t MAX_PATH_CHARS = 100;         // a path, its end kept

// A chain of symbolic links longer than this is taken for a loop (as the system does).
constexpr int MAX_LINK_HOPS = 40;

constexpr int MAX_BACKUPS = 1000;


std::string shown_path(const fs::path& path) { return printable_tail(settings_files::path_text(path), MAX_PATH_CHARS); }

// ---- the tool's keys -------------------------------------------------------------------------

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

// ---- files -----------------------------------------------------------------------------------

FileRead read_file(const fs::path& path) { return settings_files::read_file(path, MAX_SETTINGS_FILE_BYTES); }

// Writes `bytes` to a new file beside `path` and renames it over `path`: readers see the old
// file or the new one, never a part of it.
Result<void, SettingsError> write_atomically(const fs::path& path, std::string_view bytes, std::optional<Mode> mode) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path temp = path;
        temp += ".tmp." + file_save::process_tag() + "." + std::to_string(counter++);
        const auto made = file_save::make_file(temp, bytes, mode, false);
        if (!made && made.kind() == WriteError::exists) continue;
        if (!made && made.kind() == WriteError::cannot_write)
            return fail(SettingsError::cannot_write,
                        fill(tr("The settings cannot be saved in {}: {}"), {shown_path(path), made.words()}));
        if (!made)
            return fail(SettingsError::cannot_write,
                        fill(tr("The settings cannot be saved in {}: {}"), {shown_path(path.parent_path()), made.words()}));
        if (const auto replaced = file_save::replace_file(temp, path); !replaced) {
            file_save::remove_file(temp);
            return fail(SettingsError::cannot_replace,
                        fill(tr("The settings file {} cannot be replaced: {}"), {shown_path(path), replaced.words()}));
        }
        return {};
    }
    return fail(
        SettingsError::cannot_write,
        fill(tr("The settings cannot be saved in {}: no free name for a temporary file"), {shown_path(path.parent_path())}));
}

fs::path backup_name(const fs::path& path, int n) {
    fs::path candidate = path;
    candidate += n == 0 ? std::string(".bak") : ".bak." + std::to_string(n);
    return candidate;
}

// Where a backup went; the words say why none could be made.
using Backup = Result<fs::path, SettingsError>;

// Copies `bytes` (the file at `path` as it is) to path.bak, path.bak.1, ...: the first name that
// is free, unless one of the names before it holds these very bytes already.
Backup keep_backup(const fs::path& path, std::string_view bytes, Mode mode) {
    for (int n = 0; n < MAX_BACKUPS; ++n) {
        const fs::path candidate = backup_name(path, n);
        const auto made = file_save::make_file(candidate, bytes, mode, true);
        if (made) {
            file_save::sync_folder(path.parent_path());
            return candidate;
        }
        if (made.kind() == WriteError::cannot_write)
            return fail(SettingsError::no_backup, fill(tr("{} cannot be written: {}"), {shown_path(candidate), made.words()}));
        if (made.kind() != WriteError::exists)
            return fail(SettingsError::no_backup, fill(tr("{} cannot be made: {}"), {shown_path(candidate), made.words()}));
        std::error_code ec;
        const std::uintmax_t size = fs::file_size(candidate, ec);
        if (ec || size != bytes.size()) continue;  // not the same bytes; no need to read it
        const FileRead earlier = read_file(candidate);
        if (earlier && earlier->bytes == bytes) return candidate;
    }
    return fail(SettingsError::no_backup, fill(tr("there are too many backups beside {}"), {shown_path(path)}));
}

// Renames the file at `path` to the first free backup name: for a file too large to read, which
// is kept without being copied.
Backup move_to_backup(const fs::path& path) {
    for (int n = 0; n < MAX_BACKUPS; ++n) {
        const fs::path candidate = backup_name(path, n);
        const auto moved = file_save::rename_no_replace(path, candidate);
        if (moved) return candidate;
        if (moved.kind() != WriteError::exists)
            return fail(SettingsError::no_backup, fill(tr("{} cannot be made: {}"), {shown_path(candidate), moved.words()}));
    }
    return fail(SettingsError::no_backup, fill(tr("there are too many backups beside {}"), {shown_path(path)}));
}

// What a settings file holds, and what is wrong with it. `file` was read, or is too large.
struct Examined {
    IniDocument doc;
    AppSettings settings;
    IniProblems problems;
    bool parsed = true;  // false: too large, so not read at all
};

Examined examine(const FileRead& file) {
    Examined ex;
    if (!file) {
        ex.parsed = false;
        ex.problems.add(fill(tr("the file is larger than {} MiB ({}), so it is not read"),
                             {std::to_string(MAX_SETTINGS_FILE_BYTES / 1024 / 1024), file.words()}));
        return ex;
    }
    ex.doc = IniDocument::parse(file->bytes, &ex.problems);
    ex.settings = settings_from_ini(ex.doc, &ex.problems);
    return ex;
}

// The lines of a notice that list problems: at most IniProblems::KEPT, each a short line, then
// how many more there are.
std::string problem_lines(const IniProblems& problems) {
    std::string out;
    for (const std::string& p : problems.first) out += "- " + one_line(p, MAX_PROBLEM_CHARS) + "\n";
    if (problems.count > problems.first.size()) {
        const std::size_t more = problems.count - problems.first.size();
        out += "- " + fill(tr_n("and {} more", "and {} more", more), {std::to_string(more)}) + "\n";
    }
    return out;
}

// The file a settings path that is a link leads to, for messages.
std::string link_target_text(const fs::path& path) {
    std::error_code ec;
    const fs::path target = fs::weakly_canonical(path, ec);
    return ec ? tr("another file") : shown_path(target);
}

// The file at the end of the chain of links that starts at `link`, whether it exists or not.
Result<fs::path, SettingsError> follow_link(const fs::path& link) {
    fs::path at = link;
    for (int hop = 0; hop < MAX_LINK_HOPS; ++hop) {
        const auto target = settings_files::link_target(at);
        if (!target)
            return fail(SettingsError::broken_link,
                        fill(tr("The settings file {} is a link that cannot be followed ({}), so it is left as it "
                                "is and the settings are not saved"),
                             {shown_path(link), target.words()}));
        at = target->is_absolute() ? *target : at.parent_path() / *target;
        if (!is_link(at)) {
            // The folders on the way resolved (they may be links too); the file need not exist.
            std::error_code ec;
            const fs::path resolved = fs::weakly_canonical(at, ec);
            return ec ? at.lexically_normal() : resolved;
        }
    }
    return fail(SettingsError::broken_link,
                fill(tr("The settings file {} is a link in a loop of links, so it is left as it is and the settings "
                        "are not saved"),
                     {shown_path(link)}));
}

}  // namespace

// ---- the tool's settings ---------------------------------------------------------------------

bool is_storable_port_name(std::string_view text) {
    return is_valid_utf8(text) && !has_control_character(text) && strip_ini_blanks(text).size() == text.size();
}

bool is_storable_file_path(std::string_view text) { return is_storable_port_name(text); }

bool is_language_setting(std::string_view text) {
    if (text == "system") return true;
    auto lower = [](char c) { return c >= 'a' && c <= 'z'; };
    auto upper = [](char c) { return c >= 'A' && c <= 'Z'; };
    std::size_t letters = 0;
    while (letters < text.size() && lower(text[letters])) ++letters;
    if (letters < 2 || letters > 3) return false;
    const std::string_view region = text.substr(letters);
    return region.empty() || (region.size() == 3 && region[0] == '_' && upper(region[1]) && upper(region[2]));
}

AppSettings settings_from_ini(const IniDocument& doc, IniProblems* problems) {
    AppSettings s;
    // The keys are the tool's own and each is in one section only, so the key names the place.
    // `form` names the key ({1}) and the value found ({2}); True, False and system are values and
    // stay as they are ({3}, {4}).
    auto problem = [&](std::string_view key, const std::string& value, std::string_view form,
                       std::initializer_list<std::string_view> values = {}) {
        if (!problems) return;
        const std::string quoted = quote(value, MAX_QUOTED_VALUE_CHARS);
        const std::vector<std::string_view> given(values);
        problems->add(fill(tr(form), {key, quoted, given.size() > 0 ? given[0] : "", given.size() > 1 ? given[1] : ""}));
    };
    for (const ByteKey& k : BYTE_KEYS) {
        if (const auto text = doc.get(SECTION_COLORS, k.key)) {
            if (const auto v = parse_ini_byte(*text))
                s.*k.field = *v;
            else
                problem(k.key, *text, WORDS("{} = {} is not a whole number from 0 to 255"));
        }
    }
    for (const BoolKey& k : BOOL_KEYS) {
        if (const auto text = doc.get(SECTION_SETTINGS, k.key)) {
            if (const auto v = parse_ini_bool(*text))
                s.*k.field = *v;
            else
            // TRANSLATORS: a key of the settings file, its value, and the two values it may have.
                problem(k.key, *text, WORDS("{} = {} is not {} or {}"), {"True", "False"});
        }
    }
    if (const auto text = doc.get(SECTION_SETTINGS, KEY_LAST_PORT)) {
        if (is_storable_port_name(*text))
            s.last_port = *text;
        else
            problem(KEY_LAST_PORT, *text, WORDS("{} = {} is not a port name"));
    }
    if (const auto text = doc.get(SECTION_SETTINGS, KEY_FIRMWARE_FILE)) {
        if (is_storable_file_path(*text))
            s.firmware_file = *text;
        else
            problem(KEY_FIRMWARE_FILE, *text, WORDS("{} = {} is not a file path on one line"));
    }
    if (const auto text = doc.get(SECTION_SETTINGS, KEY_LANGUAGE)) {
        if (is_language_setting(*text))
            s.language = *text;
        else
            problem(KEY_LANGUAGE, *text, WORDS("{} = {} is not {} or a language code"), {"system"});
    }
    return s;
}

void settings_to_ini(IniDocument& doc, const AppSettings& settings) {
    doc.add_section(SECTION_COLORS);
    doc.add_section(SECTION_SETTINGS);
    for (const ByteKey& k : BYTE_KEYS) doc.set(SECTION_COLORS, k.key, std::to_string(settings.*k.field));
    for (const BoolKey& k : BOOL_KEYS) doc.set(SECTION_SETTINGS, k.key, settings.*k.field ? "True" : "False");
    doc.set(SECTION_SETTINGS, KEY_LAST_PORT, is_storable_port_name(settings.last_port) ? settings.last_port : "");
    doc.set(SECTION_SETTINGS, KEY_FIRMWARE_FILE,
            is_storable_file_path(settings.firmware_file) ? settings.firmware_file : "");
    doc.set(SECTION_SETTINGS, KEY_LANGUAGE, is_language_setting(settings.language) ? settings.language : "system");
}

fs::path config_path() {
    const fs::path home = settings_files::home_folder();
    if (home.empty()) return {};
    return home / ".orven" / "dmx_config.ini";
}

std::string read_language_setting(const fs::path& path) {
    const AppSettings defaults;
    if (path.empty()) return defaults.language;
    const FileRead file = read_file(path);
    if (!file) return defaults.language;
    return examine(file).settings.language;
}

LoadResult load_settings(const fs::path& path) {
    LoadResult result;
    if (path.empty()) {
        result.notice = tr("No home folder is known, so the settings cannot be read or saved. The default settings are used.");
        return result;
    }
    const FileRead file = read_file(path);
    if (!file && file.kind() == FileError::missing) return result;
    result.file_existed = true;
    if (!file && file.kind() != FileError::too_large) {
        result.notice = fill(tr("The settings file {} cannot be read ({}).\nIt is left as it is, and the default settings are "
                                "used."),
                             {shown_path(path), file.words()});
        return result;
    }
    const Examined ex = examine(file);
    result.settings = ex.settings;
    if (ex.problems.empty()) return result;

    std::string notice = fill(tr("The settings file {} has problems:"), {shown_path(path)}) + "\n" + problem_lines(ex.problems);
    if (is_link(path)) {
        // Most likely a link made by mistake, to a file of something else: never the tool's to
        // copy or to replace.
        notice += fill(tr("It is a link to {}, which does not look like a settings file.\n"
                          "That file is left as it is and nothing is written through the link, so the settings will "
                          "not be saved.\nRemove the link to let the tool keep its settings."),
                       {link_target_text(path)}) +
            "\n";
    } else {
        const Backup backup = ex.parsed ? keep_backup(path, file->bytes, file->mode) : move_to_backup(path);
        if (backup) {
            result.backup = *backup;
            notice += fill(tr("The file as it was is kept as {}."), {shown_path(*backup)}) + "\n";
        } else {
            notice += fill(tr("A backup of it could not be made: {}.\nSo it is left as it is, and the settings will not be "
                              "saved."),
                           {backup.words()}) +
                "\n";
        }
    }
    notice += ex.parsed ? tr("The default values are used for what could not be read.") : tr("The default settings are used.");
    result.notice = std::move(notice);
    return result;
}

Result<void, SettingsError> store_settings(const fs::path& path_given, const AppSettings& settings) {
    if (path_given.empty())
        return fail(SettingsError::no_home, tr("No home folder is known, so the settings cannot be saved"));
    fs::path path = path_given;
    std::error_code ec;
    const fs::path given_folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    // A settings file that is a link stays a link: the file it leads to is replaced, or made.
    const bool linked = is_link(path);
    if (linked) {
        const auto target = follow_link(path);
        if (!target) return target.error();
        path = *target;
        // The link is the user's, and so is where it leads: no folder is made for it.
        if (!fs::is_directory(path.parent_path(), ec))
            return fail(
                SettingsError::broken_link,
                fill(tr("The settings file {} is a link to {}, whose folder does not exist, so the link is left as it "
                        "is and the settings are not saved"),
                     {shown_path(path_given), shown_path(path)}));
    } else {
        fs::create_directories(given_folder, ec);
        if (ec)
            return fail(SettingsError::cannot_make_folder,
                        fill(tr("The folder {} cannot be made ({}), so the settings are not saved"),
                             {shown_path(given_folder), one_line(ec.message(), MAX_PROBLEM_CHARS)}));
    }

    const FileRead old = read_file(path);
    IniDocument doc;
    std::optional<Mode> mode;
    if (!old && old.kind() != FileError::missing && old.kind() != FileError::too_large)
        return fail(SettingsError::cannot_read,
                    fill(tr("The settings file {} cannot be read ({}), so it is left as it is and the settings are "
                            "not saved"),
                         {shown_path(path), old.words()}));
    if (old || old.kind() == FileError::too_large) {
        if (old) mode = old->mode;
        Examined ex = examine(old);
        if (!ex.problems.empty()) {
            if (linked)
                return fail(SettingsError::foreign_link,
                            fill(tr("The settings file {} is a link to {}, which does not look like a settings file, "
                                    "so that file is left as it is and the settings are not saved"),
                                 {shown_path(path_given), shown_path(path)}));
            const Backup backup = ex.parsed ? keep_backup(path, old->bytes, old->mode) : move_to_backup(path);
            if (!backup)
                return fail(SettingsError::no_backup,
                            fill(tr("The settings file {} has problems and a backup of it could not be made ({}), "
                                    "so it is left as it is and the settings are not saved"),
                                 {shown_path(path), backup.words()}));
        }
        doc = std::move(ex.doc);
    }
    settings_to_ini(doc, settings);
    const std::string bytes = doc.serialize();
    // Written in the tool's layout, the user's sections can grow past what is read back.
    if (bytes.size() > MAX_SETTINGS_FILE_BYTES)
        return fail(SettingsError::too_large,
                    fill(tr("The settings file {} would hold {} bytes, more than {} MiB, so it is left as it is and the "
                            "settings are not saved"),
                         {shown_path(path), std::to_string(bytes.size()),
                          std::to_string(MAX_SETTINGS_FILE_BYTES / 1024 / 1024)}));
    // The file holds these very bytes already (the rewrite at every start mostly finds it so):
    // it is left as it is, which spares the window's start two disk syncs. A folder that would
    // refuse the rewrite is still reported.
    const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    if (old && old->bytes == bytes && settings_files::folder_writable(folder)) return {};
    auto written = write_atomically(path, bytes, mode);
    if (!written && linked)
        return fail(written.kind(),
                    fill(tr("{}; the settings file {} is a link to it and is left as it is"),
                         {written.words(), shown_path(path_given)}));
    return written;
}

}  // namespace orven
