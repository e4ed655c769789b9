// The cable list follows what is plugged in (injected device events), keeping the chosen entry,
// without a message for an empty list; with Auto Connect a Config Cable that appears is
// connected, but never while every port is listed; an unplugged cable is told once; and the
// cable connected last is remembered in the settings file and chosen again by an automatic scan
// with Auto Connect.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "fake_device_events.h"
#include "listed_ports.h"
#include "window_rig.h"

using namespace orven;

using namespace gui_test;

namespace {

PortInfo cable(const std::string& name) {
    return {name, "ORVEN Config Cable", "USB VID:PID=0403:6001 SER=" + name.substr(5) + " ORVEN"};
}

std::string entry(const std::string& name) {
    return name.substr(5) + " \u2014 ORVEN Config Cable (" + name.substr(5) + ")";
}

// The window program on a port list and device events the test controls; the rig's own
// pseudo-terminal (`a`) and a second one (`b`) stand for two Config Cables.
class HotPlugTest : public WindowTestBase {
protected:
    void SetUp() override {
        WindowTestBase::SetUp();
        auto listed = std::make_shared<test_support::ListedPorts>();
        ports = listed.get();
        auto source = std::make_unique<test_support::FakeDeviceEvents>();
        devices = source.get();
        WindowRig::Parts parts;
        parts.ports = [listed](const std::string&) { return listed; };
        parts.device_events = std::move(source);
        rig = std::make_unique<WindowRig>(std::move(parts));
        ui = rig->ui;
        a = rig->pty.slave_name();
        b = other.slave_name();
    }
    void TearDown() override {
        rig.reset();
        WindowTestBase::TearDown();
    }

    // The system lists `now`, then announces that `node` came or went (on the watcher's thread).
    void plug(std::vector<PortInfo> now, DeviceEvent::Kind kind, const std::string& node) {
        ports->set_ports(std::move(now));
        std::thread watcher([&] { ASSERT_TRUE(devices->emit(kind, node)); });
        watcher.join();
    }

    std::vector<std::string> listed_entries() const {
        std::vector<std::string> items;
        for (unsigned i = 0; i < ui->cb_cables->GetCount(); ++i) items.push_back(utf8(ui->cb_cables->GetString(i)));
        return items;
    }
    bool wait_list(std::size_t count) {
        return run_loop_until([&] { return ui->cb_cables->GetCount() == count; }, std::chrono::seconds(5));
    }

