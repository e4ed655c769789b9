// Saving a file on Windows: a new file made with CREATE_NEW beside the old one, written and
// flushed (FlushFileBuffers), then MoveFileExW with WRITE_THROUGH onto the old one, with
// REPLACE_EXISTING only when it may be replaced (without it the move fails when the name is
// taken).

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <string>
#include <system_error>

#include "app/file_save.h"
#include "base/system_text.h"

namespace orven {

namespace fs = std::filesystem;

namespace {

Failure<SaveError> cannot_write(DWORD code) { return fail(SaveError::cannot_write, windows_error_text(code)); }

bool is_taken(DWORD code) { return code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS; }

}  // namespace

SaveResult save_file(const fs::path& given, std::string_view bytes, bool replace) {
    std::error_code ec;
    fs::path path = fs::weakly_canonical(given, ec);
    if (ec) path = given;
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    const bool there = attributes != INVALID_FILE_ATTRIBUTES;
    if (there && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return fail(SaveError::cannot_write, "it is a folder");
    if (there && !replace) return fail(SaveError::exists, "it exists");

    fs::path folder = path.parent_path();
    if (folder.empty()) folder = L".";
    // A name of this process's own; one left by a process of the same number is passed over.
    fs::path temporary;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; file == INVALID_HANDLE_VALUE && attempt < 100; ++attempt) {
        temporary = folder / (L"." + path.filename().wstring() + L"." + std::to_wstring(::GetCurrentProcessId()) +
                              (attempt > 0 ? L"-" + std::to_wstring(attempt) : std::wstring()) + L".tmp");
        file = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && !is_taken(::GetLastError())) return cannot_write(::GetLastError());
    }
    if (file == INVALID_HANDLE_VALUE) return cannot_write(ERROR_FILE_EXISTS);
    DWORD code = ERROR_SUCCESS;
    while (!bytes.empty() && code == ERROR_SUCCESS) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
        DWORD written = 0;
        if (!::WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0) {
            code = ::GetLastError() != ERROR_SUCCESS ? ::GetLastError() : ERROR_WRITE_FAULT;
        } else {
            bytes.remove_prefix(written);
        }
    }
    if (code == ERROR_SUCCESS && !::FlushFileBuffers(file)) code = ::GetLastError();
    if (!::CloseHandle(file) && code == ERROR_SUCCESS) code = ::GetLastError();
    if (code == ERROR_SUCCESS) {
        const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
        if (!::MoveFileExW(temporary.c_str(), path.c_str(), flags)) code = ::GetLastError();
    }
    if (code != ERROR_SUCCESS) {
        ::DeleteFileW(temporary.c_str());
        if (is_taken(code)) return fail(SaveError::exists, "it exists");
        return cannot_write(code);
    }
    return {};
}

}  // namespace orven
