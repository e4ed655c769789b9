// Must fail: proves a failing test fails ctest when run through wine.
#include <gtest/gtest.h>

TEST(MustFail, Fails)
{
    EXPECT_EQ(1, 2);
}
