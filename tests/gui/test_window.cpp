// The window controller on its own: initial state, the target and address checks, every handler
// and the command events it raises, the messages with their exact texts, and the cable state.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "app/firmware_file.h"
#include "gui/accessible.h"
#include "gui/cable_list.h"
#include "window_fixture.h"

using namespace orven;

using namespace gui_test;

namespace {

// Reads the entries in list order, so a comparison with an expected vector checks their number and
// order as well as their texts. An empty list gives an empty vector.
std::vector<std::string> list_items(wxComboBox* list) {
    std::vector<std::string> items;
    for (unsigned i = 0; i < list->GetCount(); ++i) items.push_back(utf8(list->GetString(i)));
    return items;
}

// The order matters: the tests compare the whole list entry by entry, and the first entry is the
// one selected in a new window and again after a switch back to the RGBW tube.
const std::vector<std::string> RGBW_MODES = {
    "RGBW_MIX (8Bit)",   "RGBW (8Bit)",   "RGB (8Bit)",   "W (8Bit)",
    "RGBW_MIX (16Bit)",  "RGBW (16Bit)",  "RGB (16Bit)",  "W (16Bit)",
    "RGBW_MIX (Static)", "RGBW (Static)", "RGB (Static)", "W (Static)"};
const std::vector<std::string> TW_MODES = {"TW (8Bit)", "TW (16Bit)", "TW (Static)"};

// Drives the window without a port or a tube: calls such as cable_connected() put it into a state,
// the helpers click and choose, and the tests compare what it raised with `events`. That list
// keeps growing, so a test with several steps clears it before the step it wants to look at.
class WindowTest : public OneWindowTest {
protected:
    // The status the Communicator shows after a successful connect.
    void connect() { ui->cable_connected(); }
    // The box is cleared before the text is set because clearing it writes "1" into the target
    // field, which would overwrite the address. ChangeValue, unlike SetValue, sends no text event,
    // so the window sees the new text when a command reads the field.
    void use_target(const std::string& address) {
        set_check(ui->cb_all_tubes, false);
        ui->en_target_tube->ChangeValue(u8(address));
    }
};

// ---- Initial state -----------------------------------------------------------------------------

TEST_F(WindowTest, InitialStateAfterConstruction) {
    EXPECT_EQ(utf8(ui->GetTitle()), "ORVEN\u2122 - DMX Config Tool - V2.1");
    EXPECT_TRUE(ui->IsShown());
    EXPECT_EQ(ui->GetSize(), ui->GetMinSize());

    EXPECT_EQ(list_items(ui->cb_led_mode), RGBW_MODES);
    EXPECT_EQ(utf8(ui->cb_led_mode->GetStringSelection()), "RGBW_MIX (8Bit)");

    // Auto Scan is built checked; the settings (a first start: all off) reset it.
    EXPECT_FALSE(ui->st_auto_scan->IsChecked());
    EXPECT_FALSE(ui->st_auto_connect->IsChecked());
    EXPECT_FALSE(ui->st_auto_set->IsChecked());
    EXPECT_FALSE(ui->st_list_all_cable_ports->IsChecked());

    EXPECT_EQ(utf8(ui->lb_status->GetLabel()), "Not Connected");
    EXPECT_EQ(utf8(ui->bt_connect->GetLabel()), "Connect");
    // No scan has offered a port yet, so there is nothing to connect to.
    // ScanDisplayOffersTheFoundPortsWithTheirDescriptions shows the button enabled by a scan that
    // finds ports and disabled by one that finds none.
    EXPECT_FALSE(ui->bt_connect->IsEnabled());
    EXPECT_TRUE(ui->cb_all_tubes->IsChecked());
    EXPECT_FALSE(ui->en_target_tube->IsEnabled());
    EXPECT_EQ(utf8(ui->bt_decrease->GetLabel()), "-3");
    EXPECT_EQ(utf8(ui->bt_increase->GetLabel()), "+3");

    // Nothing is raised until a callback is set: the default one swallows events.
    events.clear();
    // A second window, given no callback. It is told it has a cable first, because without one the
    // click would end in the NOT_CONNECTED message and never get as far as raising an event. Its
    // target is valid as built, since All Tubes starts checked.
    auto quiet = std::make_unique<WX_UI>();
    quiet->cable_connected();
    click(quiet->bt_restart);
    EXPECT_TRUE(events.empty());
}

// The Communicator tells the window once a run that the journal cannot be written: a warning
// that names the file and the reason (made printable), the frames still going out.
TEST_F(WindowTest, AJournalThatCannotBeWrittenIsAWarning) {
    // The reason goes in with a raw escape byte, 0x1B, and must come out as the four characters
    // \x1B with the "[2J" after it unchanged. The full stop after the reason is added by the
    // window.
    wxTEST_DIALOG(ui->journal_failed("cannot write /home/u/.local/state/orven/journal.jsonl: No space left\x1b[2J"),
                  ExpectMessage("The journal of the line cannot be written.\n"
                                "cannot write /home/u/.local/state/orven/journal.jsonl: No space left\\x1B[2J.\n"
                                "The frames still go out to the tubes, but those of this run are not recorded.",
                                "Warning", wxOK, wxICON_EXCLAMATION));
}

TEST_F(WindowTest, PicturesComeFromBesideTheExecutableNotTheWorkingDirectory) {
    // The working directory belongs to the whole process, so it is put back right after the one
    // call that needs it changed and before any check. The tests that follow then start from the
    // usual directory whatever the result here.
    const std::filesystem::path old_cwd = std::filesystem::current_path();
    std::filesystem::current_path(home.dir());
    const wxString path = resource_path(ICON);
    std::filesystem::current_path(old_cwd);
    const wxString exe_dir = wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath();
    EXPECT_EQ(utf8(path), utf8(exe_dir) + "/res/icon.png");
    // The path is checked in any case, the pictures themselves just where res/icon.png lies beside
    // the test's executable. Without it the test still passes on the path alone.
    if (wxFileName::FileExists(path)) {
        EXPECT_TRUE(ui->get_icon().IsOk());
        EXPECT_TRUE(ui->bm_logo->GetBitmap().IsOk());
    }
}

// ---- Every tube command ------------------------------------------------------------------------

// One tube command of the window: how the user reaches it, the event it raises (with the target
// first), and the question asked before it for a target in words ("tube 7"), if any.
struct Command {
    const char* label;
    // Takes the window as an argument instead of capturing one, so the table can be built without
    // a window and each press finds its control in the window it is given.
    std::function<void(WX_UI&)> press;
    const char* event;
    std::vector<std::string> extra_args;  // after the target
    // Null for a command that is raised without asking; the tests branch on that to choose between
    // expecting a dialog and a plain press. The argument is the target as the event carries it,
    // "65536" or "7", and the entry itself turns it into words where its question names the
    // target.
    std::function<std::string(const std::string& target)> question = nullptr;
};

// For the questions that read the same whatever the target is: their entries ignore the argument
// and return this text.
std::string fixed(const std::string& text) { return text; }

// "65536" -> "all tubes", "7" -> "tube 7".
std::string in_words(const std::string& target) { return target == "65536" ? "all tubes" : "tube " + target; }

// The expected arguments are the values a new window starts with: the first LED mode, address 1
// and a disabled blackout. A test that changes one of those controls before running the table must
// expect other arguments. The path has to lead to the file written by TubeCommandTest::SetUp,
// because the firmware question names "fw.bin" and "8 bytes".
std::vector<Command> tube_commands(const std::string& firmware_path) {
    return {
        {"Live Mode", [](WX_UI& w) { click(w.bt_live_mode); }, "live_mode", {}},
        {"Config Mode", [](WX_UI& w) { click(w.bt_config_mode); }, "config_mode", {}},
        {"Test Mode", [](WX_UI& w) { click(w.bt_test_mode); }, "test_mode", {}},
        {"LED Mode Set", [](WX_UI& w) { click(w.bt_set_led_mode); }, "led_mode", {"RGBW_MIX (8Bit)"}},
        {"Tube Address Set", [](WX_UI& w) { click(w.bt_set_tube_address); }, "tube_address", {"1"}},
        {"Enter in Tube Address", [](WX_UI& w) { press_enter(w.en_tube_address); }, "tube_address", {"1"}},
        {"Restart Tubes", [](WX_UI& w) { click(w.bt_restart); }, "restart", {}},
        {"Signalize Address", [](WX_UI& w) { click(w.bt_signalize_address); }, "signalize_address", {}},
        {"Sync Tubes", [](WX_UI& w) { click(w.bt_sync); }, "sync", {}},
        {"Signalize Firmware Version", [](WX_UI& w) { click(w.bt_signalize_firmware); }, "signalize_firmware", {}},
        {"Auto Blackout Set", [](WX_UI& w) { click(w.bt_set_auto_blackout); }, "auto_blackout", {"Disabled"}},
        {"Enter Bootloader", [](WX_UI& w) { click(w.bt_enter_bootloader); }, "enter_bootloader", {}},
        {"Start Firmware Update", [](WX_UI& w) { click(w.bt_start_firmware_update); }, "start_fw_update",
         {firmware_path},
         [](const std::string& target) { return text::fw_update("fw.bin", "8 bytes", in_words(target)); }},
        {"Restore Last Tube Address", [](WX_UI& w) { choose(&w, w.me_restore_last_tube_address); },
         "restore_tube_address", {}, [](const std::string&) { return fixed(text::LAST_TUBE_ADDRESS); }},
        {"Factory Reset Tubes", [](WX_UI& w) { choose(&w, w.me_factory_reset); }, "factory_reset", {},
         [](const std::string&) { return fixed(text::FACTORY_RESET); }},
    };
}

// Runs the whole command table through four situations: no cable, a good target, a question
// answered No, and a bad target. A command added to tube_commands() is therefore covered by these
// tests without further code, provided its row states its question and its extra arguments
// correctly.
class TubeCommandTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        firmware = (home.dir() / "fw.bin").string();
        // The text has eight letters and no line end, which gives the "8 bytes" in the expected
        // question. The stream is a temporary, so it is closed and the file complete at the end of
        // this statement, before the window gets the path.
        std::ofstream(firmware, std::ios::binary) << "firmware";
        ui->fp_fw_file->SetPath(u8(firmware));
    }
    std::string firmware;
};

