// Where the window finds its pictures: beside the program (the build tree, an unpacked folder),
// else in ../share/orven-dmx-config of an installed tree.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <wx/filename.h>
#include <wx/stdpaths.h>

#include "gui/resources.h"
#include "temp_dir.h"

using namespace orven;

namespace fs = std::filesystem;

namespace {

// A prefix folder laid out like an installation: <root>/bin and <root>/share/orven-dmx-config.
class InstallTree : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(bin()); }

    fs::path bin() const { return root / "bin"; }
    fs::path shared() const { return root / "share" / "orven-dmx-config"; }

    static void touch(const fs::path& file) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "png";
    }

    static std::string found(const fs::path& exe_dir, const char* relative) {
        return find_resource(wxString::FromUTF8(exe_dir.string()), relative).utf8_string();
    }

    test_support::TempDir folder{"orven-res-"};
    const fs::path root = folder.path();
};

TEST_F(InstallTree, LooksBesideTheProgramFirstThenInShare) {
    enum class Where { beside, shared };
    struct Row {
        const char* name;
        bool beside_exists;
        bool shared_exists;
        Where expected;
    };
    const Row rows[] = {
        {"only beside the program (build tree)", true, false, Where::beside},
        {"only in share (installed tree)", false, true, Where::shared},
        {"in both: the copy beside the program wins", true, true, Where::beside},
        {"nowhere: the place beside the program is named", false, false, Where::beside},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(bin() / "res");
        fs::remove_all(root / "share");
        if (row.beside_exists) touch(bin() / LOGO);
        if (row.shared_exists) touch(shared() / LOGO);

        const fs::path expected = row.expected == Where::beside ? bin() / LOGO : shared() / LOGO;
        EXPECT_EQ(found(bin(), LOGO), expected.string());
    }
}

TEST_F(InstallTree, EachPictureIsLookedUpOnItsOwn) {
    // An installed tree where a stray res/ beside the program holds only the icon: the icon comes
    // from there, the other pictures from share.
    touch(bin() / ICON);
    for (const char* picture : {LOGO, GRADIENT_W, GRADIENT_TW, ICON}) touch(shared() / picture);

    EXPECT_EQ(found(bin(), ICON), (bin() / ICON).string());
    for (const char* picture : {LOGO, GRADIENT_W, GRADIENT_TW}) {
        SCOPED_TRACE(picture);
        EXPECT_EQ(found(bin(), picture), (shared() / picture).string());
    }
}

TEST_F(InstallTree, AFolderInPlaceOfThePictureIsNotTakenForIt) {
    fs::create_directories(bin() / LOGO);
    touch(shared() / LOGO);
    EXPECT_EQ(found(bin(), LOGO), (shared() / LOGO).string());
}

TEST_F(InstallTree, ThePathIsAbsoluteAndFreeOfDotsWhateverTheWorkingDirectory) {
    touch(shared() / GRADIENT_W);
    const fs::path old_cwd = fs::current_path();
    fs::current_path(root);
    // A program started through a relative or dotted directory name.
    const std::string from_relative = found("bin", GRADIENT_W);
    const std::string from_dotted = found(root / "share" / ".." / "bin", GRADIENT_W);
    fs::current_path(old_cwd);

    EXPECT_EQ(from_relative, (shared() / GRADIENT_W).string());
    EXPECT_EQ(from_dotted, (shared() / GRADIENT_W).string());
}

TEST(ResourcePath, TheRunningProgramUsesItsOwnDirectory) {
    // This test binary has res/ beside it, as the window program in the build tree does.
    const wxString exe_dir = wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath();
    for (const char* picture : {LOGO, GRADIENT_W, GRADIENT_TW, ICON}) {
        SCOPED_TRACE(picture);
        const wxString path = resource_path(picture);
        EXPECT_EQ(path, find_resource(exe_dir, picture));
        EXPECT_TRUE(wxFileName::FileExists(path)) << path.utf8_string();
    }
}

}  // namespace
