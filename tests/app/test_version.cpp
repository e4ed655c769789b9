/*
 * Pins the version text, so a new version must change both.
 */
#include <gtest/gtest.h>

#include "app/init.h"

using namespace orven;

TEST(Version, IsTheOnlyVersionText) { EXPECT_EQ(APP_VERSION, "2.1"); }