TEST_F(TubeCommandTest, NotConnectedShowsOnlyTheNotConnectedMessage) {
    for (const Command& command : tube_commands(firmware)) {
        SCOPED_TRACE(command.label);
        events.clear();
        // Whatever the target settings say: the cable comes first, before any question.
        for (bool all_tubes : {true, false}) {
            set_check(ui->cb_all_tubes, all_tubes);
            // With a cable, "abc" would bring the TARGET_TUBE message. Here one dialog is
            // expected, and wxTEST_DIALOG fails on a further one, so neither that message nor a
            // command's question may follow NOT_CONNECTED.
            if (!all_tubes) ui->en_target_tube->ChangeValue("abc");
            wxTEST_DIALOG(command.press(*ui), error_message(text::NOT_CONNECTED));
        }
        EXPECT_TRUE(events.empty());
    }
}

TEST_F(TubeCommandTest, NotConnectedAndBadAddressShowsBothMessagesForSetTubeAddress) {
    ui->en_tube_address->ChangeValue("0");
    // This command checks its address even when the target check has already failed, so the user
    // learns of both problems from one click. The dialogs are expected in this order, the cable
    // first and then the address.
    wxTEST_DIALOG(click(ui->bt_set_tube_address), error_message(text::NOT_CONNECTED),
                  error_message(text::TUBE_ADDRESS));
    EXPECT_TRUE(events.empty());
}