    test_support::PseudoTerminal other;
    test_support::ListedPorts* ports = nullptr;
    test_support::FakeDeviceEvents* devices = nullptr;
    std::unique_ptr<WindowRig> rig;
    WX_UI* ui = nullptr;
    std::string a, b;
};

TEST_F(HotPlugTest, ListFollowsPlugAndUnplugKeepingTheChosenEntry) {
    ports->set_ports({cable(a)});
    click(ui->bt_scan);
    ASSERT_EQ(listed_entries(), std::vector<std::string>{entry(a)});

    // Plugged in ahead of the chosen one: the choice stays on `a`.
    plug({cable(b), cable(a)}, DeviceEvent::Kind::added, b);
    ASSERT_TRUE(wait_list(2));
    EXPECT_EQ(listed_entries(), (std::vector<std::string>{entry(b), entry(a)}));
    EXPECT_EQ(utf8(ui->cb_cables->GetStringSelection()), entry(a));
    EXPECT_EQ(ui->cable_names(), (std::vector<std::string>{b, a}));
    EXPECT_TRUE(ui->bt_connect->IsEnabled());

    // The chosen one goes: the first left is chosen.
    plug({cable(b)}, DeviceEvent::Kind::removed, a);
    ASSERT_TRUE(wait_list(1));
    EXPECT_EQ(utf8(ui->cb_cables->GetStringSelection()), entry(b));

    // Nothing left: Connect is disabled, and no message box (the guard fails on any).
    plug({}, DeviceEvent::Kind::removed, b);
    ASSERT_TRUE(wait_list(0));
    EXPECT_FALSE(ui->bt_connect->IsEnabled());
    EXPECT_EQ(utf8(ui->lb_status->GetLabel()), "Not Connected");
}

TEST_F(HotPlugTest, WithAutoConnectACableThatAppearsIsConnectedAndItsUnplugIsToldOnce) {
    choose(ui, ui->st_auto_connect);  // told to the Communicator at once
    plug({cable(a)}, DeviceEvent::Kind::added, a);
    ASSERT_TRUE(run_loop_until([&] { return utf8(ui->lb_status->GetLabel()) == "Connected"; }));
    EXPECT_EQ(ui->connected_port(), a);
    EXPECT_EQ(utf8(ui->cb_cables->GetStringSelection()), entry(a));
    EXPECT_EQ(utf8(ui->lb_connection->GetLabel()), "Connected to '" + a + "' \u2014 ORVEN Config Cable");
    EXPECT_EQ(ui->settings().last_port, a);

    // Unplugged while idle: the cable-lost message and state, at once and once, and the list
    // without it.
    wxTEST_DIALOG(
        {
            plug({}, DeviceEvent::Kind::removed, a);
            EXPECT_TRUE(run_loop_until([&] { return utf8(ui->lb_status->GetLabel()) == "Not Connected"; }));
        },
        ExpectMessage("Config Cable lost", "Error", wxOK, wxICON_ERROR, wxID_OK, true));
    ASSERT_TRUE(wait_list(0));
    EXPECT_FALSE(ui->bt_connect->IsEnabled());
    EXPECT_EQ(utf8(ui->bt_connect->GetLabel()), "Connect");
    run_loop_for(std::chrono::milliseconds(300));
}

// "List all Cable Ports" on: listing every port never connects by itself, also with Auto
// Connect, before any scan and after a scan of every port.
TEST_F(HotPlugTest, WhileEveryPortIsListedACableThatAppearsIsNotConnected) {
    struct Row {
        const char* label;
        bool scan_first;
    };
    choose(ui, ui->st_auto_connect);
    choose(ui, ui->st_list_all_cable_ports);
    for (const Row& row : {Row{"the setting alone", false}, Row{"after a scan of every port", true}}) {
        SCOPED_TRACE(row.label);
        if (row.scan_first) {
            ports->set_ports({});
            wxTEST_DIALOG(click(ui->bt_scan), ExpectMessage(text::NO_CABLE, "Warning", wxOK, wxICON_EXCLAMATION));
        }
        plug({cable(a)}, DeviceEvent::Kind::added, a);
        ASSERT_TRUE(wait_list(1));
        run_loop_for(std::chrono::milliseconds(200));
        EXPECT_EQ(utf8(ui->lb_status->GetLabel()), "Not Connected");
        EXPECT_FALSE(rig->comm->cable().is_connected());
        EXPECT_TRUE(ui->bt_connect->IsEnabled()) << "the user connects it";
        plug({}, DeviceEvent::Kind::removed, a);
        ASSERT_TRUE(wait_list(0));
    }

    // Back to Config Cables only: a cable that appears is connected again.
    choose(ui, ui->st_list_all_cable_ports);
    wxTEST_DIALOG(click(ui->bt_scan), ExpectMessage(text::NO_CABLE, "Warning", wxOK, wxICON_EXCLAMATION));
    plug({cable(a)}, DeviceEvent::Kind::added, a);
    EXPECT_TRUE(run_loop_until([&] { return utf8(ui->lb_status->GetLabel()) == "Connected"; }));
}

TEST_F(HotPlugTest, AFailedSendAndTheRemovalOfOneCableAreToldOnce) {
    ports->set_ports({cable(a)});
    click(ui->bt_scan);
    click(ui->bt_connect);
    ASSERT_EQ(utf8(ui->lb_status->GetLabel()), "Connected");

    rig->pty.close_master();
    wxTEST_DIALOG(
        {
            click(ui->bt_restart);  // the write fails: one report of the loss
            plug({}, DeviceEvent::Kind::removed, a);  // and the device goes
            // A second report of the same loss, as a watcher and a transmitter may both send.
            std::thread([&] { ui->cable_lost("the cable was unplugged (" + a + " was removed)"); }).join();
            EXPECT_TRUE(run_loop_until([&] { return utf8(ui->lb_status->GetLabel()) == "Not Connected"; }));
            run_loop_for(std::chrono::milliseconds(300));
        },
        ExpectMessage("Config Cable lost", "Error", wxOK, wxICON_ERROR, wxID_OK, true));
    // A further message would have failed the test (unexpected dialog).
    run_loop_for(std::chrono::milliseconds(200));
}

// ---- The remembered cable ---------------------------------------------------------------------

class RememberedCableTest : public WindowTestBase {};

TEST_F(RememberedCableTest, ConnectStoresThePortInTheSettingsFile) {
    test_support::PseudoTerminal given;
    WindowRig rig({given.slave_name()});
    click(rig.ui->bt_scan);
    choose(rig.ui->cb_cables, rig.cable_entry());  // the second entry
    click(rig.ui->bt_connect);
    ASSERT_EQ(utf8(rig.ui->lb_status->GetLabel()), "Connected");
    EXPECT_EQ(rig.ui->settings().last_port, rig.pty.slave_name());
    EXPECT_NE(home.config_text().find("\nlast_port = " + rig.pty.slave_name() + "\n"), std::string::npos)
        << home.config_text();
    // A disconnect keeps it.
    click(rig.ui->bt_connect);
    EXPECT_EQ(rig.ui->settings().last_port, rig.pty.slave_name());
}

TEST_F(RememberedCableTest, AutomaticScanWithAutoConnectChoosesTheRememberedCableElseTheFirst) {
    // Two devices given with --port, listed in this order ahead of the rig's own.
    test_support::PseudoTerminal first, second;
    struct Row {
        const char* label;
        std::string remembered;
        const test_support::PseudoTerminal* expected;
    };
    const Row rows[] = {
        {"remembered and listed", second.slave_name(), &second},
        {"remembered but gone", "/dev/orven-gone", &first},
        {"nothing remembered", "", &first},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        home.write_config("[SETTINGS]\nauto_scan = True\nauto_connect = True\nlast_port = " + row.remembered + "\n");
        WindowRig rig({first.slave_name(), second.slave_name()});
        rig.ui->CallAfter([ui = rig.ui] { ui->exit(); });
        testing::internal::CaptureStdout();
        rig.comm->run();
        testing::internal::GetCapturedStdout();

        const std::string expected = row.expected->slave_name();
        EXPECT_EQ(rig.ui->connected_port(), expected);
        EXPECT_EQ(utf8(rig.ui->cb_cables->GetStringSelection()), expected.substr(5) + " \u2014 given with --port");
        EXPECT_EQ(row.expected->slave_settings().ospeed, 250000u) << "the chosen port was opened";
        // What was connected is what is remembered now.
        EXPECT_EQ(rig.ui->settings().last_port, expected);
        EXPECT_NE(home.config_text().find("\nlast_port = " + expected + "\n"), std::string::npos);
    }
}

}  // namespace
