// The window program without a display: the toolkit cannot start, which is told on standard
// error with exit status 1; no window, no shutdown lines.
#include <gtest/gtest.h>

#include <string>

#include "real_program.h"

using namespace orven::gui_test;

namespace {

TEST(WindowSystem, NoDisplayIsToldAndEndsWithStatus1) {
    RealProgram program({}, {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}});
    ASSERT_TRUE(program.wait());
    EXPECT_EQ(program.exit_code(), 1);
    EXPECT_EQ(program.out(), "");
    const std::string told = "orven-dmx-config: The window system could not be started (is there a display?)\n";
    const std::string err = program.err();
    ASSERT_GE(err.size(), told.size()) << err;
    EXPECT_EQ(err.substr(err.size() - told.size()), told) << err;
}

}  // namespace
