#pragma once
// The tool's settings: four switches, the remembered static colours, the port of the cable
// connected last and the firmware file chosen last, in a small INI file in the user's home directory (~/.orven/dmx_config.ini), and
// how that file is read, rewritten and kept safe.
//
// The file is an INI document (services/ini.h), read and written by Python's configparser too.
// It is handled as bytes: comments are dropped anyway, and sections and keys the tool does not
// read belong to the user, whatever bytes they hold (Latin-1 text, a zero byte): they are written
// back as they were read (keys in lower case, as every key). Only a value the tool reads has to be
// valid.
//
// All functions run on the calling thread (the window's GUI thread) and never throw for a file
// that cannot be read or written: that is a notice or a failure to show.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"
#include "services/ini.h"

namespace orven {

// A settings file larger than this is not read at all: the tool's own file is a few hundred
// bytes, and parsing stays fast far beyond this size. Such a file is treated as damaged.
constexpr std::size_t MAX_SETTINGS_FILE_BYTES = 1024 * 1024;

// Whether `text` can be kept as the remembered port or firmware file: UTF-8, one line, no control
// characters, no blanks around it (the file could not give it back otherwise). Empty is allowed
// (none).
bool is_storable_port_name(std::string_view text);
bool is_storable_file_path(std::string_view text);
// Whether `text` can be kept as the window's language: "system" (the desktop's language) or a
// catalog's language code, two or three lower-case letters with an optional region ("de",
// "pt_BR").
bool is_language_setting(std::string_view text);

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
    // The firmware file chosen last ([SETTINGS] firmware_file, UTF-8); empty when none. A path
    // that is not is_storable_file_path is stored as empty.
    std::string firmware_file;
    // The window's language ([SETTINGS] language): "system" follows the desktop's, otherwise a
    // catalog's language code ("en", "de", "fr", "es"); applied at the next start. A value that
    // is not is_language_setting is stored as "system".
    std::string language = "system";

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
    AppSettings settings;  // what could be read; defaults for the rest
    bool file_existed = false;
    // Something the user should hear about once (unreadable file kept as a backup, values
    // that were not valid, a folder that cannot be written). Empty when all is well. Short
    // enough for any message box: a handful of problems, each cut to one short line, then
    // "and N more".
    std::string notice;
    // Where the damaged file was kept, if it was.
    std::filesystem::path backup;
};

// Reads the file at `path` (read_config's parse and take steps). An unreadable or
// damaged file is kept: it is copied to a backup beside it (path + ".bak", else ".bak.1", ...;
// an earlier backup is never overwritten) before anything overwrites it. A file larger than
// MAX_SETTINGS_FILE_BYTES is not read: it is moved to the backup name instead (nothing is
// copied), and the defaults are used. A settings path that is a symbolic link to a damaged file
// (say, to a shell start-up file) is different: that file is not the tool's, so it is neither
// copied nor ever written, and the notice says the settings will not be saved.
LoadResult load_settings(const std::filesystem::path& path);

// Only the language from the file at `path`, for the window to choose its catalogs before it is
// built: the file is read and left as it is (load_settings, called later, reports what is wrong
// with it). "system" when the file or the key is missing or not valid.
std::string read_language_setting(const std::filesystem::path& path);

// Why the settings could not be stored. In every case the file (or link) is left as it was.
enum class SettingsError {
    no_home,             // no home folder is known
    cannot_make_folder,  // the settings folder is missing and cannot be made
    cannot_read,         // the file is there but cannot be read
    foreign_link,        // the path is a link to a file that is not a settings file
    broken_link,         // the path is a link leading nowhere a file can be made (no folder, a loop)
    no_backup,           // the file has problems and no backup of it could be made
    too_large,           // the rewrite would pass MAX_SETTINGS_FILE_BYTES (and not be read back)
    cannot_write,        // no new file could be written beside the old one
    cannot_replace,      // the new file could not take the old one's place
};

// Stores `settings` at `path`, keeping every other section and key the file holds (write_config /
// create_config). Creates the folder when missing. Writes a temporary file in the same folder
// and renames it over the old one, so the file is never left empty or half written.
//
// A symbolic link stays a link: the file it leads to (through any chain of links) is replaced
// that way, or made when it does not exist yet; no folder is made for it (broken_link). A damaged
// file is backed up first (as load_settings does; an identical backup is reused); a file that
// cannot be read or backed up, or a link to a damaged file, is left alone and not overwritten, and
// so is a file whose rewrite would be too large to be read again (the user's own sections can
// make it so). The words of a failure say what was not done and why, as one sentence without its full stop.
Result<void, SettingsError> store_settings(const std::filesystem::path& path, const AppSettings& settings);

}  // namespace orven
