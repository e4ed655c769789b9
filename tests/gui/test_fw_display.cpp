// The firmware progress display: opened application-modal, carried by its one-second timer from
// the value the worker stores, gone at 100 or on a failure, and the whole window path of a
// transfer on a pseudo-terminal.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <mutex>
#include <thread>

#include "window_rig.h"
#include "protocol/frame_decoder.h"

using namespace orven;

using namespace gui_test;

namespace {

const std::string FW_TITLE = "Firmware Update";
const std::string FW_MESSAGE = "Firmware is updating. Please wait.\nDo not interrupt transfer or disconnect tubes!";

bool has_text(wxWindow* root, const std::string& label) {
    for (wxWindow* child : root->GetChildren()) {
        if (auto* text = dynamic_cast<wxStaticText*>(child); text && utf8(text->GetLabel()) == label) return true;
        if (has_text(child, label)) return true;
    }
    return false;
}

// Takes any message box with title "Error" and records its text (for messages whose order
// between two threads is not fixed). It is read for a while, as a user would: what arrives
// meanwhile is handled while it is up.
class RecordError : public wxExpectModal<wxMessageDialog> {
public:
    explicit RecordError(std::vector<std::string>* seen) : wxExpectModal<wxMessageDialog>(wxID_OK), seen_(seen) {
        m_description = "an error message";
    }

protected:
    int OnInvoked(wxMessageDialog* dlg) const override {
        EXPECT_EQ(utf8(dlg->GetTitle()), "Error");
        EXPECT_EQ(dlg->GetMessageDialogStyle() & wxICON_MASK, wxICON_ERROR);
        seen_->push_back(utf8(dlg->GetMessage()));
        run_loop_for(std::chrono::milliseconds(300));
        return m_id;
    }

private:
    std::vector<std::string>* seen_;
};

// A message box as `expected` checks it, noting that it was shown.
class Noting : public ExpectMessage {
public:
    Noting(ExpectMessage expected, bool* shown) : ExpectMessage(std::move(expected)), shown_(shown) {}

protected:
    int OnInvoked(wxMessageDialog* dlg) const override {
        *shown_ = true;
        return ExpectMessage::OnInvoked(dlg);
    }

private:
    bool* shown_;
};

class FwDisplayTest : public WindowTestBase {};

TEST_F(FwDisplayTest, TimerCarriesTheProgressAndTheDisplayHidesAt100) {
    auto ui = make_window();
    ui->set_fw_update_progress(55);
    run_in_loop([&] { ui->show_fw_update_dlg(); });
    wxGenericProgressDialog* dlg = ui->fw_progress().dialog();
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(ui->fw_progress().progress(), 0.0);  // every transfer starts from 0
    EXPECT_EQ(utf8(dlg->GetTitle()), FW_TITLE);
    EXPECT_TRUE(has_text(dlg, FW_MESSAGE));
    EXPECT_EQ(dlg->GetParent(), nullptr);
    EXPECT_EQ(dlg->FindWindow(wxID_CANCEL), nullptr);
    EXPECT_EQ(dlg->GetRange(), 100);
    EXPECT_TRUE(dlg->IsShown());
    EXPECT_FALSE(ui->IsEnabled());  // modal to the whole application
    ASSERT_NE(ui->fw_progress().timer(), nullptr);
    EXPECT_TRUE(ui->fw_progress().timer()->IsRunning());
    EXPECT_EQ(ui->fw_progress().timer()->GetInterval(), 1000);

    // The worker only stores a number; the display follows on the timer's next tick.
    std::thread([&] { ui->set_fw_update_progress(42.9); }).join();
    EXPECT_EQ(dlg->GetValue(), 0);
    EXPECT_TRUE(run_loop_until([&] { return dlg->GetValue() == 42; }, std::chrono::seconds(5)));
    EXPECT_TRUE(ui->fw_progress().timer()->IsRunning());

    std::thread([&] { ui->set_fw_update_progress(100.0); }).join();
    EXPECT_TRUE(run_loop_until([&] { return ui->fw_progress().dialog() == nullptr; }, std::chrono::seconds(5)));
    EXPECT_FALSE(ui->fw_progress().timer()->IsRunning());
    EXPECT_TRUE(ui->IsEnabled());

    // A second transfer gets a display (and a timer) of its own.
    run_in_loop([&] { ui->show_fw_update_dlg(); });
    ASSERT_NE(ui->fw_progress().dialog(), nullptr);
    EXPECT_TRUE(ui->fw_progress().timer()->IsRunning());
    ui->set_fw_update_progress(100.0);
    EXPECT_TRUE(run_loop_until([&] { return ui->fw_progress().dialog() == nullptr; }, std::chrono::seconds(5)));
}

TEST_F(FwDisplayTest, FailureFromTheWorkerClosesTheDisplayAndTellsTheUser) {
    auto ui = make_window();
    run_in_loop([&] { ui->show_fw_update_dlg(); });
    ui->set_fw_update_progress(30.0);
    ASSERT_TRUE(run_loop_until([&] { return ui->fw_progress().dialog()->GetValue() == 30; }, std::chrono::seconds(5)));

    std::thread([&] { ui->fw_update_failed("the cable stopped sending"); }).join();
    EXPECT_NE(ui->fw_progress().dialog(), nullptr);  // only the GUI thread closes it
    wxTEST_DIALOG(EXPECT_TRUE(run_loop_until([&] { return ui->fw_progress().dialog() == nullptr; })),
                  ExpectMessage("Tube Firmware Update failed.\nthe cable stopped sending", "Error", wxOK, wxICON_ERROR, wxID_OK));
    EXPECT_FALSE(ui->fw_progress().timer()->IsRunning());
    EXPECT_TRUE(ui->IsEnabled());
    run_loop_for(std::chrono::milliseconds(1200));  // the stopped timer does not tick again
}

// The cable lost during a transfer and the transfer's failure arrive from two threads in either
// order: the user reads one message, the transfer's, and the window shows not connected. A cable
// lost after a transfer completed is a loss of its own, told after the Info.
TEST_F(FwDisplayTest, ACableLostWithTheTransferIsToldOnceInTheTransfersMessage) {
    const std::string failed = "Tube Firmware Update failed.\nthe cable stopped sending";
    struct Row {
        const char* order;
        bool lost_first;
    };
    for (const Row& row : {Row{"lost, then failed", true}, Row{"failed, then lost", false}}) {
        SCOPED_TRACE(row.order);
        auto ui = make_window();
        ui->cable_connected();
        run_in_loop([&] { ui->show_fw_update_dlg(); });
        std::thread([&] {
            if (row.lost_first) ui->cable_lost("write failed");
            ui->fw_update_failed("the cable stopped sending");
            if (!row.lost_first) ui->cable_lost("write failed");
        }).join();
        std::vector<std::string> seen;
        wxTEST_DIALOG(EXPECT_TRUE(run_loop_until([&] {
                          return !seen.empty() && utf8(ui->lb_status->GetLabel()) == "Not Connected";
                      })),
                      RecordError(&seen));
        run_loop_for(std::chrono::milliseconds(200));  // nothing follows
        EXPECT_EQ(seen, std::vector<std::string>{failed});
        EXPECT_EQ(ui->fw_progress().dialog(), nullptr);
        EXPECT_EQ(utf8(ui->lb_connection->GetLabel()), "Not connected: the cable was lost (write failed)");
    }

    auto ui = make_window();
    ui->cable_connected();
    run_in_loop([&] { ui->show_fw_update_dlg(); });
    std::thread([&] { ui->cable_lost("write failed"); }).join();
    run_loop_for(std::chrono::milliseconds(100));
    ui->set_fw_update_progress(100.0);
    bool told = false;
    wxTEST_DIALOG(EXPECT_TRUE(run_loop_until([&] { return told; }, std::chrono::seconds(5))),
                  Noting(ExpectMessage("Config Cable lost", "Error", wxOK, wxICON_ERROR, wxID_OK, true), &told));
}

TEST(FwProgressOnItsOwn, TellsTheEndOnceWhenTheDisplayIsGone) {
    struct Told {
        int done = 0;
        std::vector<std::string> failed;
        bool dialog_gone_when_told = true;
    } told;
    FwProgress* self = nullptr;
    FwProgress progress(
        [&] {
            ++told.done;
            told.dialog_gone_when_told &= self->dialog() == nullptr;
        },
        [&](const std::string& reason) {
            told.failed.push_back(reason);
            told.dialog_gone_when_told &= self->dialog() == nullptr;
        });
    self = &progress;

    // Completed: the owner hears it once, after the display closed.
    run_in_loop([&] { progress.show(); });
    std::thread([&] { progress.set_progress(100.0); }).join();
    EXPECT_TRUE(run_loop_until([&] { return told.done == 1; }, std::chrono::seconds(5)));
    run_loop_for(std::chrono::milliseconds(1200));
    EXPECT_EQ(told.done, 1);
    EXPECT_TRUE(told.failed.empty());

    // Failed: the worker's reason reaches the owner; no completion follows.
    run_in_loop([&] { progress.show(); });
    std::thread([&] { progress.failed("the cable stopped sending"); }).join();
    EXPECT_TRUE(run_loop_until([&] { return !told.failed.empty(); }, std::chrono::seconds(5)));
    EXPECT_EQ(told.failed, std::vector<std::string>{"the cable stopped sending"});
    progress.set_progress(100.0);
    run_loop_for(std::chrono::milliseconds(1200));
    EXPECT_EQ(told.done, 1);
    EXPECT_TRUE(told.dialog_gone_when_told);
}

class FwTransferTest : public WindowTestBase {
protected:
    std::string write_file(const std::string& name, std::size_t size) {
        const std::string path = (home.dir() / name).string();
        std::ofstream out(path, std::ios::binary);
        for (std::size_t i = 0; i < size; ++i) out.put(static_cast<char>((i * 7 + 3) & 0xFF));
        return path;
    }
};

TEST_F(FwTransferTest, ConfirmationNoSendsNothingYesStreamsTheFileBehindTheDisplay) {
    WindowRig rig;
    rig.scan_and_connect();
    const std::string path = write_file("fw.bin", 150);
    rig.ui->fp_fw_file->SetPath(u8(path));

    const std::string asked = text::fw_update("fw.bin", "150 bytes", "all tubes");
    wxTEST_DIALOG(click(rig.ui->bt_start_firmware_update), question(asked, wxID_NO));
    EXPECT_EQ(rig.ui->fw_progress().dialog(), nullptr);
    EXPECT_TRUE(rig.pty.sends_after_quiet(std::chrono::milliseconds(300)).empty());

    wxTEST_DIALOG(run_in_loop([&] { click(rig.ui->bt_start_firmware_update); }), question(asked, wxID_YES));
    EXPECT_NE(rig.ui->fw_progress().dialog(), nullptr);
    EXPECT_FALSE(rig.ui->IsEnabled());
    // The display closes, then the user is told what was sent where.
    bool told = false;
    wxTEST_DIALOG(EXPECT_TRUE(run_loop_until([&] { return told; }, std::chrono::seconds(10))),
                  Noting(info_message(text::fw_done("fw.bin", "150 bytes", "all tubes")), &told));
    EXPECT_EQ(rig.ui->fw_progress().dialog(), nullptr);
    EXPECT_TRUE(rig.ui->IsEnabled());
    EXPECT_EQ(rig.ui->fw_progress().progress(), 100.0);

    auto sends = rig.pty.wait_sends(4, std::chrono::seconds(5));
    ASSERT_EQ(sends.size(), 4u);
    EXPECT_EQ(decoded(sends[0]).command, 0x52);
    EXPECT_EQ(decoded(sends[0]).parameters, (std::vector<std::uint8_t>{0, 0, 0, 150}));
    std::vector<std::uint8_t> data;
    const std::uint8_t remaining[] = {150, 86, 22};
    for (std::size_t i = 0; i < 3; ++i) {
        DecodedFrame chunk = decoded(sends[1 + i]);
        EXPECT_EQ(chunk.command, 0x53);
        ASSERT_GE(chunk.parameters.size(), 5u);
        EXPECT_EQ(chunk.parameters[3], remaining[i]);
        data.insert(data.end(), chunk.parameters.begin() + 4, chunk.parameters.end());
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(data, file);
}

// Answers the question Yes, after something happened to the file meanwhile.
class YesAfter : public ExpectMessage {
public:
    YesAfter(ExpectMessage expected, std::function<void()> meanwhile)
        : ExpectMessage(std::move(expected)), meanwhile_(std::move(meanwhile)) {}

protected:
    int OnInvoked(wxMessageDialog* dlg) const override {
        const int answer = ExpectMessage::OnInvoked(dlg);
        meanwhile_();
        return answer;
    }

private:
    std::function<void()> meanwhile_;
};

// The Info after a transfer counts the data chunks reported on the wire, not the file: a file
// that grew after the question was answered is sent (and told) as the transfer read it.
TEST_F(FwTransferTest, InfoTellsTheBytesThatWentOnTheLineInOneMonitorLine) {
    WindowRig rig;
    rig.scan_and_connect();
    const std::string path = write_file("fw.bin", 150);
    rig.ui->fp_fw_file->SetPath(u8(path));

    wxTEST_DIALOG(run_in_loop([&] { click(rig.ui->bt_start_firmware_update); }),
                  YesAfter(question(text::fw_update("fw.bin", "150 bytes", "all tubes"), wxID_YES),
                           [&] { write_file("fw.bin", 200); }));
    bool told = false;
    wxTEST_DIALOG(EXPECT_TRUE(run_loop_until([&] { return told; }, std::chrono::seconds(10))),
                  Noting(info_message(text::fw_done("fw.bin", "200 bytes", "all tubes")), &told));

    const auto sends = rig.pty.wait_sends(5, std::chrono::seconds(5));
    ASSERT_EQ(sends.size(), 5u);  // the size frame and four chunks
    EXPECT_EQ(decoded(sends[0]).parameters, (std::vector<std::uint8_t>{0, 0, 0, 200}));
    // One line for the whole transfer, after whatever went before it.
    const LineLog& log = rig.ui->line_log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(line_columns(log.back()).command, "Firmware transfer");
    EXPECT_EQ(line_columns(log.back()).arguments, "4 of 4 chunks, 200 of 200 bytes");
    EXPECT_EQ(utf8(rig.ui->lb_last_frame->GetLabel()).substr(8), "  Firmware chunk 4 of 4 \u2192 all tubes");
}

TEST_F(FwTransferTest, UnplugDuringTheTransferEndsTheDisplayWithOneMessage) {
    WindowRig rig;
    rig.scan_and_connect();
    rig.ui->fp_fw_file->SetPath(u8(write_file("big.bin", 64 * 200)));
    wxTEST_DIALOG(run_in_loop([&] { click(rig.ui->bt_start_firmware_update); }),
                  question(text::fw_update("big.bin", "12800 bytes", "all tubes"), wxID_YES));
    ASSERT_NE(rig.ui->fw_progress().dialog(), nullptr);
    ASSERT_FALSE(rig.pty.wait_sends(3, std::chrono::seconds(5)).size() < 3);

    rig.pty.close_master();
    std::vector<std::string> seen;
    // The transmitter reports the lost cable, the worker the broken transfer: one message tells
    // both, whichever report comes first.
    wxTEST_DIALOG(EXPECT_TRUE(run_loop_until([&] {
                      return rig.ui->fw_progress().dialog() == nullptr && !seen.empty() &&
                             utf8(rig.ui->lb_status->GetLabel()) == "Not Connected";
                  })),
                  RecordError(&seen));
    // Any second message would fail the test (unexpected dialog).
    run_loop_for(std::chrono::milliseconds(500));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].rfind("Tube Firmware Update failed.\nThe firmware update did not complete: the Config Cable "
                            "stopped sending (",
                            0),
              0u)
        << seen[0];
    // What went out: some chunks, so the tubes wait in their bootloader.
    EXPECT_NE(seen[0].find("were sent: the tubes wait in their bootloader and need the update again"), std::string::npos)
        << seen[0];
    EXPECT_NE(utf8(rig.ui->lb_connection->GetLabel()).find("Not connected: the cable was lost"), std::string::npos);
    EXPECT_TRUE(rig.ui->IsEnabled());
}

TEST_F(FwTransferTest, ClosingTheToolDuringATransferStillEnds) {
    const auto began = std::chrono::steady_clock::now();
    {
        WindowRig rig;
        rig.scan_and_connect();
        rig.ui->fp_fw_file->SetPath(u8(write_file("big.bin", 64 * 2000)));
        wxTEST_DIALOG(run_in_loop([&] { click(rig.ui->bt_start_firmware_update); }),
                      question(text::fw_update("big.bin", "128000 bytes", "all tubes"), wxID_YES));
        ASSERT_NE(rig.ui->fw_progress().dialog(), nullptr);
        rig.ui->CallAfter([ui = rig.ui] { ui->Close(); });
        testing::internal::CaptureStdout();
        rig.comm->run();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, "UI Exit\nCommunicator Exit\n");
    }
    // The worker and the transmitter are joined: nowhere near the ~2 minutes the file would take.
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(15));
}

}  // namespace