TEST_F(TubeCommandTest, ConnectedRaisesEachCommandWithTheTarget) {
    struct Target {
        bool all_tubes;
        std::string field;
        // The target as text in the event, which can differ from what was typed: " 7 " must arrive
        // as "7", and a checked All Tubes box as "65536".
        std::string expected;
    };
    connect();
    for (const Target& target : {Target{true, "", "65536"}, Target{false, "7", "7"}, Target{false, " 7 ", "7"},
                                 Target{false, "512", "512"}, Target{false, "1", "1"}}) {
        set_check(ui->cb_all_tubes, target.all_tubes);
        if (!target.all_tubes) ui->en_target_tube->ChangeValue(u8(target.field));
        for (const Command& command : tube_commands(firmware)) {
            SCOPED_TRACE(std::string(command.label) + ", target field \"" + target.field + "\"");
            events.clear();
            if (command.question) {
                // The question is built from the expected target, not from the typed text, so a
                // field holding " 7 " must be asked about as "tube 7". It is answered Yes, and the
                // same event check as for the other commands then follows.
                wxTEST_DIALOG(command.press(*ui), question(command.question(target.expected), wxID_YES));
            } else {
                command.press(*ui);
            }
            Event expected{command.event, {target.expected}};
            // The target comes first, then the command's own arguments: LED Mode Set for tube 7
            // gives led_mode with "7" and "RGBW_MIX (8Bit)". Comparing with a list of one event
            // also catches a command that is raised twice.
            expected.args.insert(expected.args.end(), command.extra_args.begin(), command.extra_args.end());
            EXPECT_EQ(events, std::vector<Event>{expected});
        }
    }
}

