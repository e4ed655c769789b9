// The nearest known name to what a user typed: the edit distance the suggestions rest on.

#include <gtest/gtest.h>

#include <string_view>

#include "base/matching.h"

using namespace orven;

namespace {

TEST(NearestName, EditDistance) {
    const struct {
        std::string_view a, b;
        std::size_t distance;
    } cases[] = {
        {"restart", "restart", 0}, {"RESTART", "restart", 0}, {"restat", "restart", 1},
        {"rsetart", "restart", 1},  // two neighbours swapped: one edit
        {"", "sync", 4},           {"sync", "", 4},          {"confg", "config", 1},
        {"5mni", "5min", 1},       {"party", "test", 4},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(edit_distance(c.a, c.b), c.distance) << c.a << " / " << c.b;
    }
}

}  // namespace
