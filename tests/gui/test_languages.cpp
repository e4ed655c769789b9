// The window in other languages: every text a person reads comes from the catalog, the window
// still fits a small screen with texts 40 % longer, the Settings menu keeps the choice, and the
// language changes nothing but texts (the settings file is the same byte for byte).
//
// The pseudo-language "qps" is made by the test suite from the template (tests/support/
// pseudo_po.py): each message in brackets and 40 % longer. A text shown without its brackets did
// not come from the catalog.

#include <gtest/gtest.h>

#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/translation.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "window_fixture.h"

#include "app/line_log.h"
#include "app/line_words.h"
#include "app/rig_edit.h"
#include "app/rig_file.h"
#include "base/words.h"
#include "gui/accessible.h"
#include "gui/add_tubes_dialog.h"
#include "gui/bench_assistant.h"
#include "gui/firmware_assistant.h"
#include "gui/rig_window.h"
#include "gui/language.h"
#include "gui/line_monitor.h"
#include "gui/messages.h"
#include "gui/static_tw_dialog.h"
#include "gui/static_w_dialog.h"
#include "protocol/dmx.h"
#include "protocol/modes.h"
#include "services/settings.h"
#include "temp_dir.h"

#include "real_program.h"

using namespace orven;
using namespace orven::gui_test;

