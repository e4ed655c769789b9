// Linked into every test program: the journal of the line that a test (or a program a test
// starts) writes goes to a folder in the temporary folder, never to the user's own state folder.
// Tests that look at a journal give it a folder of their own.

#include <filesystem>
#include <system_error>

#include "test_platform.h"

namespace {

const bool private_state = [] {
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(ec) / "orven-test-state";
    if (ec) return false;
    const std::string text = folder.string();
#ifdef _WIN32
    orven::test_support::set_environment("LOCALAPPDATA", text.c_str());
#else
    orven::test_support::set_environment("XDG_STATE_HOME", text.c_str());
#endif
    return true;
}();

}  // namespace
