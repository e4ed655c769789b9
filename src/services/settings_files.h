#pragma once
// What the settings file needs of the file system, in the system's own terms: settings_posix.cpp
// and settings_win.cpp. settings.cpp builds the atomic rewrite and the backups on these.
// Errors come back as the system's own words.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orven::settings_files {

// A file's permission bits, carried from an old settings file to the one that replaces it (POSIX
// mode bits; Windows files take their folder's permissions, and this is 0 there).
using Mode = std::uint32_t;

struct FileBytes {
    enum class Status { ok, missing, failed, too_large };
    Status status = Status::missing;
    std::string bytes;
    std::string error;        // why it could not be read
    Mode mode = 0;
    std::uintmax_t size = 0;  // for too_large: at least this many bytes
};

// Reads a regular file of at most `max_bytes`; a larger one is not read further (too_large). A
// folder or anything else that is not a regular file is `failed`, and so is a file that cannot
// be opened; `missing` only when there is nothing at `path`.
FileBytes read_file(const std::filesystem::path& path, std::size_t max_bytes);

// Whether `path` itself is a symbolic link.
bool is_link(const std::filesystem::path& path);

struct Made {
    enum class Status {
        made,            // created, written and on disk
        exists,          // something has that name already: nothing was done
        cannot_create,   // the name could not be made (`error` says why)
        cannot_write,    // made but not written (`error` says why); removed again
    };
    Status status = Status::made;
    std::string error;
};
// Creates the new file `path` (never replacing anything), writes `bytes` and waits until they are
// on disk. Its permissions: `mode` when given, else the owner's only (`owner_only`) or the usual
// ones for a new file.
Made make_file(const std::filesystem::path& path, std::string_view bytes, std::optional<Mode> mode, bool owner_only);

// Puts `from` in the place of `to` in one step (readers see the old file or the new one), and
// makes the change durable. Empty on success, else the system's words.
std::string replace_file(const std::filesystem::path& from, const std::filesystem::path& to);

// Gives the file `from` the name `to`, unless `to` exists (then `exists`, and nothing changes).
Made rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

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