namespace {

// (The window's title ends in its version, which is no text of the catalog.)
bool from_catalog(std::string text) {
    if (const std::string version = " - V2.1"; text.ends_with(version)) text.resize(text.size() - version.size());
    return text.size() >= 2 && text.front() == '[' && text.back() == ']';
}

// Texts that are the same in every language by design: the address steps, the LED modes (keys of
// the command table, see po/README.md), the blackout times, the languages' own names, what the
// toolkit's stock parts say (the OK button, the stock menu items' help: its own catalog, wxstd,
// which has no pseudo-language).
std::set<std::string> same_in_every_language() {
    std::set<std::string> same = {"-3", "+3", "-2", "+2", "Deutsch", "Fran\xC3\xA7" "ais", "Espa\xC3\xB1ol", "English", "Qps",
                                  "OK", "Quit this program", "Show about dialog"};
    for (const auto& mode : RGBW_LED_MODES) same.insert(std::string(mode.name));
    for (const auto& mode : TW_LED_MODES) same.insert(std::string(mode.name));
    for (const auto& timeout : BLACKOUT_TIMEOUTS) {
        if (timeout.code != 0) same.insert(std::string(timeout.name));
    }
    return same;
}

// Every text of `top` and the windows in it that a person reads or hears: labels, buttons, check
// boxes, list entries and column titles, tooltips, accessible names and descriptions.
void collect_texts(wxWindow* w, std::vector<std::pair<std::string, std::string>>& texts, const std::string& where) {
    auto add = [&](const char* what, const wxString& text) {
        if (!text.empty()) texts.emplace_back(where + " " + what, text.utf8_string());
    };
    if (auto* label = dynamic_cast<wxStaticText*>(w)) add("label", label->GetLabelText());
    else if (auto* button = dynamic_cast<wxButton*>(w)) add("button", button->GetLabelText());
    else if (auto* check = dynamic_cast<wxCheckBox*>(w)) add("check box", check->GetLabelText());
    if (auto* list = dynamic_cast<wxComboBox*>(w)) {
        for (unsigned i = 0; i < list->GetCount(); ++i) add("list entry", list->GetString(i));
    }
    if (auto* columns = dynamic_cast<wxListCtrl*>(w)) {
        for (int c = 0; c < columns->GetColumnCount(); ++c) {
            wxListItem item;
            item.SetMask(wxLIST_MASK_TEXT);
            columns->GetColumn(c, item);
            add("column", item.GetText());
        }
    }
    add("tooltip", w->GetToolTipText());
    const AccessibleText heard = accessible_text(w);
    add("accessible name", wxString::FromUTF8(heard.name));
    add("accessible description", wxString::FromUTF8(heard.description));
    // A file picker's button and the toolkit's stock parts speak the toolkit's own catalog.
    if (auto* picker = dynamic_cast<wxFilePickerCtrl*>(w)) {
        if (picker->GetTextCtrl() != nullptr) collect_texts(picker->GetTextCtrl(), texts, where);
        return;
    }
    for (wxWindow* child : w->GetChildren()) collect_texts(child, texts, where);
}

void collect_menu(wxMenu* menu, std::vector<std::pair<std::string, std::string>>& texts) {
    for (wxMenuItem* item : menu->GetMenuItems()) {
        if (item->IsSeparator()) continue;
        texts.emplace_back("menu item", item->GetItemLabelText().utf8_string());
        if (!item->GetHelp().empty()) texts.emplace_back("menu help", item->GetHelp().utf8_string());
        if (item->GetSubMenu() != nullptr) collect_menu(item->GetSubMenu(), texts);
    }
}

// Texts that are not the catalog's, with where they are.
std::vector<std::string> not_from_catalog(const std::vector<std::pair<std::string, std::string>>& texts) {
    const std::set<std::string> same = same_in_every_language();
    std::vector<std::string> plain;
    for (const auto& [where, text] : texts) {
        if (!from_catalog(text) && same.count(text) == 0) plain.push_back(where + ": \"" + text + "\"");
    }
    return plain;
}

class PseudoLanguageTest : public WindowTestBase {
protected:
    void SetUp() override {
        WindowTestBase::SetUp();
        add_catalog_folder(ORVEN_PSEUDO_CATALOGS);
        ASSERT_EQ(use_language("qps"), "qps") << "the pseudo catalog in " << ORVEN_PSEUDO_CATALOGS;
    }
    void TearDown() override {
        use_language("en");
        WindowTestBase::TearDown();
    }
};

TEST_F(PseudoLanguageTest, EveryTextOfTheWindowAndItsDialogsComesFromTheCatalog) {
    auto ui = make_window();
    std::vector<std::pair<std::string, std::string>> texts;
    texts.emplace_back("title", ui->GetTitle().utf8_string());
    collect_texts(ui.get(), texts, "window");
    for (std::size_t m = 0; m < ui->menubar->GetMenuCount(); ++m) {
        texts.emplace_back("menu", ui->menubar->GetMenuLabelText(m).utf8_string());
        collect_menu(ui->menubar->GetMenu(m), texts);
    }
    // The TW tube's list and steps.
    ui->cb_tube_type->SetSelection(1);
    wxCommandEvent type(wxEVT_COMBOBOX, ui->cb_tube_type->GetId());
    ui->cb_tube_type->GetEventHandler()->ProcessEvent(type);
    collect_texts(ui->cb_led_mode->GetParent(), texts, "window (TW)");

    {
        FirmwareAssistantHost host;
        host.connected = [] { return false; };
        host.raise = [](const EventName&, EventArgs) {};
        host.remember_file = [](const std::string&) {};
        FirmwareAssistant assistant(ui.get(), host, FirmwareAssistantChoice{});
        texts.emplace_back("assistant title", assistant.GetTitle().utf8_string());
        collect_texts(&assistant, texts, "assistant");
    }
    {
        StaticWDialog white(ui.get(), 10);
        texts.emplace_back("white title", white.GetTitle().utf8_string());
        collect_texts(&white, texts, "white dialog");
        StaticTwDialog tunable(ui.get(), 10, 20);
        texts.emplace_back("tunable white title", tunable.GetTitle().utf8_string());
        collect_texts(&tunable, texts, "tunable white dialog");
    }
    {
        auto* monitor = new LineMonitor(ui.get(), std::make_shared<LineLog>());
        texts.emplace_back("monitor title", monitor->GetTitle().utf8_string());
        collect_texts(monitor, texts, "line monitor");
        monitor->Destroy();
    }
    {
        auto* rig = new RigWindow(ui.get(), RigWindowHost{});
        texts.emplace_back("rig title", rig->GetTitle().utf8_string());
        collect_texts(rig, texts, "rig window");
        for (int c = 0; c < rig->gr_tubes->GetNumberCols(); ++c) {
            texts.emplace_back("rig column", rig->gr_tubes->GetColLabelValue(c).utf8_string());
        }
        rig->Destroy();
        AddTubesDialog add(ui.get(), AddTubesChoice{});
        texts.emplace_back("add tubes title", add.GetTitle().utf8_string());
        collect_texts(&add, texts, "add tubes");
        BenchAssistant bench(ui.get(), BenchAssistantHost{}, BenchChoice{});
        texts.emplace_back("bench title", bench.GetTitle().utf8_string());
        collect_texts(&bench, texts, "addressing assistant");
    }
    EXPECT_GT(texts.size(), 150u) << "the walk found the window's texts";
    const std::vector<std::string> plain = not_from_catalog(texts);
    EXPECT_TRUE(plain.empty()) << ::testing::PrintToString(plain);
}

// Every message box, with parts filled in: its text and title from the catalog.
class CatalogMessage : public wxExpectModal<wxMessageDialog> {
public:
    explicit CatalogMessage(std::string name) : wxExpectModal<wxMessageDialog>(wxID_OK), name_(std::move(name)) {}

protected:
    int OnInvoked(wxMessageDialog* dialog) const override {
        EXPECT_EQ(dialog->GetMessage().Left(1), "[") << name_ << ": " << dialog->GetMessage().utf8_string();
        EXPECT_TRUE(from_catalog(dialog->GetTitle().utf8_string())) << name_ << ": " << dialog->GetTitle();
        return dialog->HasFlag(wxYES_NO) ? wxID_NO : wxID_OK;
    }

private:
    std::string name_;
};

TEST_F(PseudoLanguageTest, EveryMessageBoxComesFromTheCatalog) {
    auto ui = make_window();
    for (const MessageForm& form : MESSAGES) {
        if (form.id == Message::settings_notice) continue;  // only the notice itself (see below)
        SCOPED_TRACE(std::string(form.operation));
        wxTEST_DIALOG(show_message(ui.get(), form.id, {"'a'", "'b'", "'c'"}), CatalogMessage(std::string(form.operation)));
    }
    // The sentences the layers below the window build for it come out in the language too.
    EXPECT_TRUE(from_catalog(target_words(ALL_TUBES)));
    EXPECT_TRUE(from_catalog(target_words(7)));
}

// What the layers below make for the window: a settings notice, a cable's reason as the line
// monitor and the status bar show it, a rig file's error and a rig row's problem.
TEST_F(PseudoLanguageTest, TheLowerLayersWordsComeFromTheCatalog) {
    test_support::TempDir folder("orven-words-");
    const std::filesystem::path file = folder.path() / "dmx_config.ini";
    std::ofstream(file) << "stray line\n[SETTINGS]\nauto_scan = maybe\n";
    const LoadResult loaded = load_settings(file);
    EXPECT_FALSE(loaded.backup.empty());
    std::istringstream lines(loaded.notice);
    int problems = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("- ")) {
            ++problems;
            line.erase(0, 2);
        }
        EXPECT_TRUE(line.empty() || line.front() == '[') << line << "\nin\n" << loaded.notice;
    }
    EXPECT_EQ(problems, 2) << loaded.notice;
    EXPECT_NE(loaded.notice.find("auto_scan = 'maybe'"), std::string::npos) << "the key and the value as they are";

    // The reason stays English in the report (the journal keeps it); shown, it is the catalog's.
    LineEntry entry;
    entry.outcome = SendReport::Outcome::failed;
    entry.reason = fill(reasons::STALLED, {"3 of 513 bytes were not taken by /dev/ttyUSB0 in time"});
    entry.frame.target = 7;
    const std::string result = line_columns(entry).result;
    EXPECT_TRUE(from_catalog(result)) << result;
    EXPECT_NE(result.find("[3 of 513"), std::string::npos) << "the reason inside the reason too: " << result;
    EXPECT_EQ(entry.reason.front(), 't');
    EXPECT_TRUE(from_catalog(reason_words(reasons::NO_PORT_OPEN)));

    const RigFileResult read = parse_rig("address,colour\n600,\n", "rig.csv");
    ASSERT_FALSE(read);
    EXPECT_TRUE(from_catalog(read.words())) << read.words();
    ASSERT_TRUE(parse_rig("adress,address\n1,1\n", "rig.csv"));
    EXPECT_TRUE(from_catalog(parse_rig("adress,address\n1,1\n", "rig.csv")->warnings.at(0)));
    RigRow row;
    row.line = 4;
    row.address = "600";
    const RigCheck check = check_rig_rows({row});
    ASSERT_EQ(check.rows.at(0).size(), 1u);
    EXPECT_TRUE(from_catalog(check.rows[0][0].words)) << check.rows[0][0].words;
}

