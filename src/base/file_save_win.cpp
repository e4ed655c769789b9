// Writing files safely on Windows: wide-character file calls (paths are UTF-16), a new file made
// with CREATE_NEW and flushed (FlushFileBuffers) before it counts as written, then MoveFileExW
// with WRITE_THROUGH onto the old name, with REPLACE_EXISTING only where it may replace a file
// (without it the move fails when the name is taken).

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>

#include "base/file_handle_win.h"
#include "base/file_save.h"
#include "base/system_text.h"

namespace orven::file_save {

namespace fs = std::filesystem;

namespace {

Failure<WriteError> system_failure(WriteError kind, DWORD code) { return fail(kind, windows_error_text(code)); }

bool is_taken(DWORD code) { return code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS; }

}  // namespace

Existing existing(const fs::path& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    Existing found;
    if (attributes == INVALID_FILE_ATTRIBUTES) return found;
    found.kind = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? Existing::Kind::folder : Existing::Kind::file;
    return found;
}

Result<void, WriteError> make_file(const fs::path& path, std::string_view bytes, std::optional<Mode>, bool) {
    // The new file takes its folder's permissions, as every file in the profile does.
    FileHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        const DWORD code = ::GetLastError();
        return system_failure(is_taken(code) ? WriteError::exists : WriteError::cannot_create, code);
    }
    DWORD code = ERROR_SUCCESS;
    while (!bytes.empty() && code == ERROR_SUCCESS) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
        DWORD written = 0;
        if (!::WriteFile(file.get(), bytes.data(), chunk, &written, nullptr) || written == 0)
            code = ::GetLastError() != ERROR_SUCCESS ? ::GetLastError() : ERROR_WRITE_FAULT;
        else
            bytes.remove_prefix(written);
    }
    if (code == ERROR_SUCCESS && !::FlushFileBuffers(file.get())) code = ::GetLastError();
    if (!file.close() && code == ERROR_SUCCESS) code = ::GetLastError();
    if (code != ERROR_SUCCESS) {
        ::DeleteFileW(path.c_str());
        return system_failure(WriteError::cannot_write, code);
    }
    return {};
}

Result<void, WriteError> replace_file(const fs::path& from, const fs::path& to) {
    // WRITE_THROUGH: the call returns once the rename is on disk.
    if (!::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return system_failure(WriteError::cannot_replace, ::GetLastError());
    return {};
}

Result<void, WriteError> rename_no_replace(const fs::path& from, const fs::path& to) {
    // Without REPLACE_EXISTING the move fails when `to` exists.
    if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) return {};
    const DWORD code = ::GetLastError();
    return system_failure(is_taken(code) ? WriteError::exists : WriteError::cannot_create, code);
}

void remove_file(const fs::path& path) noexcept { ::DeleteFileW(path.c_str()); }

// Renames with WRITE_THROUGH and files flushed before they are closed are already on disk; a
// folder cannot be flushed by an ordinary user.
void sync_folder(const fs::path&) noexcept {}

std::string process_tag() { return std::to_string(::GetCurrentProcessId()); }

}  // namespace orven::file_save
