#pragma once
// What the settings file needs of the file system, in the system's own terms:
// settings_files_posix.cpp and settings_files_win.cpp. settings.cpp builds the atomic rewrite and
// the backups on these. A failure is a FileError; its words are the system's own (one line, no
// full stop), unless a function says otherwise.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace orven::settings_files {

// A file's permission bits, carried from an old settings file to the one that replaces it (POSIX
// mode bits; Windows files take their folder's permissions, and this is 0 there).
using Mode = std::uint32_t;

enum class FileError {
    missing,         // nothing at that path (or a folder on the way is missing)
    too_large,       // read_file: more bytes than asked for; the words give the size ("N bytes")
    cannot_read,     // a folder, a device or the like where a file was expected, or the system refused
    exists,          // the name is taken already: nothing was done
    cannot_create,   // the name could not be made
    cannot_write,    // made but not written (and removed again)
    cannot_replace,  // the old file could not be replaced
};

struct FileContents {
    std::string bytes;
    Mode mode = 0;
};

// Reads a regular file of at most `max_bytes`; a larger one is not read further (too_large). A
// folder or anything else that is not a regular file is cannot_read, and so is a file that cannot
// be opened; missing only when there is nothing at `path`. Never blocks on a FIFO.
Result<FileContents, FileError> read_file(const std::filesystem::path& path, std::size_t max_bytes);

// Whether `path` itself is a symbolic link.
bool is_link(const std::filesystem::path& path);

// What the symbolic link `link` holds: the path it leads to, relative to the link's folder unless
// it is absolute. The file there need not exist. missing when `link` is no link (any more).
Result<std::filesystem::path, FileError> link_target(const std::filesystem::path& link);

// Creates the new file `path` (never replacing anything: `exists` when the name is taken), writes
// `bytes` and waits until they are on disk. Its permissions: `mode` when given, else the owner's
// only (`owner_only`) or the usual ones for a new file.
Result<void, FileError> make_file(const std::filesystem::path& path, std::string_view bytes, std::optional<Mode> mode,
                                  bool owner_only);

// Puts `from` in the place of `to` in one step (readers see the old file or the new one), and
// makes the change durable (cannot_replace).
Result<void, FileError> replace_file(const std::filesystem::path& from, const std::filesystem::path& to);

// Gives the file `from` the name `to`, unless `to` exists (then `exists`, and nothing changes;
// else cannot_create).
Result<void, FileError> rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

void remove_file(const std::filesystem::path& path) noexcept;

// Makes the names in `folder` durable (a rename or a new file in it). Best effort.
void sync_folder(const std::filesystem::path& folder) noexcept;

// Whether new files can be made in `folder`.
bool folder_writable(const std::filesystem::path& folder);

// The user's home folder (profile folder on Windows); empty when none is known.
std::filesystem::path home_folder();

// Tells this process's temporary files from those of another one.
std::string process_tag();

// A path as UTF-8 text, for messages.
std::string path_text(const std::filesystem::path& path);

}  // namespace orven::settings_files