TEST_F(TubeCommandTest, QuestionsAnsweredNoRaiseNothing) {
    connect();
    for (const Command& command : tube_commands(firmware)) {
        if (!command.question) continue;
        SCOPED_TRACE(command.label);
        events.clear();
        // The box is left as the window was built, with All Tubes checked, so the question is the
        // one for "65536".
        wxTEST_DIALOG(command.press(*ui), question(command.question("65536"), wxID_NO));
        EXPECT_TRUE(events.empty());
    }
}

TEST_F(TubeCommandTest, InvalidTargetShowsTheTargetMessageAndRaisesNothing) {
    connect();
    // 0 and 513 lie just outside the range, whose ends 1 and 512 are accepted in the test above.
    // The last text is a number too large for a 32-bit integer and must be refused like the rest,
    // not wrapped into the range.
    for (const char* field : {"0", "513", "abc", "", "-1", "99999999999"}) {
        use_target(field);
        for (const Command& command : tube_commands(firmware)) {
            SCOPED_TRACE(std::string(command.label) + ", target field \"" + field + "\"");
            events.clear();
            // The target is checked before any question is asked.
            wxTEST_DIALOG(command.press(*ui), error_message(text::TARGET_TUBE));
            EXPECT_TRUE(events.empty());
        }
    }
}

