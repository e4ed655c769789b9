// The firmware assistant: its layout (mnemonics, names, tooltips, bindings); its steps against a
// recording host (the checks before anything is sent, the wait counted from the wire, Cancel in
// each step, Retry, Exit Bootloader, what went out); and the whole update through the window on a
// pseudo-terminal presented as a Config Cable, Cancel half way and Retry, ending with the file's
// SHA-256 on the line, once by clicks and once from the keyboard alone.
#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/modalhook.h>

#include "app/sha256.h"
#include "gtk_probe.h"
#include "gui/accessible.h"
#include "gui/firmware_assistant.h"
#include "protocol/dmx.h"
#include "protocol/frame_decoder.h"
#include "recording_pacer.h"
#include "window_rig.h"

using namespace orven;
using namespace gui_test;
using Step = FirmwareAssistant::Step;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds the same bytes on each call, so a test can recompute the image and its hash instead of
// keeping them. Since 167 is odd, the values run through all 256 byte values before they repeat
// (13, 180, 91, ...), so neighbouring 64-byte chunks differ and a lost or swapped neighbour shows
// in the data and in the SHA-256.
Bytes firmware_bytes(std::size_t size) {
    Bytes data(size);
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<std::uint8_t>((i * 167 + 13) & 0xFF);
    return data;
}

// The stream is a temporary: it is destroyed at the end of the statement, which flushes and closes
// the file before the path is returned. Binary mode keeps the bytes unchanged, and an existing
// file of that name is replaced.
std::string write_file(const std::filesystem::path& path, const Bytes& data) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()),
                                                static_cast<std::streamsize>(data.size()));
    return path.string();
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A frame's report as the cable gives it.
SendReport report(int target, void (DmxConfigPacket::*command)(), SendReport::Outcome outcome,
                  std::string reason = {}) {
    // The frame is built with DmxConfigPacket itself, and no field set here names the command.
    // Whoever receives the report has to recognise the command and its target from the frame's
    // bytes.
    DmxConfigPacket packet(target);
    (packet.*command)();
    SendReport r;
    r.outcome = outcome;
    r.frame = packet.get_message().value();
    r.reason = std::move(reason);
    return r;
}

// Closes the result text in each cancelled case below, whether or not any chunk had gone out. It
// is kept once so that the expected texts can't drift apart.
const std::string WHAT_NOW =
    "The tubes wait in their bootloader: Retry sends the whole file again, from its size; Exit Bootloader returns "
    "them to normal operation.";

// ---- Layout -------------------------------------------------------------------------------------

TEST(FirmwareAssistantLayout, EveryControlHasAMnemonicANameAndATooltip) {
    // The bare layout class takes no host, so this test looks at the controls alone. A wxWidgets
    // top-level window is created with new and given up with Destroy(), not with delete.
    auto* dlg = new dlg_firmware_assistant(nullptr);
    struct Row {
        wxWindow* control;
        const char* label;  // with its mnemonic; nullptr: the control has a label before it
        const char* name;
    };
    // Labels are compared with their '&', so moving a mnemonic to another letter fails here even
    // if the visible words stay the same. Rows with nullptr get their mnemonic from the text in
    // front of them, which the second loop checks.
    const Row rows[] = {
        {dlg->fp_file, nullptr, "Firmware File"},
        {dlg->en_target, nullptr, "Target Tube Address"},
        {dlg->cb_all_tubes, "&All Tubes", "All Tubes"},
        {dlg->cb_in_bootloader, "The tubes are already in their &bootloader", "Tubes Already in Their Bootloader"},
        {dlg->sp_wait, nullptr, "Wait after Enter Bootloader, in seconds"},
        {dlg->ga_progress, nullptr, "Firmware Progress"},
        {dlg->en_result, nullptr, "What Went Out"},
        {dlg->bt_start, "&Start", "Start Firmware Update"},
        {dlg->bt_retry, "&Retry", "Retry Firmware Update"},
        {dlg->bt_cancel, "&Cancel", "Cancel Firmware Update"},
        {dlg->bt_exit_bootloader, "E&xit Bootloader", "Exit Bootloader"},
        {dlg->bt_signalize_firmware, "Si&gnalize Firmware Version", "Signalize Firmware Version"},
        {dlg->bt_close, "C&lose", "Close"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.label != nullptr) {
            EXPECT_EQ(utf8(row.control->GetLabel()), row.label);
        }
        // The file picker hands its tooltip on to the button the user points at.
        wxWindow* pointed = row.control == dlg->fp_file ? dlg->fp_file->GetPickerCtrl() : row.control;
        EXPECT_FALSE(pointed->GetToolTipText().empty());
        // Accessible names can be read only where the accessibility support is available.
        // Elsewhere the row still checks the label and the tooltip.
        if (accessibility_available()) {
            EXPECT_EQ(accessible_text(row.control).name, row.name);
        }
    }
    // The labels before the fields carry the fields' mnemonics, each placed right before its field.
    for (const char* label : {"&Firmware File", "&Target Tube", "&Wait after Enter Bootloader", "What went &out"}) {
        SCOPED_TRACE(label);
        const wxWindowList& children = dlg->GetChildren();
        // The child list is in creation order, and a static text's mnemonic leads to the control
        // that follows it. A control inserted between a label and its field would therefore take
        // the shortcut away from the field. Both ASSERTs are needed before the iterator is used:
        // one for a label that isn't found, one for a label that is the last child.
        auto it = std::find_if(children.begin(), children.end(),
                               [&](wxWindow* w) { return utf8(w->GetLabel()) == label; });
        ASSERT_NE(it, children.end());
        ++it;
        ASSERT_NE(it, children.end());
        EXPECT_TRUE((*it)->AcceptsFocus()) << "followed by " << utf8((*it)->GetName());
    }
    // Every mnemonic letter once.
    std::vector<char> letters;
    // Collects the letter after the first '&' of each direct child, in lower case, so that 'C' and
    // 'c' count as the same key. Sorting puts equal letters side by side, where adjacent_find sees
    // them. For example, Cancel holds 'c', so Close has to use 'l'.
    for (wxWindow* child : dlg->GetChildren()) {
        const std::string label = utf8(child->GetLabel());
        const std::size_t at = label.find('&');
        // The size check keeps a label that ends in '&' from being read past its last character.
        if (at != std::string::npos && at + 1 < label.size()) letters.push_back(static_cast<char>(std::tolower(label[at + 1])));
    }
    std::sort(letters.begin(), letters.end());
    EXPECT_EQ(std::adjacent_find(letters.begin(), letters.end()), letters.end()) << std::string(letters.begin(), letters.end());
    // wxID_CANCEL is the id a wxDialog looks for by default when Escape is pressed, so the id is
    // part of the keyboard behaviour and not just a number.
    EXPECT_EQ(dlg->bt_cancel->GetId(), wxID_CANCEL);
    EXPECT_EQ(dlg->bt_close->GetId(), wxID_CLOSE);
    EXPECT_TRUE(dlg->en_result->HasFlag(wxTE_READONLY));
    // The gauge counts in thousandths of the file: 4 of 10 chunks must show as 400 in the transfer
    // test below.
    EXPECT_EQ(dlg->ga_progress->GetRange(), 1000);
    dlg->Destroy();
}

