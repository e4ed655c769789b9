#pragma once
// What the settings file needs of the file system besides writing files safely (base/file_save.h,
// on which settings.cpp builds the atomic rewrite and the backups), in the system's own terms:
// settings_files_posix.cpp and settings_files_win.cpp. A failure is a FileError; its words are
// the system's own (one line, no full stop), unless a function says otherwise.

#include <cstddef>
#include <filesystem>
#include <string>

#include "base/file_save.h"
#include "base/result.h"

namespace orven::settings_files {

// A file's permission bits, carried from an old settings file to the one that replaces it (POSIX
// mode bits; Windows files take their folder's permissions, and this is 0 there).
using Mode = file_save::Mode;

enum class FileError {
    missing,      // nothing at that path (or a folder on the way is missing)
    too_large,    // read_file: more bytes than asked for; the words give the size ("N bytes")
    cannot_read,  // a folder, a device or the like where a file was expected, or the system refused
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

// Whether new files can be made in `folder`.
bool folder_writable(const std::filesystem::path& folder);

// The user's home folder (profile folder on Windows); empty when none is known.
std::filesystem::path home_folder();

// A path as UTF-8 text, for messages.
std::string path_text(const std::filesystem::path& path);

}  // namespace orven::settings_files
