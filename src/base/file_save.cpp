#include "base/file_save.h"

#include <system_error>

#include "base/words.h"

namespace orven {

namespace fs = std::filesystem;

SaveResult save_file(const fs::path& given, std::string_view bytes, bool replace) {
    using file_save::Existing;
    using file_save::WriteError;
    std::error_code ec;
    // Through a symbolic link to the file it names (made there when it does not exist yet).
    fs::path path = fs::weakly_canonical(given, ec);
    if (ec) path = given;
    const Existing old = file_save::existing(path);
    if (old.kind == Existing::Kind::folder) return fail(SaveError::cannot_write, tr("it is a folder"));
    if (old.kind != Existing::Kind::none && !replace) return fail(SaveError::exists, tr("it exists"));
    if (old.kind == Existing::Kind::other) return fail(SaveError::cannot_write, tr("it is not a regular file"));

    fs::path folder = path.parent_path();
    if (folder.empty()) folder = ".";
    // A name of this process's own; one left by a process of the same number that was killed
    // is passed over.
    fs::path temporary;
    for (int attempt = 0;; ++attempt) {
        fs::path name = ".";
        name += path.filename();
        name += "." + file_save::process_tag() + (attempt > 0 ? "-" + std::to_string(attempt) : std::string()) + ".tmp";
        temporary = folder / name;
        // The new file takes the old one's permissions.
        const auto made = file_save::make_file(temporary, bytes, old.mode, false);
        if (made) break;
        if (made.kind() != WriteError::exists || attempt + 1 == 100) return fail(SaveError::cannot_write, made.words());
    }
    const auto moved =
        replace ? file_save::replace_file(temporary, path) : file_save::rename_no_replace(temporary, path);
    if (!moved) {
        file_save::remove_file(temporary);
        if (moved.kind() == WriteError::exists) return fail(SaveError::exists, tr("it exists"));
        return fail(SaveError::cannot_write, moved.words());
    }
    return {};
}

}  // namespace orven
