#pragma once
// The few system calls the tests make themselves, for POSIX systems and Windows (where the tests
// run under wine). Header-only, so that every test program can use it.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace orven::test_support {

// A new, empty folder in the system's temporary folder; its name starts with `prefix`.
inline std::filesystem::path make_temp_folder(const std::string& prefix) {
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto path = std::filesystem::temp_directory_path() / (prefix + std::to_string(random() % 1000000000));
        std::error_code ec;
        if (std::filesystem::create_directory(path, ec)) return path;
    }
    throw std::runtime_error("no temporary folder could be made");
}

// Whether taking away a file's permissions (std::filesystem::permissions) keeps this process out:
// not for root, and not on Windows, where only the read-only attribute follows them.
inline bool permissions_keep_us_out() {
#ifdef _WIN32
    return false;
#else
    return ::geteuid() != 0;
#endif
}

// Sets an environment variable, or removes it when `value` is null.
inline void set_environment(const char* name, const char* value) {
#ifdef _WIN32
    ::_putenv_s(name, value != nullptr ? value : "");
#else
    if (value != nullptr)
        ::setenv(name, value, 1);
    else
        ::unsetenv(name);
#endif
}

// What tells one file from another on its file system (inode, file index); 0 when unknown. A
// file replaced by a new one under the same name has another identity.
inline std::uint64_t file_identity(const std::filesystem::path& path) {
#ifdef _WIN32
    const HANDLE file = ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = ::GetFileInformationByHandle(file, &info) != 0;
    ::CloseHandle(file);
    return known ? (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow : 0;
#else
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_ino) : 0;
#endif
}

// Whether the tests can make symbolic links (std::filesystem::create_symlink). Not on Windows:
// the C++ library there makes none, and Windows allows them only to administrators and in
// developer mode.
inline bool symbolic_links_available() {
#ifdef _WIN32
    return false;
#else
    return true;
#endif
}

// The environment variable the user's home folder comes from.
#ifdef _WIN32
inline constexpr const char* HOME_VARIABLE = "USERPROFILE";
#else
inline constexpr const char* HOME_VARIABLE = "HOME";
#endif

}  // namespace orven::test_support