// The labels' mnemonics take the focus to their fields, as the buttons' press them.
TEST(FirmwareAssistantLayout, MnemonicsReachEveryField) {
    auto* dlg = new dlg_firmware_assistant(nullptr);
    dlg->Show();
    // Key events need a window that is really on the screen, so the test waits for the mapping
    // before it sends any.
    ASSERT_TRUE(run_loop_until([&] { return gtk::mapped(dlg); }));
    struct Row {
        unsigned key;
        wxWindow* field;
    };
    for (const Row& row : {Row{'t', dlg->en_target}, Row{'w', dlg->sp_wait}, Row{'o', dlg->en_result},
                           Row{'f', dlg->fp_file}}) {
        SCOPED_TRACE(static_cast<char>(row.key));
        // Each row starts from a control that is none of the expected fields. Without this, focus
        // left over from the row before could pass for a working mnemonic.
        dlg->bt_close->SetFocus();
        ASSERT_TRUE(gtk::send_key(dlg, row.key, gtk::ALT));
        EXPECT_TRUE(run_loop_until([&] {
            // Walks up from the focused window to its parents, because a composite control such as
            // the file picker may hold the focus in an inner child. It is polled, since the key
            // takes effect only when the event loop handles it.
            for (wxWindow* w = wxWindow::FindFocus(); w != nullptr; w = w->GetParent()) {
                if (w == row.field) return true;
            }
            return false;
        }, std::chrono::seconds(2)));
    }
    dlg->Destroy();
}

// ---- Steps, against a host that records what is raised ---------------------------------------

class AssistantTest : public WindowTestBase {
protected:
    // The base must be set up first, because the file goes into its home directory. 640 bytes make
    // exactly 10 chunks of 64, the numbers sent_after() and the expected texts rely on.
    void SetUp() override {
        WindowTestBase::SetUp();
        file = write_file(home.dir() / "tube-2.1.bin", firmware_bytes(640));
    }
    void TearDown() override {
        // Destroy() only schedules a top-level window for deletion, and the idle pass below
        // carries it out. The host's callbacks hold this fixture's pointer, so the window has to
        // be gone before the fixture is. dlg is null when a test never opened one or has already
        // destroyed it.
        if (dlg) dlg->Destroy();
        wxTheApp->ProcessIdle();
        WindowTestBase::TearDown();
    }

    // An assistant, shown without its own event loop, whose host records the events.
    FirmwareAssistant& open(FirmwareAssistantChoice choice = {}) {
        // An empty path is replaced by the fixture's file, so a case without a file must clear the
        // picker after open() returns.
        if (choice.file.empty()) choice.file = file;
        FirmwareAssistantHost host;
        // Reads the flag at the time of the call, not a copy of it, so a test can pull the cable
        // out while the assistant is open.
        host.connected = [this] { return connected; };
        host.raise = [this](const EventName& event, EventArgs args) {
            // Events are recorded in the order raised and nothing is sent anywhere. The assistant
            // moves on only when the test plays the other side with line_report(),
            // transfer_sent(), transfer_completed() or transfer_failed().
            events.push_back(to_event(std::string(event.name), args));
        };
        host.remember_file = [this](const std::string& path) { remembered.push_back(path); };
        dlg = new FirmwareAssistant(nullptr, host, choice);
        dlg->Show();
        return *dlg;
    }