TEST_F(PseudoLanguageTest, TheWindowStillFitsA1366By768Screen) {
    auto ui = make_window();
    // What the layout needs without scrolling, with the frame's menu bar and decorations.
    ui->p_sections->SetMinSize(ui->p_sections->GetSizer()->GetMinSize());
    const wxSize needed = ui->ClientToWindowSize(ui->GetSizer()->GetMinSize());
    EXPECT_LE(needed.y, 768 - 36) << "a 768-pixel screen less a desktop panel";
    EXPECT_LE(needed.x, 1366);
}

// ---- the language menu and the real program ---------------------------------------------------

class LanguageMenuTest : public WindowTestBase {
protected:
    void SetUp() override {
        WindowTestBase::SetUp();
        add_catalog_folder(ORVEN_CATALOGS);
    }
};

TEST_F(LanguageMenuTest, ListsTheLanguagesByTheirOwnNamesAndKeepsTheChoiceForTheNextStart) {
    auto ui = make_window();
    std::vector<std::string> names;
    for (wxMenuItem* item : ui->st_language) names.push_back(item->GetItemLabelText().utf8_string());
    EXPECT_EQ(names, (std::vector<std::string>{"System", "English", "Deutsch", "Fran\xC3\xA7" "ais", "Espa\xC3\xB1ol"}));
    EXPECT_EQ(ui->language_codes, (std::vector<std::string>{"system", "en", "de", "fr", "es"}));
    EXPECT_TRUE(ui->st_language.front()->IsChecked()) << "System on a first start";
    EXPECT_NE(ui->me_language->GetHelp().Find("next start"), wxNOT_FOUND) << ui->me_language->GetHelp();

    // Deutsch chosen: stored at once, the window itself stays as it is until the next start.
    ui->st_language[2]->Check(true);
    wxCommandEvent chosen(wxEVT_MENU, ui->st_language[2]->GetId());
    ui->GetEventHandler()->ProcessEvent(chosen);
    EXPECT_NE(home.config_text().find("\nlanguage = de\n"), std::string::npos) << home.config_text();
    EXPECT_EQ(ui->bt_scan->GetLabel(), "Scan");
    ui.reset();
    EXPECT_EQ(read_language_setting(home.config_file()), "de");
    auto again = make_window();
    EXPECT_TRUE(again->st_language[2]->IsChecked());
}

