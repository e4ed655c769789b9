#pragma once
// Saving a whole file at once, for the files the tool writes for its user (a rig file): the bytes
// go to a new file beside it (in its folder, so that the rename stays on one file system), are
// flushed to the disk, and the new file then takes the name in one step. A reader, a crash or a
// full disk leaves the old file or the new one, never a part of either. The work with the system
// is in file_save_posix.cpp and file_save_win.cpp.

#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace orven {

enum class SaveError {
    exists,        // the name is taken and replacing was not asked for: nothing changed
    cannot_write,  // the folder, the new file or the rename failed: the old file is as it was
};
using SaveResult = Result<void, SaveError>;

// Saves `bytes` as `path`. With `replace`, a file there is replaced (its permissions kept on
// POSIX systems); without, the name must be free, and a file that appears there meanwhile is left
// as it is (exists). A symbolic link at `path` is followed: the file it leads to is saved. The
// failure's words are the system's, without the file's name.
SaveResult save_file(const std::filesystem::path& path, std::string_view bytes, bool replace);

}  // namespace orven