// The transfer's own checks run before the question: a file it would refuse ends in an "Error"
// with a plain text and nothing is asked or raised. A named pipe without a writer is opened
// without waiting for one: the window never freezes on it.
TEST_F(TubeCommandTest, FirmwareFileThatCannotBeSentIsReportedWithoutAskingForConfirmation) {
    connect();
    const std::string folder = (home.dir() / "folder.bin").string();
    const std::string fifo = (home.dir() / "fifo.bin").string();
    const std::string huge = (home.dir() / "huge.bin").string();
    std::filesystem::create_directory(folder);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The empty file has to exist first, since resize_file throws for a missing path. Resizing
    // then gives it one byte more than the limit, 1048577 against 1048576, the two numbers in the
    // expected message, without the test writing that much data.
    std::ofstream(huge).close();
    std::filesystem::resize_file(huge, FIRMWARE_SIZE_LIMIT + 1);
    auto refused = [](const std::string& why) {
        return "Invalid Firmware File.\n" + why + "\nSelect a proper file and try again.";
    };
    struct Row {
        std::string path;
        std::string message;
        bool contains = false;  // the message holds `message` (the system's words follow it)
    };
    // A missing file, an empty path and a missing folder on the way share one message. The others
    // name the file by the last part of its path and say what is wrong with it. /dev/zero has to
    // be refused by its kind, because reading it would never come to an end.
    const Row rows[] = {
        {(home.dir() / "gone.bin").string(), text::FW_FILE_NOT_FOUND},
        {"", text::FW_FILE_NOT_FOUND},
        {(home.dir() / "gone" / "fw.bin").string(), text::FW_FILE_NOT_FOUND},
        {folder, refused("The firmware file 'folder.bin' cannot be used: it is a folder, not a firmware file.")},
        {fifo, refused("The firmware file 'fifo.bin' cannot be used: it is a named pipe (FIFO), not a firmware file.")},
        {"/dev/zero", refused("The firmware file 'zero' cannot be used: it is a device, not a firmware file.")},
        {huge, refused("The firmware file 'huge.bin' cannot be used: it is too large (1048577 bytes); a firmware "
                       "image has at most 1048576 bytes.")},
        // The system refuses the read, even to root.
        {"/proc/self/mem", "Invalid Firmware File.\nThe firmware file 'mem' cannot be used: it could not be read: ", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("path \"" + row.path + "\"");
        ui->fp_fw_file->SetPath(u8(row.path));
        events.clear();
        // Unless the row says `contains`, the message must match in full. The expected dialog is
        // an error with just an OK button, so a confirmation question in its place fails the test.
        wxTEST_DIALOG(click(ui->bt_start_firmware_update),
                      ExpectMessage(row.message, "Error", wxOK, wxICON_ERROR, wxID_OK, row.contains));
        EXPECT_TRUE(events.empty());
    }
}

TEST_F(WindowTest, InvalidTubeAddressShowsTheAddressMessage) {
    connect();
    for (const char* field : {"0", "513", "abc", "", "-5", "99999999999"}) {
        SCOPED_TRACE(std::string("address field \"") + field + "\"");
        // The field holds at most three characters: longer text never gets in.
        ui->en_tube_address->ChangeValue(u8(field));
        // Read back instead of taken from the row, since the field may hold less than it was
        // given. What counts further down is that the refused clicks leave this text alone.
        const std::string typed = utf8(ui->en_tube_address->GetValue());
        events.clear();
        wxTEST_DIALOG(click(ui->bt_set_tube_address), error_message(text::TUBE_ADDRESS));
        // A step needs a valid number to start from. The buttons refuse a bad one instead of
        // moving it into the range: "0" does not become 3 on +, and "513" does not become 510 on
        // -.
        wxTEST_DIALOG(click(ui->bt_increase), error_message(text::TUBE_ADDRESS));
        wxTEST_DIALOG(click(ui->bt_decrease), error_message(text::TUBE_ADDRESS));
        EXPECT_TRUE(events.empty());
        EXPECT_EQ(utf8(ui->en_tube_address->GetValue()), typed);  // left as typed
    }
    // Three characters, so the text fits the field, and the leading space must be gone from the
    // event. The target is "65536" because All Tubes is still checked.
    ui->en_tube_address->ChangeValue(" 12");
    click(ui->bt_set_tube_address);
    EXPECT_EQ(events, (std::vector<Event>{{"tube_address", {"65536", "12"}}}));
}

TEST_F(WindowTest, TargetFieldFollowsTheAllTubesBox) {
    set_check(ui->cb_all_tubes, false);
    EXPECT_TRUE(ui->en_target_tube->IsEnabled());
    EXPECT_EQ(utf8(ui->en_target_tube->GetValue()), "1");
    // Typed to show that the address is not remembered: checking the box empties the field, and
    // clearing it again brings back "1", not "42".
    ui->en_target_tube->ChangeValue("42");
    set_check(ui->cb_all_tubes, true);
    EXPECT_FALSE(ui->en_target_tube->IsEnabled());
    EXPECT_EQ(utf8(ui->en_target_tube->GetValue()), "");
    set_check(ui->cb_all_tubes, false);
    EXPECT_EQ(utf8(ui->en_target_tube->GetValue()), "1");
}

TEST_F(WindowTest, GetTargetTube) {
    struct Row {
        bool connected;
        bool all_tubes;
        const char* field;
        // What get_target_tube() returns: -2 without a cable, -1 for a bad address, otherwise the
        // tube's address or ALL_TUBES. The two failures have different values, so a caller can
        // tell them apart; Set Tube Address, for one, still checks its own field without a cable.
        int expected;
        // The message the call must show before it returns, or null where it must show none.
        const std::string* message;
    };
    const Row rows[] = {
        {false, true, "", -2, &text::NOT_CONNECTED},   {false, false, "7", -2, &text::NOT_CONNECTED},
        {true, true, "", ALL_TUBES, nullptr},           {true, false, "1", 1, nullptr},
        {true, false, "512", 512, nullptr},             {true, false, " 7 ", 7, nullptr},
        {true, false, "0", -1, &text::TARGET_TUBE},     {true, false, "513", -1, &text::TARGET_TUBE},
        {true, false, "abc", -1, &text::TARGET_TUBE},   {true, false, "", -1, &text::TARGET_TUBE},
        {true, false, "99999999999", -1, &text::TARGET_TUBE},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string("field \"") + row.field + "\"" + (row.connected ? ", connected" : "") +
                     (row.all_tubes ? ", all tubes" : ""));
        // The window is shared by the rows, so each one sets the cable state, the box and, for a
        // single tube, the field again, and does not depend on the row before it.
        if (row.connected) ui->cable_connected(); else ui->cable_disconnected();
        set_check(ui->cb_all_tubes, row.all_tubes);
        if (!row.all_tubes) ui->en_target_tube->ChangeValue(row.field);
        // No row expects 0, so a call that never stored its result cannot pass by chance.
        int result = 0;
        if (row.message) {
            wxTEST_DIALOG(result = ui->get_target_tube(), error_message(*row.message));
        } else {
            result = ui->get_target_tube();
        }
        EXPECT_EQ(result, row.expected);
    }
}

// ---- Address step and tube type ----------------------------------------------------------------