TEST_F(LanguageMenuTest, LanguagesDecideByStateNotByText) {
    // The status label reads "Nicht verbunden" in German: the commands still see no cable.
    use_language("de");
    auto ui = make_window();
    EXPECT_EQ(ui->lb_status->GetLabel().utf8_string(), "Nicht verbunden");
    wxTEST_DIALOG(click(ui->bt_restart),
                  ExpectMessage("ORVEN\u2122 Config Cable nicht verbunden.\nVerbinden Sie zuerst ein ORVEN\u2122 Config Cable.",
                                "Fehler", wxOK, wxICON_ERROR));
    EXPECT_TRUE(events.empty());
    // Connected: a command goes out; the blackout's key is the table's, whatever the list shows.
    ui->cable_connected();
    ui->cb_auto_blackout->SetSelection(0);
    EXPECT_EQ(ui->cb_auto_blackout->GetStringSelection().utf8_string(), "Aus");
    click(ui->bt_set_auto_blackout);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], (Event{"auto_blackout", {std::to_string(ALL_TUBES), "Disabled"}}));
    use_language("en");
}

// The real program in German and in English: the same settings file, byte for byte.
std::string settings_after_a_run(const std::vector<RealProgram::EnvChange>& env, const std::string& title) {
    x11_windows::Xlib x;
    if (!x.ok()) return "libX11 not available";
    x11_windows::XConnection display(x);
    if (display.get() == nullptr) return "no X display";
    test_support::TempDir home("orven-language-");
    std::vector<RealProgram::EnvChange> all = {{"HOME", home.path().string()}};
    all.insert(all.end(), env.begin(), env.end());
    RealProgram program({}, all);
    if (!program.started()) return "not started";
    const Window window = program.wait_for_window(x, display.get(), title);
    if (window == 0) return "no window titled " + title;
    x11_windows::send_delete_window(x, display.get(), window);
    if (!program.wait()) return "did not end";
    std::ifstream in(home.path() / ".orven" / "dmx_config.ini", std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

TEST(RealProgramLanguage, GermanWritesTheSettingsFileEnglishWrites) {
    const std::string english =
        settings_after_a_run({{"LANGUAGE", std::nullopt}, {"LC_ALL", "C"}, {"LANG", "C"}}, "DMX Config Tool - V2.1");
    const std::string german = settings_after_a_run(
        {{"LANGUAGE", "de"}, {"LC_ALL", "de_DE.UTF-8"}, {"LANG", "de_DE.UTF-8"}}, "DMX-Konfigurationstool - V2.1");
    EXPECT_NE(english.find("[SETTINGS]"), std::string::npos) << english;
    EXPECT_EQ(german, english);
}

TEST(RealProgramLanguage, TheLanguageInTheSettingsIsTheOneShown) {
    // A catalog found where the toolkit looks (LC_PATH), chosen in the settings file.
    x11_windows::Xlib x;
    ASSERT_TRUE(x.ok()) << "libX11 not available";
    x11_windows::XConnection display(x);
    ASSERT_NE(display.get(), nullptr) << "no X display";
    test_support::TempDir home("orven-language-");
    std::filesystem::create_directories(home.path() / ".orven");
    std::ofstream(home.path() / ".orven" / "dmx_config.ini") << "[SETTINGS]\nlanguage = qps\n";
    RealProgram program({}, {{"HOME", home.path().string()}, {"LC_PATH", ORVEN_PSEUDO_CATALOGS}, {"LANGUAGE", "fr"}});
    ASSERT_TRUE(program.started());
    const Window window = program.wait_for_window(x, display.get(), "[ORVEN\u2122 - DMX Config Tool");
    EXPECT_NE(window, 0u) << "the window in the pseudo-language did not appear";
    if (window != 0) x11_windows::send_delete_window(x, display.get(), window);
    EXPECT_TRUE(program.wait());
}

}  // namespace
