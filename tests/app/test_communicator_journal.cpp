// The Communicator with a journal, on a pseudo-terminal: every frame on the wire is in the journal
// as the cable reported it, in the order of the line, with the cable's port and serial number and
// the job of its time; a frame never sent is there as dropped; a journal that cannot be written
// is told to the view once while the frames still go out.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/journal.h"
#include "app/journal_files.h"
#include "communicator_rig.h"
#include "protocol/dmx.h"
#include "temp_dir.h"

using namespace orven;
using namespace std::chrono_literals;
using test_support::CommunicatorRig;
using test_support::TempDir;
using ::testing::HasSubstr;
using Pace = CommunicatorRig::Pace;

namespace {

std::vector<JournalEntry> read_all(const std::filesystem::path& folder) {
    std::vector<JournalEntry> entries;
    const auto read = read_journal(folder, std::nullopt, [&](const JournalEntry& e) { entries.push_back(e); });
    EXPECT_TRUE(read) << read.words();
    if (read) {
        EXPECT_EQ(read.value().damaged, 0u);
    }
    return entries;
}

TEST(CommunicatorJournal, EveryFrameOnTheWireIsRecordedAsTheLineSawIt) {
    TempDir dir;
    auto journal = std::make_shared<LineJournal>(std::make_unique<JournalFolder>(dir.path()), "orven-dmx-config");
    {
        CommunicatorRig rig(Pace::recorded, {}, journal);
        rig.comm->set_waiting_sends(true);  // each frame on the wire before the next is posted
        rig.view->raise("restart", {ALL_TUBES});  // not connected: never sent
        rig.connect();
        rig.view->rgb_answer = {10, 20, 30};
        rig.view->raise("led_mode", {9, std::string("RGB (Static)")});
        journal->set_job("rig apply");
        rig.view->raise("tube_address", {9, 17});
        const auto sends = rig.line.wait_sends(3, 5s);
        ASSERT_EQ(sends.size(), 3u);
        ASSERT_TRUE(journal->flush(5s));

        const std::vector<JournalEntry> entries = read_all(dir.path());
        ASSERT_EQ(entries.size(), 4u);
        EXPECT_EQ(entries[0].outcome, SendReport::Outcome::dropped);
        EXPECT_EQ(entries[0].port, "");
        EXPECT_EQ(entries[0].reason, "no port is open");
        for (std::size_t i = 1; i < entries.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(entries[i].outcome, SendReport::Outcome::sent);
            EXPECT_EQ(entries[i].program, "orven-dmx-config");
            EXPECT_EQ(entries[i].port, rig.line.slave_name());
            EXPECT_EQ(entries[i].serial, "A1B2") << "from the port list";
            EXPECT_EQ(entries[i].full_frame(), sends[i - 1].frame) << "the bytes the line got";
        }
        EXPECT_EQ(entries[1].frame->command, dmx_cmd::SET_RGBW_STATIC_COLORS);
        EXPECT_EQ(entries[2].frame->command, dmx_cmd::SET_LED_OUTPUT);
        EXPECT_EQ(entries[2].job, "");
        EXPECT_EQ(entries[3].job, "rig apply");
        // Recorded when the cable reported it on the wire: in the order of the line, not later
        // than the next frame's.
        EXPECT_LE(entries[1].time, entries[2].time);
        EXPECT_LE(entries[2].time, entries[3].time);
    }
}

TEST(CommunicatorJournal, AJournalThatCannotBeWrittenIsToldOnceAndTheFramesStillGoOut) {
    TempDir dir;
    {
        std::ofstream(dir.path() / "a-file") << "x";
    }
    auto journal =
        std::make_shared<LineJournal>(std::make_unique<JournalFolder>(dir.path() / "a-file" / "orven"), "orven-dmx");
    CommunicatorRig rig(Pace::recorded, {}, journal);
    rig.comm->set_waiting_sends(true);
    rig.connect();
    for (int i = 0; i < 5; ++i) rig.view->raise("sync", {ALL_TUBES});
    ASSERT_EQ(rig.line.wait_sends(5, 5s).size(), 5u) << "the frames go out";
    ASSERT_TRUE(journal->flush(5s));
    rig.view->run_posted();  // the view is told on its GUI thread
    const auto told = rig.view->journal_failures();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_THAT(told[0], HasSubstr("a-file"));
}

}  // namespace