TEST_F(WindowTest, AddressStepButtons) {
    // The step is 3 for an RGBW tube and 2 for a TW tube, and the result is held within 1 to 512.
    // RGBW: 2 - 3 = -1 becomes 1, 509 + 3 = 512 fits exactly, and 511 + 3 = 514 becomes 512.
    // Spaces around the number do not count, so " 9 " gives 12. The window has no cable here, and
    // with auto-set off that brings no message.
    struct Row {
        const char* tube_type;
        const char* start;
        bool increase;
        const char* expected;
    };
    const Row rows[] = {
        {"RGBW Tube", "2", false, "1"},     {"RGBW Tube", "4", false, "1"},   {"RGBW Tube", "5", false, "2"},
        {"RGBW Tube", "1", false, "1"},     {"RGBW Tube", "511", true, "512"}, {"RGBW Tube", "509", true, "512"},
        {"RGBW Tube", "512", true, "512"},  {"RGBW Tube", "100", true, "103"}, {"RGBW Tube", " 9 ", true, "12"},
        {"TW Tube", "2", false, "1"},       {"TW Tube", "3", false, "1"},     {"TW Tube", "10", false, "8"},
        {"TW Tube", "511", true, "512"},    {"TW Tube", "510", true, "512"},  {"TW Tube", "10", true, "12"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.tube_type) + " " + row.start + (row.increase ? " +" : " -"));
        choose(ui->cb_tube_type, row.tube_type);
        ui->en_tube_address->ChangeValue(row.start);
        click(row.increase ? ui->bt_increase : ui->bt_decrease);
        EXPECT_EQ(utf8(ui->en_tube_address->GetValue()), row.expected);
    }
    EXPECT_TRUE(events.empty());  // without auto-set nothing is sent
}

TEST_F(WindowTest, AutoSetSendsTheSteppedAddressAtOnce) {
    choose(ui.get(), ui->st_auto_set);
    // Asserted, not just expected: with the setting still off the clicks below would raise
    // nothing, and the later failures would hide the cause.
    ASSERT_TRUE(ui->settings().auto_set);
    connect();
    use_target("7");
    ui->en_tube_address->ChangeValue("10");
    click(ui->bt_increase);
    click(ui->bt_decrease);
    click(ui->bt_decrease);
    // From 10 the clicks give 13, 10 and 7, one event each and without a click on Set. The first
    // argument is the target, tube 7; that the last address is 7 as well is a coincidence.
    EXPECT_EQ(events, (std::vector<Event>{{"tube_address", {"7", "13"}},
                                          {"tube_address", {"7", "10"}},
                                          {"tube_address", {"7", "7"}}}));

    // Not connected: the field still steps, the step is not sent and the user is told.
    ui->cable_disconnected();
    events.clear();
    wxTEST_DIALOG(click(ui->bt_increase), error_message(text::NOT_CONNECTED));
    // The field stood at 7 after the last click, and 7 + 3 = 10. The step is made even though
    // sending it fails, so the field runs ahead of the tube until the address is sent.
    EXPECT_EQ(utf8(ui->en_tube_address->GetValue()), "10");
    EXPECT_TRUE(events.empty());
}

TEST_F(WindowTest, TubeTypeSwitchesLedModesAndStep) {
    choose(ui->cb_tube_type, "TW Tube");
    EXPECT_EQ(list_items(ui->cb_led_mode), TW_MODES);
    EXPECT_EQ(utf8(ui->cb_led_mode->GetStringSelection()), "TW (8Bit)");
    EXPECT_EQ(utf8(ui->bt_decrease->GetLabel()), "-2");
    EXPECT_EQ(utf8(ui->bt_increase->GetLabel()), "+2");

    connect();
    // Something other than the first entry is chosen, so the event shows that the selection is
    // read at the click. It also gives the switch back to the RGBW tube below something to reset.
    choose(ui->cb_led_mode, "TW (16Bit)");
    click(ui->bt_set_led_mode);
    EXPECT_EQ(events, (std::vector<Event>{{"led_mode", {"65536", "TW (16Bit)"}}}));

    choose(ui->cb_tube_type, "RGBW Tube");
    EXPECT_EQ(list_items(ui->cb_led_mode), RGBW_MODES);
    EXPECT_EQ(utf8(ui->cb_led_mode->GetStringSelection()), "RGBW_MIX (8Bit)");
    EXPECT_EQ(utf8(ui->bt_decrease->GetLabel()), "-3");
    EXPECT_EQ(utf8(ui->bt_increase->GetLabel()), "+3");
}

TEST_F(WindowTest, BlackoutLabelGoesWithTheEvent) {
    connect();
    choose(ui->cb_auto_blackout, "5min");
    // The event carries the label as the list shows it, "5min", not a number of minutes or an
    // index. Whoever receives it has to know these labels.
    click(ui->bt_set_auto_blackout);
    EXPECT_EQ(events, (std::vector<Event>{{"auto_blackout", {"65536", "5min"}}}));
}

// ---- Scan, connect and the cable state ---------------------------------------------------------

