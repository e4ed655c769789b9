#pragma once
// What the settings tests share: how a failed comparison shows the settings, and stores that say
// why they failed.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <ostream>

#include "services/settings.h"

namespace orven {

// Found by argument-dependent lookup.
inline void PrintTo(const AppSettings& s, std::ostream* os) {
    *os << "rgbw " << s.static_r << "," << s.static_g << "," << s.static_b << "," << s.static_w << " tw "
        << s.static_tw_level << "," << s.static_tw_balance << " scan " << s.auto_scan << " connect " << s.auto_connect
        << " set " << s.auto_set << " all " << s.list_all << " port \"" << s.last_port << "\" firmware \""
        << s.firmware_file << "\" language \"" << s.language << "\"";
}

}  // namespace orven

namespace orven::test_support {

// store_settings, as a check: ASSERT_TRUE(stored(path, settings)) shows the failure's words.
inline ::testing::AssertionResult stored(const std::filesystem::path& path, const AppSettings& settings) {
    const auto result = store_settings(path, settings);
    if (result) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "not stored: " << result.words();
}

// Why store_settings refused; nothing when it stored.
inline std::optional<SettingsError> refused(const std::filesystem::path& path, const AppSettings& settings) {
    const auto result = store_settings(path, settings);
    if (result) return std::nullopt;
    return result.kind();
}

}  // namespace orven::test_support
