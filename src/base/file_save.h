#pragma once
// Writing files safely, for every layer that keeps a file for its user (the settings file, a rig
// file): the bytes go to a new file, are on the disk before it counts as written, and the new
// file then takes the old one's name in one step, so that a reader, a crash or a full disk finds
// the old file or the new one, never a part of either.
//
// save_file is the whole of it (file_save.cpp); the steps it is built of are below it, for a
// caller that names its own temporary files or keeps backups (the settings file). The work with
// the system is in file_save_posix.cpp and file_save_win.cpp.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace orven {

enum class SaveError {
    exists,        // the name is taken and replacing was not asked for: nothing changed
    cannot_write,  // the folder, the new file or the rename failed: the old file is as it was
};
using SaveResult = Result<void, SaveError>;

// Saves `bytes` as `path`: a new file beside it (in its folder, so that the rename stays on one
// file system), then renamed. With `replace`, a file there is replaced (its permissions kept on
// POSIX systems); without, the name must be free, and a file that appears there meanwhile is left
// as it is (exists). A symbolic link at `path` is followed: the file it leads to is saved. The
// failure's words are the system's, without the file's name.
SaveResult save_file(const std::filesystem::path& path, std::string_view bytes, bool replace);

namespace file_save {

// A file's permission bits, carried from an old file to the one that replaces it (POSIX mode
// bits; Windows files take their folder's permissions, and there are none to carry).
using Mode = std::uint32_t;

// Why a step failed; the words are the system's own (one line, no full stop).
enum class WriteError {
    exists,          // the name is taken already: nothing was done
    cannot_create,   // the name could not be made
    cannot_write,    // made but not written (and removed again)
    cannot_replace,  // the old file could not be replaced
};

// What is at a path (symbolic links followed).
struct Existing {
    enum class Kind { none, file, folder, other } kind = Kind::none;  // other: a device, a FIFO...
    std::optional<Mode> mode;  // a file's permissions, where the system has them
};
Existing existing(const std::filesystem::path& path);

// Creates the new file `path` (never replacing anything: `exists` when the name is taken), writes
// `bytes` and waits until they are on disk. Its permissions: `mode` when given, else the owner's
// only (`owner_only`) or the usual ones for a new file (POSIX; Windows files take their folder's).
Result<void, WriteError> make_file(const std::filesystem::path& path, std::string_view bytes, std::optional<Mode> mode,
                                   bool owner_only);

// Puts `from` in the place of `to` in one step (readers see the old file or the new one), and
// makes the change durable (cannot_replace).
Result<void, WriteError> replace_file(const std::filesystem::path& from, const std::filesystem::path& to);

// Gives the file `from` the name `to` durably, unless `to` exists (then `exists`, and nothing
// changes; else cannot_create).
Result<void, WriteError> rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

void remove_file(const std::filesystem::path& path) noexcept;

// Makes the names in `folder` (empty: the current one) durable: a rename or a new file in it.
// Best effort.
void sync_folder(const std::filesystem::path& folder) noexcept;

// Tells this process's temporary files from those of another one.
std::string process_tag();

}  // namespace file_save

}  // namespace orven
