/*
 * Pins APP_VERSION to "2.1", so a version bump must change this test too.
 */
#include <gtest/gtest.h>

#include "init.h"

TEST(Version, IsTheOnlyVersionText) { EXPECT_EQ(APP_VERSION, "2.1"); }
