// The window's side of the settings file: the Settings menu writes at once, a new window restores
// every value, auto-scan raises a scan before the event loop, and a damaged file is told once.
#include <gtest/gtest.h>

#include "window_fixture.h"

using namespace orven;

using namespace gui_test;

namespace {

class WindowSettingsTest : public WindowTestBase {
protected:
    // Runs the window's start() with the event loop ended as soon as it runs; returns stdout.
    std::string start_and_quit(WX_UI& window) {
        window.CallAfter([&window] { window.exit(); });
        testing::internal::CaptureStdout();
        window.start();
        return testing::internal::GetCapturedStdout();
    }
};

TEST_F(WindowSettingsTest, FirstStartCreatesTheFileWithEverythingOff) {
    ASSERT_FALSE(std::filesystem::exists(home.dir() / ".orven"));
    auto ui = make_window();
    ASSERT_TRUE(std::filesystem::exists(home.config_file()));
    EXPECT_EQ(home.config_text(),
              "[STATIC_COLORS]\nstatic_r = 0\nstatic_g = 0\nstatic_b = 0\nstatic_w = 0\n"
              "static_tw_level = 0\nstatic_tw_balance = 0\n\n"
              "[SETTINGS]\nauto_scan = False\nauto_connect = False\nauto_set = False\nlist_all = False\nlast_port = \nfirmware_file = \n"
              "language = system\n\n");
    EXPECT_FALSE(ui->st_auto_scan->IsChecked());
    EXPECT_TRUE(ui->settings_notice().empty());
}

TEST_F(WindowSettingsTest, EachSettingsItemRewritesTheFileAtOnce) {
    auto ui = make_window();
    struct Row {
        wxMenuItem* item;
        bool AppSettings::*field;
        const char* key;
    };
    const Row rows[] = {
        {ui->st_auto_scan, &AppSettings::auto_scan, "auto_scan"},
        {ui->st_auto_connect, &AppSettings::auto_connect, "auto_connect"},
        {ui->st_auto_set, &AppSettings::auto_set, "auto_set"},
        {ui->st_list_all_cable_ports, &AppSettings::list_all, "list_all"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        const AppSettings before = ui->settings();
        choose(ui.get(), row.item);
        EXPECT_TRUE(row.item->IsChecked());
        EXPECT_TRUE(ui->settings().*row.field);
        // Only this switch changed.
        AppSettings expected = before;
        expected.*row.field = true;
        EXPECT_EQ(ui->settings(), expected);
        EXPECT_NE(home.config_text().find(std::string(row.key) + " = True\n"), std::string::npos);
        choose(ui.get(), row.item);
        EXPECT_FALSE(ui->settings().*row.field);
        EXPECT_NE(home.config_text().find(std::string(row.key) + " = False\n"), std::string::npos);
    }
}

TEST_F(WindowSettingsTest, SecondWindowRestoresAllValues) {
    AppSettings chosen;
    {
        auto ui = make_window();
        AppSettings colours;
        colours.static_r = 1;
        colours.static_g = 2;
        colours.static_b = 3;
        colours.static_w = 200;
        colours.static_tw_level = 77;
        colours.static_tw_balance = 255;
        ui->use_settings(colours);
        for (wxMenuItem* item : {ui->st_auto_scan, ui->st_auto_connect, ui->st_auto_set, ui->st_list_all_cable_ports}) {
            choose(ui.get(), item);
        }
        chosen = ui->settings();
    }
    auto again = make_window();
    EXPECT_EQ(again->settings().static_r, 1);
    EXPECT_EQ(again->settings().static_g, 2);
    EXPECT_EQ(again->settings().static_b, 3);
    EXPECT_EQ(again->settings().static_w, 200);
    EXPECT_EQ(again->settings().static_tw_level, 77);
    EXPECT_EQ(again->settings().static_tw_balance, 255);
    const AppSettings& s = again->settings();
    EXPECT_TRUE(s.auto_scan && s.auto_connect && s.auto_set && s.list_all);
    EXPECT_EQ(s, chosen);
    EXPECT_TRUE(again->st_auto_scan->IsChecked());
    EXPECT_TRUE(again->st_auto_connect->IsChecked());
    EXPECT_TRUE(again->st_auto_set->IsChecked());
    EXPECT_TRUE(again->st_list_all_cable_ports->IsChecked());
}

// At the start the Communicator is told whether it connects a Config Cable plugged in later (Auto
// Connect, and not while every port is listed), then the auto-scan runs before the event loop.
TEST_F(WindowSettingsTest, AutoScanRaisesAScanBeforeTheEventLoop) {
    struct Row {
        const char* file;
        std::vector<Event> expected;
    };
    const Row rows[] = {
        {"[SETTINGS]\nauto_scan = yes\n", {{"auto_connect", {"false"}}, {"scan", {"false"}}}},
        {"[SETTINGS]\nAUTO_SCAN: On\nauto_connect = 1\n", {{"auto_connect", {"true"}}, {"scan", {"true"}}}},
        {"[SETTINGS]\nauto_scan = true\nlist_all = yes\nauto_connect = yes\n",
         {{"auto_connect", {"false"}}, {"scan_all", {"true"}}}},
        {"[SETTINGS]\nauto_scan = no\nauto_connect = yes\n", {{"auto_connect", {"true"}}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        home.write_config(row.file);
        auto ui = make_window();
        events.clear();
        const std::string out = start_and_quit(*ui);
        EXPECT_EQ(events, row.expected);
        EXPECT_EQ(out, "UI Exit\n");
        const bool scanned = row.expected.size() > 1;
        EXPECT_EQ(ui->st_auto_scan->IsChecked(), scanned);
        // The file is rewritten at the start in the tool's own spelling.
        EXPECT_NE(home.config_text().find(scanned ? "auto_scan = True\n" : "auto_scan = False\n"),
                  std::string::npos);
    }
}

TEST_F(WindowSettingsTest, DamagedFileIsToldOnceAndKept) {
    const std::string damaged = std::string("\x00\x01 not a settings file\n", 24);
    home.write_config(damaged);
    auto ui = make_window();
    const std::string notice = ui->settings_notice();
    ASSERT_FALSE(notice.empty());
    // Defaults for what could not be read; the old bytes kept beside the new file.
    EXPECT_EQ(ui->settings(), AppSettings{});
    bool kept = false;
    for (const auto& entry : std::filesystem::directory_iterator(home.dir() / ".orven")) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (content == damaged) kept = true;
    }
    EXPECT_TRUE(kept);

    // Told when the window starts, not while it is being built, and only once.
    wxTEST_DIALOG(start_and_quit(*ui), ExpectMessage(notice, "Warning", wxOK, wxICON_EXCLAMATION));
    EXPECT_TRUE(ui->settings_notice().empty());
    start_and_quit(*ui);
}

TEST_F(WindowSettingsTest, UnwritableFolderDoesNotStopTheWindow) {
    // A plain file where the settings folder should be: nothing can be stored.
    std::ofstream(home.dir() / ".orven") << "in the way";
    std::unique_ptr<WX_UI> ui;
    ASSERT_NO_THROW(ui = make_window());
    EXPECT_FALSE(ui->settings_notice().empty());
    choose(ui.get(), ui->st_auto_connect);  // not fatal either
    EXPECT_TRUE(ui->settings().auto_connect);
    wxTEST_DIALOG(start_and_quit(*ui), ExpectMessage(ui->settings_notice(), "Warning", wxOK, wxICON_EXCLAMATION));
}

TEST_F(WindowSettingsTest, RememberedPortIsKeptThroughTheWindowsRewrites) {
    home.write_config("[SETTINGS]\nlast_port = /dev/ttyUSB7\n");
    auto ui = make_window();
    EXPECT_EQ(ui->settings().last_port, "/dev/ttyUSB7");
    choose(ui.get(), ui->st_auto_set);
    const std::string text = home.config_text();
    EXPECT_NE(text.find("auto_set = True\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nlast_port = /dev/ttyUSB7\n"), std::string::npos) << text;
}

}  // namespace
