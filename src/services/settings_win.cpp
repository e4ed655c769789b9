// The settings file's file-system work on Windows: wide-character file calls (paths are UTF-16),
// FlushFileBuffers before a file counts as written, MoveFileExW with REPLACE_EXISTING and
// WRITE_THROUGH for the atomic replace, and the user's profile folder (USERPROFILE) as the home.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cwchar>

#include "services/settings_files.h"

namespace orven::settings_files {

namespace fs = std::filesystem;

namespace {

std::string narrow(std::wstring_view text) {
    if (text.empty()) return {};
    const int size =
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    if (size <= 0) return {};
    std::string out(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

// The system's words for an error code, without the full stop and line break it ends with.
std::string os_error(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text = length > 0 && buffer != nullptr ? narrow(std::wstring_view(buffer, length)) : std::string();
    if (buffer != nullptr) ::LocalFree(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    if (text.empty()) text = "system error " + std::to_string(code);
    return text;
}

bool is_missing(DWORD code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND; }
bool is_taken(DWORD code) { return code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS; }

class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() { close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }
    // False when closing failed (a write the system still held may have been lost).
    bool close() {
        if (!valid()) return true;
        const bool ok = ::CloseHandle(handle_) != 0;
        handle_ = INVALID_HANDLE_VALUE;
        return ok;
    }

private:
    HANDLE handle_;
};

}  // namespace

FileBytes read_file(const fs::path& path, std::size_t max_bytes) {
    FileBytes f;
    WIN32_FILE_ATTRIBUTE_DATA attributes{};
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &attributes)) {
        const DWORD code = ::GetLastError();
        if (is_missing(code)) return f;
        f.status = FileBytes::Status::failed;
        f.error = os_error(code);
        return f;
    }
    f.status = FileBytes::Status::failed;
    if (attributes.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        f.error = "it is a folder";
        return f;
    }
    // Shared for reading, writing and deleting: an editor holding the file open does not make it
    // unreadable here.
    Handle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        f.error = os_error(::GetLastError());
        return f;
    }
    // A device or a pipe by that name (say "NUL") is no settings file.
    if (::GetFileType(file.get()) != FILE_TYPE_DISK) {
        f.error = "it is not a regular file";
        return f;
    }
    LARGE_INTEGER size{};
    if (::GetFileSizeEx(file.get(), &size) && static_cast<std::uintmax_t>(size.QuadPart) > max_bytes) {
        f.status = FileBytes::Status::too_large;
        f.size = static_cast<std::uintmax_t>(size.QuadPart);
        return f;
    }
    std::array<char, 8192> buffer{};
    for (;;) {
        // Never more than one byte past the limit, however much the file has grown.
        const DWORD want = static_cast<DWORD>(std::min(buffer.size(), max_bytes + 1 - f.bytes.size()));
        DWORD got = 0;
        if (!::ReadFile(file.get(), buffer.data(), want, &got, nullptr)) {
            f.error = os_error(::GetLastError());
            f.bytes.clear();
            return f;
        }
        if (got == 0) break;
        f.bytes.append(buffer.data(), got);
        if (f.bytes.size() > max_bytes) {
            f.status = FileBytes::Status::too_large;
            f.size = f.bytes.size();
            f.bytes.clear();
            return f;
        }
    }
    f.status = FileBytes::Status::ok;
    return f;
}

bool is_link(const fs::path& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
    // Only a symbolic link: other reparse points (a file kept in the cloud, a deduplicated one)
    // are the file itself.
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW(path.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    ::FindClose(search);
    return found.dwReserved0 == IO_REPARSE_TAG_SYMLINK;
}

Made make_file(const fs::path& path, std::string_view bytes, std::optional<Mode>, bool) {
    // The new file takes its folder's permissions, as every file in the profile does.
    Handle file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        const DWORD code = ::GetLastError();
        if (is_taken(code)) return {Made::Status::exists, {}};
        return {Made::Status::cannot_create, os_error(code)};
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
        return {Made::Status::cannot_write, os_error(code)};
    }
    return {};
}

std::string replace_file(const fs::path& from, const fs::path& to) {
    // WRITE_THROUGH: the call returns once the rename is on disk.
    if (!::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return os_error(::GetLastError());
    return {};
}

Made rename_no_replace(const fs::path& from, const fs::path& to) {
    // Without REPLACE_EXISTING the move fails when `to` exists.
    if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) return {};
    const DWORD code = ::GetLastError();
    if (is_taken(code)) return {Made::Status::exists, {}};
    return {Made::Status::cannot_create, os_error(code)};
}

void remove_file(const fs::path& path) noexcept { ::DeleteFileW(path.c_str()); }

// Renames with WRITE_THROUGH and files flushed before they are closed are already on disk; a
// folder cannot be flushed by an ordinary user.
void sync_folder(const fs::path&) noexcept {}

bool folder_writable(const fs::path& folder) {
    // The read-only attribute means nothing on a folder; what the folder's permissions allow
    // shows when a file is made in it.
    const DWORD attributes = ::GetFileAttributesW(folder.empty() ? L"." : folder.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

fs::path home_folder() {
    if (const wchar_t* profile = ::_wgetenv(L"USERPROFILE"); profile != nullptr && *profile != L'\0')
        return fs::path(profile);
    wchar_t* known = nullptr;
    fs::path home;
    if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_Profile, 0, nullptr, &known)) && known != nullptr)
        home = fs::path(known);
    ::CoTaskMemFree(known);
    return home;
}

std::string process_tag() { return std::to_string(::GetCurrentProcessId()); }

std::string path_text(const fs::path& path) { return narrow(path.native()); }

}  // namespace orven::settings_files
