// Sequences a view asks for (a rig's plan, a bench tube's frames): sent on the Communicator's own
// worker in order, each frame's fate and the end told through the view's GUI queue, recorded in
// the journal under the request's job; refused without a cable and while another procedure runs;
// a cancel stops between two frames; no other frame goes out in the middle of one.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/journal_files.h"
#include "communicator_rig.h"
#include "protocol/dmx.h"
#include "temp_dir.h"

using namespace orven;
using namespace orven::test_support;
using namespace std::chrono_literals;
using Pace = CommunicatorRig::Pace;

namespace {

Frame address_frame(int target, int address) {
    DmxConfigPacket p(target);
    p.set_tube_address(address);
    return p.get_message().value();
}

// A sequence of `n` set-address frames (1 -> 101, 2 -> 102, ...) whose reports go into `sent`
// and `ends`.
SequenceRequest request_of(std::size_t n, std::vector<std::size_t>& sent, std::vector<SequenceEnd>& ends,
                           std::string job = "rig apply") {
    SequenceRequest r;
    r.job = std::move(job);
    for (std::size_t i = 0; i < n; ++i) {
        const int t = static_cast<int>(i) + 1;
        r.frames.push_back({address_frame(t, 100 + t), i == 0 ? 40ms : 0ms});
    }
    r.sent = [&sent](std::size_t i) { sent.push_back(i); };
    r.ended = [&ends](const SequenceEnd& e) { ends.push_back(e); };
    return r;
}

// Runs the view's GUI queue until the sequence has ended.
bool run_until_ended(FakeView& view, const std::vector<SequenceEnd>& ends) {
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (ends.empty() && std::chrono::steady_clock::now() < until) {
        view.run_posted();
        std::this_thread::sleep_for(2ms);
    }
    view.run_posted();
    return !ends.empty();
}

std::vector<JournalEntry> read_all(const std::filesystem::path& folder) {
    std::vector<JournalEntry> entries;
    EXPECT_TRUE(read_journal(folder, std::nullopt, [&](const JournalEntry& e) { entries.push_back(e); }).ok());
    return entries;
}

}  // namespace

TEST(CommunicatorSequence, FramesGoOutInOrderOnTheWorkerAndAreToldOnTheGuiQueueUnderTheirJob) {
    TempDir dir;
    auto journal = std::make_shared<LineJournal>(std::make_unique<JournalFolder>(dir.path()), "orven-dmx-config");
    CommunicatorRig rig(Pace::recorded, {}, journal);
    std::vector<std::size_t> sent;
    std::vector<SequenceEnd> ends;

    const auto refused = rig.comm->start_sequence(request_of(3, sent, ends));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.kind(), SequenceRefusal::not_connected);

    rig.connect();
    ASSERT_TRUE(rig.comm->start_sequence(request_of(3, sent, ends)).ok());
    const auto sends = rig.line.wait_sends(3, 5s);
    ASSERT_EQ(sends.size(), 3u);
    for (std::size_t i = 0; i < sends.size(); ++i) EXPECT_EQ(sends[i].frame, address_frame(int(i) + 1, 101 + int(i)));
    // Nothing is told on the worker's thread: only when the GUI runs its queue.
    EXPECT_TRUE(sent.empty());
    ASSERT_TRUE(run_until_ended(*rig.view, ends));
    EXPECT_EQ(sent, (std::vector<std::size_t>{0, 1, 2}));
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].how, SequenceEnd::How::completed);
    EXPECT_EQ(ends[0].sent, 3u);
    // The pause after the first frame, through the pacer.
    EXPECT_NE(std::find(story(*rig.journal).begin(), story(*rig.journal).end(), "pause 40 ms"),
              story(*rig.journal).end());

    // Frames after the sequence are no longer its job's.
    rig.view->raise("restart", {ALL_TUBES});
    ASSERT_EQ(rig.line.wait_sends(4, 5s).size(), 4u);
    ASSERT_TRUE(journal->flush(5s));
    const auto entries = read_all(dir.path());
    ASSERT_EQ(entries.size(), 4u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(entries[i].job, "rig apply");
    EXPECT_EQ(entries[3].job, "");
}

TEST(CommunicatorSequence, WhileOneRunsNothingElseIsSentAndCancelStopsBetweenTwoFrames) {
    CommunicatorRig rig;
    rig.connect();
    std::vector<std::size_t> sent;
    std::vector<SequenceEnd> ends;
    rig.port->hold_next_write();
    ASSERT_TRUE(rig.comm->start_sequence(request_of(5, sent, ends)).ok());
    ASSERT_TRUE(rig.port->wait_held());
    EXPECT_TRUE(rig.comm->procedure_running());

    // A second sequence, a tube command and a firmware update are all refused, nothing posted.
    std::vector<std::size_t> sent2;
    std::vector<SequenceEnd> ends2;
    const auto second = rig.comm->start_sequence(request_of(1, sent2, ends2));
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.kind(), SequenceRefusal::busy);
    EXPECT_EQ(rig.comm->ui_cb("restart", {ALL_TUBES}).kind(), CommandError::busy);
    EXPECT_EQ(rig.comm->ui_cb("led_mode", {5, std::string("RGBW (8Bit)")}).kind(), CommandError::busy);
    rig.view->raise("start_fw_update", {ALL_TUBES, std::string("/nonexistent.bin")});
    ASSERT_EQ(rig.view->failures().size(), 1u);
    EXPECT_NE(rig.view->failures()[0].find("another procedure"), std::string::npos) << rig.view->failures()[0];
    EXPECT_NE(rig.view->failures()[0].find("Nothing was sent to the tubes."), std::string::npos);

    // Cancel while the first frame is being written: that frame goes out whole, no other after it.
    rig.view->raise("cancel_sequence");
    rig.port->release();
    ASSERT_TRUE(run_until_ended(*rig.view, ends));
    EXPECT_EQ(ends[0].how, SequenceEnd::How::cancelled);
    EXPECT_EQ(ends[0].sent, 1u);
    EXPECT_EQ(sent, std::vector<std::size_t>{0});
    const auto sends = rig.line.sends_after_quiet(200ms);
    ASSERT_EQ(sends.size(), 1u);
    EXPECT_EQ(sends[0].frame, address_frame(1, 101));
    EXPECT_FALSE(rig.comm->procedure_running());

    // Over: commands go out again, and a new sequence starts from its own first frame.
    EXPECT_TRUE(rig.comm->ui_cb("restart", {ALL_TUBES}).ok());
    ends.clear();
    sent.clear();
    ASSERT_TRUE(rig.comm->start_sequence(request_of(2, sent, ends)).ok());
    ASSERT_TRUE(run_until_ended(*rig.view, ends));
    EXPECT_EQ(ends[0].how, SequenceEnd::How::completed);
    EXPECT_EQ(ends[0].sent, 2u);
}

TEST(CommunicatorSequence, ALineThatFailsEndsItWithWhyAndNothingCountedThatDidNotGoOut) {
    CommunicatorRig rig;
    rig.connect();
    std::vector<std::size_t> sent;
    std::vector<SequenceEnd> ends;
    rig.port->fail_next_write(EIO);
    ASSERT_TRUE(rig.comm->start_sequence(request_of(4, sent, ends)).ok());
    ASSERT_TRUE(run_until_ended(*rig.view, ends));
    EXPECT_EQ(ends[0].how, SequenceEnd::How::failed);
    EXPECT_EQ(ends[0].sent, 0u);
    EXPECT_TRUE(sent.empty());
    EXPECT_FALSE(ends[0].words.empty());
    EXPECT_FALSE(rig.comm->procedure_running());
}