// Each change of Auto Connect or of List all Cable Ports is told at once: whether the
// Communicator connects a cable plugged in later, never while every port is listed. A scan
// carries the Auto Connect setting too.
TEST_F(WindowTest, ScanRaisesScanOrScanAllWithAutoConnect) {
    click(ui->bt_scan);
    choose(ui.get(), ui->st_auto_connect);
    click(ui->bt_scan);
    choose(ui.get(), ui->st_list_all_cable_ports);
    click(ui->bt_scan);
    choose(ui.get(), ui->st_auto_connect);
    click(ui->bt_scan);
    // Choosing List all Cable Ports raises auto_connect "false" although Auto Connect is still on,
    // while the scan_all after it carries "true", the setting itself. The next choice turns Auto
    // Connect off, which raises "false" once more, and the last scan then carries "false".
    EXPECT_EQ(events, (std::vector<Event>{{"scan", {"false"}},
                                          {"auto_connect", {"true"}},
                                          {"scan", {"true"}},
                                          {"auto_connect", {"false"}},
                                          {"scan_all", {"true"}},
                                          {"auto_connect", {"false"}},
                                          {"scan_all", {"false"}}}));
}

TEST_F(WindowTest, ScanDisplayOffersTheFoundPortsWithTheirDescriptions) {
    // Two adapters of the same kind, told apart by their serial numbers, and a port the last
    // listing did not describe.
    auto directory = std::make_shared<PortDirectory>();
    // The label is put together from the device name without /dev/, the description and the SER=
    // value of the hardware text. /dev/ttyACM0 is left out on purpose and so appears as its bare
    // name.
    directory->remember({{"/dev/ttyUSB3", "ORVEN Config Cable", "USB VID:PID=0403:6001 SER=A12345 MANUFACTURER=ORVEN"},
                         {"/dev/ttyUSB7", "ORVEN Config Cable", "USB VID:PID=0403:6001 SER=B777 MANUFACTURER=ORVEN"}});
    ui->set_port_directory(directory);
    ui->cable_scan_start();
    ui->cable_scan_stop({"/dev/ttyUSB3", "/dev/ttyUSB7", "/dev/ttyACM0"});
    EXPECT_EQ(list_items(ui->cb_cables),
              (std::vector<std::string>{"ttyUSB3 \u2014 ORVEN Config Cable (A12345)",
                                        "ttyUSB7 \u2014 ORVEN Config Cable (B777)", "ttyACM0"}));
    // The first port found is selected without the user's help, so Connect can be used at once.
    EXPECT_EQ(utf8(ui->cb_cables->GetStringSelection()), "ttyUSB3 \u2014 ORVEN Config Cable (A12345)");
    EXPECT_TRUE(ui->bt_connect->IsEnabled());
    EXPECT_FALSE(wxIsBusy());

    // Connect passes the device name behind the chosen entry.
    choose(ui->cb_cables, "ttyUSB7 \u2014 ORVEN Config Cable (B777)");
    click(ui->bt_connect);
    choose(ui->cb_cables, "ttyACM0");
    // The first click does not make the window connected by itself; that takes cable_connected(),
    // which is not called here. The button therefore still means Connect, and this click raises a
    // second connect.
    click(ui->bt_connect);
    EXPECT_EQ(events, (std::vector<Event>{{"connect", {"/dev/ttyUSB7"}}, {"connect", {"/dev/ttyACM0"}}}));

    // A new scan starts from an empty list; finding nothing warns and disables Connect.
    ui->cable_scan_start();
    // The busy cursor lasts from cable_scan_start() to cable_scan_stop(), also when the scan finds
    // nothing. A start without its stop would leave the program showing as busy.
    EXPECT_TRUE(wxIsBusy());
    EXPECT_EQ(ui->cb_cables->GetCount(), 0u);
    wxTEST_DIALOG(ui->cable_scan_stop({}),
                  ExpectMessage(text::NO_CABLE, "Warning", wxOK, wxICON_EXCLAMATION));
    EXPECT_FALSE(ui->bt_connect->IsEnabled());
    EXPECT_FALSE(wxIsBusy());
}

