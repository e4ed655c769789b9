// The settings file on Windows: the profile folder as the home (wide-character paths, a user
// name beyond ASCII), the replace while another program holds the file, and a symbolic link to a
// file not made yet.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>

#include "../support/test_platform.h"
#include "services/settings.h"
#include "settings_checks.h"

using namespace orven;
using test_support::stored;

namespace {

namespace fs = std::filesystem;

std::string read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::set<std::wstring> names_in(const fs::path& dir) {
    std::set<std::wstring> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().wstring());
    return names;
}

// A profile folder whose name is not ASCII ("Jürgen Ørsted"), set as USERPROFILE while the test runs.
class Profile : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* saved_profile = std::getenv("USERPROFILE")) saved = saved_profile;
        base = test_support::make_temp_folder("orven-profile-");
        home = base / L"J\u00fcrgen \u00d8rsted";
        fs::create_directory(home);
        // The C library's copy of the environment (_wgetenv) is what the program reads.
        ::_wputenv_s(L"USERPROFILE", home.c_str());
    }
    void TearDown() override {
        test_support::set_environment("USERPROFILE", saved ? saved->c_str() : nullptr);
        std::error_code ec;
        fs::remove_all(base, ec);
    }

    std::optional<std::string> saved;
    fs::path base;
    fs::path home;
};

TEST_F(Profile, TheFileLivesInTheProfileFolderWhateverItsName) {
    const fs::path path = config_path();
    EXPECT_EQ(path, home / ".orven" / "dmx_config.ini");

    AppSettings settings;
    settings.static_r = 7;
    settings.last_port = "COM5";
    ASSERT_TRUE(stored(path, settings));
    EXPECT_TRUE(fs::is_regular_file(home / ".orven" / "dmx_config.ini"));
    EXPECT_EQ(load_settings(path).settings, settings);
    EXPECT_EQ(names_in(home / ".orven"), std::set<std::wstring>{L"dmx_config.ini"});

    // A message names the file in UTF-8.
    std::ofstream(path, std::ios::binary) << "[SETTINGS]\nauto_scan = maybe\n";
    const LoadResult damaged = load_settings(path);
    EXPECT_NE(damaged.notice.find("J\xC3\xBCrgen \xC3\x98rsted"), std::string::npos) << damaged.notice;
    EXPECT_EQ(damaged.backup, fs::path(path.native() + L".bak"));
}

// A program holding the file open (without letting others delete it) stops the replace: the save
// fails with the system's words, the file stays as it was and no temporary file is left beside
// it. Once the file is let go, the next save goes through.
TEST_F(Profile, ASaveWhileAnotherProgramHoldsTheFileFailsCleanly) {
    const fs::path path = config_path();
    AppSettings first;
    first.static_g = 1;
    ASSERT_TRUE(stored(path, first));
    const std::string before = read_bytes(path);

    AppSettings second;
    second.static_g = 2;
    const HANDLE holder =
        ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    const auto held = store_settings(path, second);
    ::CloseHandle(holder);
    ASSERT_FALSE(held);
    EXPECT_EQ(held.kind(), SettingsError::cannot_replace);
    EXPECT_NE(held.words().find("cannot be replaced"), std::string::npos) << held.words();
    EXPECT_EQ(read_bytes(path), before);
    EXPECT_EQ(names_in(home / ".orven"), std::set<std::wstring>{L"dmx_config.ini"});

    EXPECT_TRUE(stored(path, second));
    EXPECT_EQ(load_settings(path).settings, second);
}

// Where this user may make symbolic links (developer mode, an administrator): a settings path that
// is a link to a file not made yet gets the file made where the link leads, and stays a link;
// into a folder that does not exist, nothing is made and the store says why.
TEST_F(Profile, ALinkToAFileNotMadeYetIsWrittenThrough) {
    const fs::path path = config_path();
    fs::create_directories(path.parent_path());
    const fs::path target = home / L"dotfiles" / L"dmx_config.ini";
    fs::create_directories(target.parent_path());
    if (!::CreateSymbolicLinkW(path.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE))
        GTEST_SKIP() << "this user cannot make symbolic links";
    // Wine makes a link of its host's, which its file calls look through: no reparse point.
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        GTEST_SKIP() << "symbolic links are not reparse points here";

    AppSettings settings;
    settings.static_b = 9;
    ASSERT_TRUE(stored(path, settings));
    EXPECT_EQ(load_settings(target).settings, settings);
    EXPECT_EQ(names_in(path.parent_path()), std::set<std::wstring>{L"dmx_config.ini"});
    EXPECT_NE(::GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT, 0u) << "still a link";

    fs::remove(target);
    fs::remove(target.parent_path());
    settings.static_b = 10;
    const auto refused = store_settings(path, settings);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.kind(), SettingsError::broken_link) << refused.words();
    EXPECT_FALSE(fs::exists(target.parent_path()));
    EXPECT_NE(::GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT, 0u) << "still a link";
}

}  // namespace