    // Start, the question answered Yes.
    void start(FirmwareAssistant& a, const std::string& target_words = "all tubes") {
        // The question must name the file, its size and the target, so target_words has to match
        // the choice the assistant was opened with. The click returns once the question is
        // answered, and the first event has been recorded by then.
        wxTEST_DIALOG(click(a.bt_start),
                      question(text::fw_update("tube-2.1.bin", "640 bytes", target_words), wxID_YES));
    }

    // What a transfer of the 640-byte file reports after `chunks` chunks.
    static FirmwareSent sent_after(std::size_t chunks) {
        // Full chunks only, so bytes are 64 times the chunks: 4 chunks give 256 bytes and 10 give
        // the whole 640. The hash stays unset, and a test that completes the transfer fills it in.
        FirmwareSent s;
        s.size = 640;
        s.chunks = 10;
        s.chunks_sent = chunks;
        s.bytes_sent = 64 * chunks;
        return s;
    }

    // A test that destroys the assistant itself must set this back to null, or TearDown would call
    // Destroy() on it a second time.
    FirmwareAssistant* dlg = nullptr;
    bool connected = true;
    std::string file;
    std::vector<std::string> remembered;
};

// Each row spoils one condition and leaves the others good, so the message it expects belongs to
// that check alone. The last row passes all the checks and answers No, which shows that the file
// is remembered only after a Yes.
TEST_F(AssistantTest, NothingIsSentUntilTheCableTheTargetTheFileAndTheQuestionAreThrough) {
    struct Row {
        const char* label;
        std::function<void(FirmwareAssistant&)> set_up;
        ExpectMessage told;
    };
    const Row rows[] = {
        {"not connected", [this](FirmwareAssistant&) { connected = false; }, error_message(text::NOT_CONNECTED)},
        {"target 0",
         [](FirmwareAssistant& a) {
             set_check(a.cb_all_tubes, false);
             a.en_target->ChangeValue("0");
         },
         error_message(text::TARGET_TUBE)},
        {"no file", [](FirmwareAssistant& a) { a.fp_file->SetPath(""); }, error_message(text::FW_FILE_NOT_FOUND)},
        {"a folder", [this](FirmwareAssistant& a) { a.fp_file->SetPath(u8(home.dir().string())); },
         ExpectMessage("is a folder, not a firmware file", "Error", wxOK, wxICON_ERROR, wxID_OK, true)},
        {"question answered No", [](FirmwareAssistant&) {},
         question(text::fw_update("tube-2.1.bin", "640 bytes", "all tubes"), wxID_NO)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // The first row turns the connection off, so it is restored before each row. Otherwise the
        // later rows would stop at the cable check and never reach their own.
        connected = true;
        events.clear();
        FirmwareAssistant& a = open();
        // Runs after the assistant is shown and changes its controls, as a user would, instead of
        // the choice it was opened with.
        row.set_up(a);
        wxTEST_DIALOG(click(a.bt_start), ExpectMessage(row.told));
        EXPECT_TRUE(events.empty());
        EXPECT_EQ(a.step(), Step::ready);
        EXPECT_TRUE(remembered.empty());
        dlg->Destroy();
        dlg = nullptr;
    }
}

TEST_F(AssistantTest, TheWaitIsCountedFromEnterBootloaderOnTheWireThenTheFileGoesOut) {
    FirmwareAssistantChoice choice;
    choice.all_tubes = false;
    choice.address = "7";
    // Shorter than the 400 ms the loop runs before the frame is reported. If the wait were counted
    // from the click, it would be over by then and the step would no longer be entering.
    choice.wait = std::chrono::milliseconds(300);
    FirmwareAssistant& a = open(choice);
    start(a, "tube 7");
    EXPECT_EQ(events, (std::vector<Event>{{"enter_bootloader", {"7"}}}));
    EXPECT_EQ(remembered, std::vector<std::string>{file});
    EXPECT_EQ(a.step(), Step::entering);
    EXPECT_FALSE(a.bt_close->IsShown()) << "nothing closes the assistant while it sends";
    EXPECT_TRUE(a.bt_cancel->IsShown());

    // However long the frame takes to go out, the wait starts only then.
    run_loop_for(std::chrono::milliseconds(400));
    EXPECT_EQ(a.step(), Step::entering);
    // The report that the frame was sent is what starts the wait. Until it comes, the assistant
    // stays in entering however much time passes.
    a.line_report(report(7, &DmxConfigPacket::enter_bootloader, SendReport::Outcome::sent));
    EXPECT_EQ(a.step(), Step::waiting);
    EXPECT_TRUE(contains(a.step_text(), "Waiting for the tubes' bootloader: ")) << a.step_text();
    EXPECT_TRUE(run_loop_until([&] { return a.step() == Step::sending; }, std::chrono::seconds(5)));
    EXPECT_EQ(events.back(), (Event{"start_fw_update", {"7", file}}));
    EXPECT_TRUE(a.owns_transfer());

    // A report with no chunks yet comes first, as the starting point of the transfer, then one
    // with 4 of 10 chunks. Both belong to the same transfer, which the assistant owns from
    // start_fw_update until it completes or fails.
    a.transfer_sent(sent_after(0));
    a.transfer_sent(sent_after(4));
    EXPECT_EQ(utf8(a.lb_bytes->GetLabel()), "256 of 640 bytes");
    EXPECT_EQ(utf8(a.lb_chunks->GetLabel()), "4 of 10 chunks");
    EXPECT_EQ(utf8(a.lb_target->GetLabel()), "\u2192 tube 7");
    // Only the start of the time is compared, because the estimate depends on how fast the test
    // runs. "About 0:0" accepts anything below ten seconds.
    EXPECT_TRUE(contains(utf8(a.lb_time_left->GetLabel()), "About 0:0")) << utf8(a.lb_time_left->GetLabel());
    EXPECT_EQ(a.ga_progress->GetValue(), 400);

    // The hash reaches the assistant with the final report, and the result text must quote it as
    // given, together with the size, the chunks, the target and the file name.
    FirmwareSent done = sent_after(10);
    done.sha256 = sha256_hex(firmware_bytes(640));
    a.transfer_completed(done);
    EXPECT_EQ(a.step(), Step::done);
    EXPECT_FALSE(a.owns_transfer());
    EXPECT_EQ(a.result_text(), "Sent 640 bytes in 10 chunks to tube 7 from 'tube-2.1.bin'.\nSHA-256 of what was sent: " +
                                   done.sha256);
    EXPECT_TRUE(a.bt_exit_bootloader->IsShown());
    EXPECT_TRUE(a.bt_signalize_firmware->IsShown());
    EXPECT_FALSE(a.bt_retry->IsShown());

    events.clear();
    click(a.bt_signalize_firmware);
    click(a.bt_exit_bootloader);
    EXPECT_EQ(events, (std::vector<Event>{{"signalize_firmware", {"7"}}, {"exit_bootloader", {"7"}}}));
    // The reports arrive in the opposite order to the clicks. Each line of the result must
    // therefore be matched by the command in the reported frame, not by which button was pressed
    // first. The second one was dropped, so its reason has to appear in the text.
    a.line_report(report(7, &DmxConfigPacket::exit_bootloader, SendReport::Outcome::sent));
    a.line_report(report(7, &DmxConfigPacket::show_firmware_version, SendReport::Outcome::dropped, "no port is open"));
    EXPECT_TRUE(contains(a.result_text(), "\nExit Bootloader \u2192 tube 7: on the line.")) << a.result_text();
    EXPECT_TRUE(contains(a.result_text(), "\nSignalize Firmware Version \u2192 tube 7: not sent (no port is open)."))
        << a.result_text();
}

// With the tubes already in their bootloader there is no Enter Bootloader event and no wait, so
// the spin control is disabled and the step goes from ready straight to sending. The target
// "65536" is how all tubes appear in an event's arguments.
TEST_F(AssistantTest, TubesInTheirBootloaderGetTheFileAtOnce) {
    FirmwareAssistantChoice choice;
    choice.in_bootloader = true;
    FirmwareAssistant& a = open(choice);
    EXPECT_FALSE(a.sp_wait->IsEnabled());
    start(a);
    EXPECT_EQ(events, (std::vector<Event>{{"start_fw_update", {"65536", file}}}));
    EXPECT_EQ(a.step(), Step::sending);
}

TEST_F(AssistantTest, CancelInEachStepSaysWhatWentOutAndRetryStartsFromTheSizeFrame) {
    struct Row {
        const char* label;
        std::function<void(FirmwareAssistant&)> reach;  // from Start to the step the cancel lands in
        // The number of events also picks the wait further down: more than one means that the row
        // gets as far as the transfer.
        std::vector<Event> raised;                      // by Start and Cancel
        // Left empty in the row that cancels a running transfer, where the expected text is
        // written out in the check itself.
        std::string told;                               // what went out
    };
    const auto entered = [](FirmwareAssistant& a) {
        a.line_report(report(ALL_TUBES, &DmxConfigPacket::enter_bootloader, SendReport::Outcome::sent));
    };
    const Row rows[] = {
        {"before Enter Bootloader is on the wire", [](FirmwareAssistant&) {},
         {{"enter_bootloader", {"65536"}}},
         "The firmware update was cancelled before the firmware: no firmware data went out.\n" + WHAT_NOW},
        {"in the wait", entered, {{"enter_bootloader", {"65536"}}},
         "The firmware update was cancelled before the firmware: Enter Bootloader went out to all tubes, no firmware "
         "data.\n" + WHAT_NOW},
        {"during the transfer",
         [&](FirmwareAssistant& a) {
             entered(a);
             ASSERT_TRUE(run_loop_until([&] { return a.step() == Step::sending; }));
         },
         {{"enter_bootloader", {"65536"}}, {"start_fw_update", {"65536", ""}}, {"cancel_fw_update", {}}},
         ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        events.clear();
        FirmwareAssistantChoice choice;
        // The row that must reach the transfer gets no wait at all. The other two get a minute, so
        // the wait can't run out before Cancel is clicked.
        choice.wait = std::chrono::milliseconds(row.raised.size() > 1 ? 0 : 60000);
        FirmwareAssistant& a = open(choice);
        start(a);
        row.reach(a);
        click(a.bt_cancel);
        // Only a cancel during the transfer passes through this step. The click merely asks for
        // the stop: the assistant still owns the transfer, and Cancel is disabled against a second
        // click, until transfer_failed() reports the end. The other rows are already in stopped
        // here.
        if (a.step() == Step::cancelling) {
            EXPECT_FALSE(a.bt_cancel->IsEnabled());
            EXPECT_TRUE(a.owns_transfer());
            // One more progress report may arrive after the cancel, and it must not bring the step
            // back to sending. Two chunks are 128 bytes, the same figures as in the failure text.
            a.transfer_sent(sent_after(2));
            a.transfer_failed(
                "The firmware update was cancelled.\n2 chunks of 10 (128 bytes of 640) were sent: the tubes wait in "
                "their bootloader and need the update again.");
        }
        // Even the row cancelled before its frame was reported ends in stopped and not in ready,
        // so Retry and Exit Bootloader are offered there too.
        EXPECT_EQ(a.step(), Step::stopped);
        EXPECT_EQ(a.step_text(), "Firmware update cancelled.");
        std::vector<Event> raised = row.raised;
        // The table leaves the path of start_fw_update blank, and it is put in here on a copy. The
        // check by name matters, because the other events have fewer arguments and no args[1].
        for (Event& e : raised) {
            if (e.name == "start_fw_update") e.args[1] = file;
        }
        EXPECT_EQ(events, raised);
        if (row.told.empty()) {
            // The first two lines are the transfer's own message, passed through unchanged. The
            // assistant adds the line about Enter Bootloader and the advice on what to do next.
            EXPECT_EQ(a.result_text(),
                      "The firmware update was cancelled.\n2 chunks of 10 (128 bytes of 640) were sent: the tubes wait "
                      "in their bootloader and need the update again.\nEnter Bootloader had gone out to all tubes "
                      "before the transfer.\n" + WHAT_NOW);
        } else {
            EXPECT_EQ(a.result_text(), row.told);
        }
        EXPECT_TRUE(a.bt_retry->IsShown());
        EXPECT_TRUE(a.bt_exit_bootloader->IsShown());
        EXPECT_TRUE(a.bt_close->IsShown());
        EXPECT_FALSE(a.bt_cancel->IsShown());
        // The picker stays locked while the assistant is stopped, so Retry sends the file that was
        // chosen at Start.
        EXPECT_FALSE(a.fp_file->IsEnabled());

        // Retry: the whole file again, without Enter Bootloader or a wait.
        events.clear();
        click(a.bt_retry);
        EXPECT_EQ(events, (std::vector<Event>{{"start_fw_update", {"65536", file}}}));
        EXPECT_EQ(a.step(), Step::sending);
        // A cancelled transfer and a broken one both end through transfer_failed(), yet the step
        // text must tell them apart. The cancel of the first attempt must not carry over to this
        // one.
        a.transfer_failed("The firmware update did not complete: the Config Cable stopped sending (gone).\nNothing.");
        EXPECT_EQ(a.step_text(), "Firmware update failed.");

        // Exit Bootloader: out of it, the next update starts from the beginning.
        events.clear();
        click(a.bt_exit_bootloader);
        EXPECT_EQ(events, (std::vector<Event>{{"exit_bootloader", {"65536"}}}));
        // The step returns to ready on the click, without waiting for a report from the line. The
        // bootloader box is unchecked as well, so the next Start sends Enter Bootloader again.
        EXPECT_EQ(a.step(), Step::ready);
        EXPECT_TRUE(a.bt_start->IsShown());
        EXPECT_FALSE(a.cb_in_bootloader->IsChecked());
        dlg->Destroy();
        dlg = nullptr;
    }
}

TEST_F(AssistantTest, EnterBootloaderThatDidNotGoOutStopsEverything) {
    FirmwareAssistant& a = open();
    start(a);
    // Unlike a cancel, a dropped frame leads back to ready: the tubes never received Enter
    // Bootloader, so there is nothing to retry or to leave.
    a.line_report(report(ALL_TUBES, &DmxConfigPacket::enter_bootloader, SendReport::Outcome::dropped,
                         "no port is open"));
    EXPECT_EQ(a.step(), Step::ready);
    EXPECT_EQ(a.result_text(), "Enter Bootloader did not go out to all tubes: no port is open. Nothing else was sent.");
    // Keeps the loop running a little longer, so that an event raised late by a timer would still
    // show up in the list.
    run_loop_for(std::chrono::milliseconds(300));
    EXPECT_EQ(events, (std::vector<Event>{{"enter_bootloader", {"65536"}}}));
}

// Retry asks no question, but it repeats the checks on the cable and the file, since both can
// change while the assistant is stopped. A failed check raises no event and leaves the step at
// stopped, so Retry can be tried again.
TEST_F(AssistantTest, RetryChecksTheCableAndTheFileAgain) {
    FirmwareAssistantChoice choice;
    choice.in_bootloader = true;
    FirmwareAssistant& a = open(choice);
    start(a);
    a.transfer_failed("The firmware update did not complete.");
    events.clear();
    connected = false;
    wxTEST_DIALOG(click(a.bt_retry), error_message(text::NOT_CONNECTED));
    connected = true;
    std::filesystem::remove(file);
    wxTEST_DIALOG(click(a.bt_retry), error_message(text::FW_FILE_NOT_FOUND));
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(a.step(), Step::stopped);
}

// The wait is held in milliseconds but shown in seconds: 3500 ms goes in as 3.5, and 0.2 comes
// back as 200 ms. TransferDataFromWindow() copies the controls into the choice, so it has to run
// before choice() is read.
TEST_F(AssistantTest, TheChoiceGoesInAndComesBack) {
    FirmwareAssistantChoice choice;
    choice.file = file;
    choice.all_tubes = false;
    choice.address = "12";
    choice.in_bootloader = true;
    choice.wait = std::chrono::milliseconds(3500);
    FirmwareAssistant& a = open(choice);
    EXPECT_EQ(utf8(a.fp_file->GetPath()), file);
    EXPECT_FALSE(a.cb_all_tubes->IsChecked());
    EXPECT_EQ(utf8(a.en_target->GetValue()), "12");
    EXPECT_TRUE(a.cb_in_bootloader->IsChecked());
    EXPECT_DOUBLE_EQ(a.sp_wait->GetValue(), 3.5);
    set_check(a.cb_all_tubes, true);
    EXPECT_FALSE(a.en_target->IsEnabled());
    a.sp_wait->SetValue(0.2);
    a.TransferDataFromWindow();
    EXPECT_TRUE(a.choice().all_tubes);
    EXPECT_EQ(a.choice().wait, std::chrono::milliseconds(200));
}

// ---- The whole update through the window, on the line ------------------------------------------

// Runs a script while the assistant is really shown: each step waits for its condition, then acts.
// Message boxes that come up meanwhile are answered from `answers` (their text must contain the
// answer's text). Gives up after 20 s, with the assistant closed.
class AssistantScript : public wxModalDialogHook {
public:
    // Inside this class, Step means this struct. The test lambdas outside it use the alias for the
    // assistant's own steps.
    struct Step {
        const char* what;
        std::function<bool(FirmwareAssistant&)> ready;
        std::function<void(FirmwareAssistant&)> act;
    };
    // Answers are used up in order, one for each message box. A box that finds none left fails the
    // test.
    struct Answer {
        std::string contains;
        int button;
    };
    AssistantScript(std::vector<Step> steps, std::deque<Answer> answers)
        : steps_(std::move(steps)), answers_(std::move(answers)) {
        // The hook sees the modal dialogs opened while it is registered, so the script has to be
        // constructed before the assistant is opened.
        Register();
    }
    ~AssistantScript() override { Unregister(); }
    // True as soon as the last step begins to act, because the position moves on before act is
    // called.
    bool finished() const { return next_ == steps_.size(); }

protected:
    // wxWidgets calls this before a modal dialog is shown. Any result other than wxID_NONE becomes
    // the return value of ShowModal() and the dialog never appears, which is how questions are
    // answered without a user.
    int Enter(wxDialog* dialog) override {
        if (auto* message = dynamic_cast<wxMessageDialog*>(dialog)) {
            if (answers_.empty()) {
                ADD_FAILURE() << "unexpected message: " << utf8(message->GetMessage());
                return wxID_CANCEL;
            }
            // Copied before pop_front(), which destroys the element in the queue.
            const Answer answer = answers_.front();
            answers_.pop_front();
            EXPECT_TRUE(contains(utf8(message->GetMessage()), answer.contains)) << utf8(message->GetMessage());
            return answer.button;
        }
        auto* assistant = dynamic_cast<FirmwareAssistant*>(dialog);
        if (assistant == nullptr) {
            ADD_FAILURE() << "unexpected dialog " << utf8(dialog->GetTitle());
            return wxID_CANCEL;
        }
        const auto began = std::chrono::steady_clock::now();
        // The ticks are handled by the event loop that runs while the assistant is modal, so the
        // steps act on an open window although the code that opened it has not returned yet. Each
        // tick performs at most one step.
        timer_.Bind(wxEVT_TIMER, [this, assistant, began](wxTimerEvent&) {
            if (next_ < steps_.size() && steps_[next_].ready(*assistant)) {
                const Step& step = steps_[next_++];
                SCOPED_TRACE(step.what);
                step.act(*assistant);
            } else if (std::chrono::steady_clock::now() - began > std::chrono::seconds(20)) {
                // Also reached when all the steps have run but the assistant is still open, which
                // is reported as "its end". The timer is stopped so that the failure is recorded
                // once, and EndModal() lets the test go on to fail instead of hanging.
                ADD_FAILURE() << "the script stopped at: " << (next_ < steps_.size() ? steps_[next_].what : "its end");
                timer_.Stop();
                assistant->EndModal(wxID_CLOSE);
            }
        });
        timer_.Start(20);
        return wxID_NONE;  // shown for real
    }
    void Exit(wxDialog*) override {}

private:
    std::vector<Step> steps_;
    std::deque<Answer> answers_;
    std::size_t next_ = 0;
    wxTimer timer_;
};

class AssistantOnTheLine : public WindowTestBase {
protected:
    // What the line saw, in the order sent: each frame's command, and each transfer's chunks.
    struct Line {
        std::vector<std::uint8_t> commands;
        std::vector<Bytes> transfers;  // the data of each transfer, from its size frame on
    };
    static Line line_of(const std::vector<test_support::LineSend>& sends) {
        Line line;
        for (const auto& send : sends) {
            const DecodedFrame frame = decoded(send);
            line.commands.push_back(frame.command);
            // A size frame opens a new transfer, so a Retry is collected apart from the attempt
            // before it. The first four parameter bytes of a chunk frame are not file data and are
            // skipped. A chunk with no size frame before it is listed among the commands but
            // belongs to no transfer.
            if (frame.command == 0x52) line.transfers.emplace_back();
            if (frame.command == 0x53 && !line.transfers.empty()) {
                line.transfers.back().insert(line.transfers.back().end(), frame.parameters.begin() + 4,
                                             frame.parameters.end());
            }
        }
        return line;
    }
};

// The case: Cancel half way leaves the tubes in their bootloader with part of the file;
// Retry sends it whole, and the line carries the file's SHA-256; Exit Bootloader follows.
TEST_F(AssistantOnTheLine, CancelHalfWayThenRetryPutsTheWholeFileOnTheLine) {
    auto pacer = std::make_unique<test_support::RecordingPacer>();
    // Taken before the pacer is moved into the rig, which owns it from then on. The pointer may be
    // used only while the rig is alive.
    test_support::RecordingPacer* pauses = pacer.get();
    WindowRig rig({}, std::move(pacer));
    rig.scan_and_connect();
    // 657 bytes: ten full chunks and a last one of 17 bytes, so the short final chunk is covered
    // as well.
    const Bytes image = firmware_bytes(64 * 10 + 17);
    const std::string path = write_file(home.dir() / "tube-2.1.bin", image);
    rig.ui->fp_fw_file->SetPath(u8(path));
    // The transfer is held before its fourth chunk (pauses: after the size frame, then one
    // before each chunk).
    pauses->hold_pauses(4);

    guard_->let_through = true;
    AssistantScript script(
        {
            {"Start", [](FirmwareAssistant& a) { return a.step() == Step::ready; },
             [](FirmwareAssistant& a) {
                 a.sp_wait->SetValue(0.1);
                 click(a.bt_start);
             }},
            {"Cancel half way", [&](FirmwareAssistant& a) { return a.step() == Step::sending && pauses->wait_held(std::chrono::milliseconds(0)); },
             [&](FirmwareAssistant& a) {
                 // The cancel goes in while the transfer is held. Releasing the pause first could
                 // let another chunk out and change the expected count of 3 chunks, 192 bytes.
                 click(a.bt_cancel);
                 pauses->release_pauses();
             }},
            {"Retry", [](FirmwareAssistant& a) { return a.step() == Step::stopped; },
             [](FirmwareAssistant& a) {
                 EXPECT_TRUE(contains(a.result_text(), "The firmware update was cancelled.\n3 chunks of 11 (192 bytes "
                                                       "of 657) were sent"))
                     << a.result_text();
                 click(a.bt_retry);
             }},
            {"Exit Bootloader", [](FirmwareAssistant& a) { return a.step() == Step::done; },
             [&](FirmwareAssistant& a) {
                 EXPECT_TRUE(contains(a.result_text(), "SHA-256 of what was sent: " + sha256_hex(image)))
                     << a.result_text();
                 click(a.bt_exit_bootloader);
             }},
            {"Close", [](FirmwareAssistant& a) { return contains(a.result_text(), "Exit Bootloader \u2192 all tubes: on the line."); },
             [](FirmwareAssistant& a) { click(a.bt_close); }},
        },
        {{"Do you really want to flash the tubes with a new firmware?\n'tube-2.1.bin' (657 bytes) \u2192 all tubes",
          wxID_YES}});
    // Returns only after the assistant has closed: the whole script runs inside this call.
    choose(rig.ui, rig.ui->me_update_firmware);
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(rig.ui->firmware_assistant(), nullptr);

    const Line line = line_of(rig.pty.sends_after_quiet(std::chrono::milliseconds(200)));
    // Enter Bootloader, the size, three chunks, then the size again, 11 chunks and Exit
    // Bootloader. There is no second 0x50, since Retry sends the file without entering the
    // bootloader again.
    std::vector<std::uint8_t> expected{0x50, 0x52, 0x53, 0x53, 0x53, 0x52};
    expected.insert(expected.end(), 11, 0x53);
    expected.push_back(0x51);
    EXPECT_EQ(line.commands, expected);
    ASSERT_EQ(line.transfers.size(), 2u);
    // What went out before the cancel must be exactly the beginning of the file, and the second
    // transfer must start again from the first byte, not from where the first one stopped.
    EXPECT_EQ(line.transfers[0], Bytes(image.begin(), image.begin() + 192));
    EXPECT_EQ(sha256_hex(line.transfers[1]), sha256_hex(image));
    // The file is remembered for the next start, and the panel shows it.
    EXPECT_EQ(rig.ui->settings().firmware_file, path);
    // The line breaks on both sides make this match a whole line of the settings file, not part of
    // a longer key or path.
    EXPECT_TRUE(contains(home.config_text(), "\nfirmware_file = " + path + "\n"));
    EXPECT_EQ(utf8(rig.ui->fp_fw_file->GetPath()), path);
}

// The same from the keyboard alone: Ctrl+U opens it, Return starts (the question answered Yes),
// Return during the transfer does nothing, Escape cancels, Alt+R retries, Alt+X leaves the
// bootloader, Escape closes.
TEST_F(AssistantOnTheLine, TheKeyboardAloneDoesIt) {
    auto pacer = std::make_unique<test_support::RecordingPacer>();
    test_support::RecordingPacer* pauses = pacer.get();
    WindowRig rig({}, std::move(pacer));
    rig.scan_and_connect();
    // 384 bytes, exactly six chunks, this time without a short one at the end.
    const Bytes image = firmware_bytes(64 * 6);
    const std::string path = write_file(home.dir() / "tube-2.1.bin", image);
    rig.ui->fp_fw_file->SetPath(u8(path));
    pauses->hold_pauses(3);
    rig.ui->Show();
    rig.ui->Raise();
    ASSERT_TRUE(run_loop_until([&] { return gtk::mapped(rig.ui); }));
    rig.ui->cb_cables->SetFocus();  // the window's first control: a text entry Ctrl+U must not stop at

    guard_->let_through = true;
    // The click test can do without this, but a key sent before the assistant is on the screen
    // would not reach it.
    auto shown = [](FirmwareAssistant& a) { return gtk::mapped(&a); };
    AssistantScript script(
        {
            {"Return starts", [&](FirmwareAssistant& a) { return shown(a) && a.step() == Step::ready; },
             [](FirmwareAssistant& a) {
                 a.sp_wait->SetValue(0.0);
                 EXPECT_TRUE(gtk::send_key(&a, gtk::KEY_RETURN));
             }},
            {"Escape cancels", [&](FirmwareAssistant& a) { return a.step() == Step::sending && pauses->wait_held(std::chrono::milliseconds(0)); },
             [&](FirmwareAssistant& a) {
                 // Return pressed by habit cancels nothing.
                 EXPECT_TRUE(gtk::send_key(&a, gtk::KEY_RETURN));
                 // Gives the Return key time to be handled. The transfer is held meanwhile, so a
                 // step other than sending could only come from the key.
                 run_loop_for(std::chrono::milliseconds(100));
                 EXPECT_EQ(a.step(), Step::sending);
                 EXPECT_TRUE(gtk::send_key(&a, gtk::KEY_ESCAPE));
                 // Let the key arrive, then let the held chunk pause end.
                 run_loop_until([&] { return a.step() == Step::cancelling; }, std::chrono::seconds(5));
                 pauses->release_pauses();
             }},
            {"Alt+R retries", [](FirmwareAssistant& a) { return a.step() == Step::stopped; },
             [](FirmwareAssistant& a) { EXPECT_TRUE(gtk::send_key(&a, 'r', gtk::ALT)); }},
            {"Alt+X leaves the bootloader", [](FirmwareAssistant& a) { return a.step() == Step::done; },
             [](FirmwareAssistant& a) { EXPECT_TRUE(gtk::send_key(&a, 'x', gtk::ALT)); }},
            {"Escape closes", [](FirmwareAssistant& a) { return contains(a.result_text(), "Exit Bootloader \u2192 all tubes: on the line."); },
             [](FirmwareAssistant& a) { EXPECT_TRUE(gtk::send_key(&a, gtk::KEY_ESCAPE)); }},
        },
        {{"'tube-2.1.bin' (384 bytes) \u2192 all tubes", wxID_YES}});
    EXPECT_TRUE(gtk::send_key(rig.ui, 'u', gtk::CONTROL));
    // The shortcut opens the assistant from the event loop, so the test has to run that loop
    // itself. The 25 seconds are longer than the script's own 20, so a stuck script can first
    // report the step at which it stopped.
    EXPECT_TRUE(run_loop_until([&] { return script.finished() && rig.ui->firmware_assistant() == nullptr; },
                               std::chrono::seconds(25)));

    const Line line = line_of(rig.pty.sends_after_quiet(std::chrono::milliseconds(200)));
    ASSERT_EQ(line.transfers.size(), 2u);
    EXPECT_EQ(line.transfers[0].size(), 2u * 64) << "cancelled before its third chunk";
    EXPECT_EQ(sha256_hex(line.transfers[1]), sha256_hex(image));
    // Checks just the two ends of the exchange, Enter Bootloader first and Exit Bootloader last.
    // The click test compares the full sequence.
    EXPECT_EQ(line.commands.front(), 0x50);
    EXPECT_EQ(line.commands.back(), 0x51);
}

}  // namespace