TEST_F(WindowTest, ConnectionStateShowsInStatusAndButton) {
    // The mark beside the text tells the state by its shape too: a disc when connected, a ring
    // (open inside, but for its bar) when not.
    auto mark = [&] { return ui->bm_connection->GetBitmap().ConvertToImage(); };
    // Looks at one point left of and below the centre, where the ring is open and the disc is
    // filled. In a 20 by 20 picture that is (6, 14), about 5.7 pixels from the centre of a disc
    // with a radius of at most 10. An alpha above 200 of 255 counts as filled; a picture without
    // an alpha channel counts as open.
    auto opaque_inside = [](const wxImage& image) {
        const int x = image.GetWidth() * 3 / 10, y = image.GetHeight() * 7 / 10;
        return image.HasAlpha() && image.GetAlpha(x, y) > 200;
    };
    struct Row {
        const char* state;
        const char* button;
        const char* said;
        bool disc;
    };
    ui->cable_connected();
    // The order of the rows is fixed by the calls around them: the window is connected before the
    // loop, and the end of the first pass disconnects it for the second row.
    for (const Row& row : {Row{"Connected", "Disconnect", "Connected to the Config Cable", true},
                           Row{"Not Connected", "Connect", "No Config Cable connected", false}}) {
        SCOPED_TRACE(row.state);
        EXPECT_EQ(utf8(ui->lb_status->GetLabel()), row.state);
        EXPECT_EQ(utf8(ui->bt_connect->GetLabel()), row.button);
        const wxImage shown = mark();
        ASSERT_TRUE(shown.IsOk());
        EXPECT_EQ(shown.GetHeight(), ui->bm_connection->GetSize().y);
        EXPECT_GE(shown.GetHeight(), 12) << "as tall as a line of text";
        EXPECT_EQ(opaque_inside(shown), row.disc);
        EXPECT_EQ(utf8(ui->bm_connection->GetToolTipText()), row.said);
        // Checked just where the platform offers accessibility. A screen reader then gets the same
        // words as the tooltip, since the mark itself has no text.
        if (accessibility_available()) {
            EXPECT_EQ(accessible_text(ui->bm_connection).description, row.said);
        }
        ui->cable_disconnected();
    }
}

TEST_F(WindowTest, ACableLabelTheListCutsOffIsTheTooltip) {
    auto directory = std::make_shared<PortDirectory>();
    directory->remember({{"/dev/ttyUSB3",
                          "ORVEN Config Cable, second rig, stage left, with the long lead from the truck",
                          "USB VID:PID=0403:6001 SER=A12345"}});
    ui->set_port_directory(directory);
    ui->cable_scan_start();
    // The short name is listed first and so becomes the selection, which lets the next line check
    // that a label that fits leaves the general tooltip in place.
    ui->cable_scan_stop({"/dev/ttyACM0", "/dev/ttyUSB3"});
    EXPECT_EQ(utf8(ui->cb_cables->GetToolTipText()), CABLES_TOOLTIP) << "a short label fits";
    const std::string long_label = utf8(ui->cb_cables->GetString(1));
    // The precondition of the test: the label's text has to be wider than the whole list. If a
    // font or a layout change made it fit, the tooltip checks below would no longer test a cut-off
    // label.
    ASSERT_GT(ui->cb_cables->GetTextExtent(u8(long_label)).x, ui->cb_cables->GetSize().x);
    choose(ui->cb_cables, long_label);
    EXPECT_EQ(utf8(ui->cb_cables->GetToolTipText()), long_label);
    choose(ui->cb_cables, "ttyACM0");
    EXPECT_EQ(utf8(ui->cb_cables->GetToolTipText()), CABLES_TOOLTIP);
    // The same when the list follows a hot-plug and keeps the long entry chosen.
    choose(ui->cb_cables, long_label);
    // The new list lacks /dev/ttyACM0, so the long entry moves from second place to first. The
    // choice and its tooltip must follow the port, not the position.
    ui->cables_changed({{"/dev/ttyUSB3", "ORVEN Config Cable, second rig, stage left, with the long lead from the truck",
                         "USB VID:PID=0403:6001 SER=A12345"}});
    EXPECT_EQ(utf8(ui->cb_cables->GetToolTipText()), long_label);
}

TEST_F(WindowTest, CableLostFromAnotherThreadIsShownOnTheGuiThread) {
    ui->cable_connected();
    // Stands in for a sending thread that finds the cable gone. It is joined before the label is
    // read, so cable_lost() has returned by then, and a label still at "Connected" shows that the
    // change was handed over and not made on that thread.
    std::thread transmitter([this] { ui->cable_lost("write failed: Input/output error"); });
    transmitter.join();
    // Nothing is touched until the GUI thread gets to it.
    EXPECT_EQ(utf8(ui->lb_status->GetLabel()), "Connected");
    // The handed-over work needs a running event loop, and the error dialog opens from within it,
    // so the loop runs inside the dialog expectation. The last argument lets the message hold more
    // than "Config Cable lost".
    wxTEST_DIALOG(EXPECT_TRUE(run_loop_until([&] { return utf8(ui->lb_status->GetLabel()) == "Not Connected"; })),
                  ExpectMessage("Config Cable lost", "Error", wxOK, wxICON_ERROR, wxID_OK, true));
    EXPECT_EQ(utf8(ui->bt_connect->GetLabel()), "Connect");
}

}  // namespace
