// The firmware transfer on a pseudo-terminal: every frame decoded, the data reassembled, the
// pacing (from the pacer's journal, and once in real time), the progress, files that cannot be
// sent, and the ways a transfer ends early.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "app/sha256.h"
#include "communicator_rig.h"
#include "protocol/dmx.h"
#include "protocol/frame_decoder.h"
#include "temp_dir.h"

using namespace orven;

using namespace std::chrono_literals;
using test_support::CommunicatorRig;
using Pace = test_support::CommunicatorRig::Pace;
using test_support::FakeView;
using test_support::LineSend;

namespace {

using test_support::TempDir;

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;


// File contents: the bytes a serial line could mistake for control characters (LF, CR, XON,
// XOFF, NUL, 0xFF) first, then every byte value in a scrambled order, repeated.
Bytes firmware_bytes(std::size_t size) {
    const Bytes awkward{0x0A, 0x0D, 0x11, 0x13, 0x00, 0xFF, 0x0D, 0x0A, 0x91, 0x03, 0x1A, 0x7F};
    Bytes data;
    for (std::size_t i = 0; i < size; ++i) {
        data.push_back(i < awkward.size() ? awkward[i] : static_cast<std::uint8_t>((i * 167 + 13) & 0xFF));
    }
    return data;
}

std::uint32_t u32_at(const Bytes& b, std::size_t at) {
    return (std::uint32_t(b[at]) << 24) | (std::uint32_t(b[at + 1]) << 16) |
           (std::uint32_t(b[at + 2]) << 8) | std::uint32_t(b[at + 3]);
}

// What went on the line, decoded: the announced size and the data chunks.
struct Transfer {
    int target = 0;
    std::int64_t announced = -1;                 // from the size frame
    std::vector<std::uint32_t> remaining;        // per data frame
    std::vector<Bytes> chunks;                   // per data frame
    std::vector<std::chrono::steady_clock::time_point> times;  // size frame first
    Bytes reassembled() const {
        Bytes all;
        for (const Bytes& c : chunks) all.insert(all.end(), c.begin(), c.end());
        return all;
    }
};

Transfer decode_transfer(const std::vector<LineSend>& sends) {
    Transfer t;
    for (std::size_t i = 0; i < sends.size(); ++i) {
        SCOPED_TRACE("send " + std::to_string(i));
        EXPECT_EQ(sends[i].break_byte, 0x00);
        const DecodeResult r = decode_frame(sends[i].frame);
        EXPECT_TRUE(r.ok()) << decode_error_name(r.kind()) << ": " << r.words();
        if (!r.ok()) continue;
        const DecodedFrame& f = r.value();
        t.times.push_back(sends[i].arrived);
        if (i == 0) {
            t.target = f.target;
            EXPECT_EQ(int(f.command), 0x52) << "the size frame comes first";
            EXPECT_EQ(f.parameters.size(), 4u);
            if (f.parameters.size() == 4) t.announced = u32_at(f.parameters, 0);
            continue;
        }
        EXPECT_EQ(f.target, t.target);
        EXPECT_EQ(int(f.command), 0x53);
        EXPECT_GE(f.parameters.size(), 5u);
        if (f.parameters.size() < 5) continue;
        t.remaining.push_back(u32_at(f.parameters, 0));
        t.chunks.emplace_back(f.parameters.begin() + 4, f.parameters.end());
    }
    return t;
}

// Chunks of a transfer: each chunk's remaining length is what is left of the file from its first
// byte, and it carries 64 bytes or, at the end, the rest.
void expect_consistent_chunks(const Transfer& t, std::size_t size) {
    std::uint64_t left = size;
    for (std::size_t i = 0; i < t.chunks.size(); ++i) {
        SCOPED_TRACE("chunk " + std::to_string(i));
        EXPECT_EQ(t.remaining[i], left);
        EXPECT_EQ(t.chunks[i].size(), left > 64 ? 64u : left);
        left -= std::min<std::uint64_t>(left, t.chunks[i].size());
    }
    EXPECT_EQ(left, 0u);
}

void expect_progress_rises_to_100(const std::vector<double>& progress, std::size_t chunks) {
    ASSERT_EQ(progress.size(), chunks == 0 ? 1u : chunks);
    for (std::size_t i = 1; i < progress.size(); ++i) EXPECT_LT(progress[i - 1], progress[i]) << i;
    EXPECT_GT(progress.front(), 0.0);
    EXPECT_EQ(progress.back(), 100.0) << "exactly 100 at the end";
}

}  // namespace

// ---- Whole transfers ------------------------------------------------------------------------

struct FileCase {
    std::size_t size;
    int target;
    std::vector<std::uint32_t> remaining;  // written out; empty for the large file
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.size << " bytes"; }

class FirmwareFile : public testing::TestWithParam<FileCase> {};

// Called directly on the test's thread, as the companion does (no progress display opened).
TEST_P(FirmwareFile, GoesOutByteForByteInChunks) {
    const FileCase& c = GetParam();
    TempDir dir;
    const Bytes data = firmware_bytes(c.size);
    const fs::path file = dir.write("fw.bin", data);
    CommunicatorRig rig;
    rig.connect();

    EXPECT_TRUE(rig.comm->update_firmware(c.target, file));

    const std::size_t chunks = (c.size + 63) / 64;
    rig.line.wait_sends(1 + chunks, 10s);
    const Transfer t = decode_transfer(rig.line.sends_after_quiet(100ms));
    ASSERT_EQ(t.chunks.size(), chunks);
    EXPECT_EQ(t.target, c.target);
    EXPECT_EQ(t.announced, static_cast<std::int64_t>(c.size));
    if (!c.remaining.empty()) {
        EXPECT_EQ(t.remaining, c.remaining);
    }
    expect_consistent_chunks(t, c.size);
    EXPECT_EQ(t.reassembled(), data);

    expect_progress_rises_to_100(rig.view->progress(), chunks);
    EXPECT_TRUE(rig.view->failures().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, FirmwareFile,
    testing::Values(FileCase{0, ALL_TUBES, {}},  // the size frame only, then progress 100
                    FileCase{1, ALL_TUBES, {1}},
                    FileCase{64, 12, {64}},
                    FileCase{65, ALL_TUBES, {65, 1}},
                    FileCase{128, 512, {128, 64}},
                    FileCase{150, ALL_TUBES, {150, 86, 22}},
                    FileCase{3000, 1, {}}),  // every byte value, 46 full chunks and 56 bytes
    [](const testing::TestParamInfo<FileCase>& row) { return std::to_string(row.param.size) + "_bytes"; });

// The window's path: the event opens the display and a worker streams the file: the size frame,
// 500 ms, then 20 ms before each chunk, read from the journal the port and the pacer share.
TEST(FirmwareEvent, OpensTheDisplayThenStreamsSizePauseThenAPauseBeforeEachChunk) {
    TempDir dir;
    const Bytes data = firmware_bytes(150);
    const fs::path file = dir.write("fw.bin", data);
    CommunicatorRig rig;
    rig.connect();

    EXPECT_TRUE(rig.comm->ui_cb("start_fw_update", {ALL_TUBES, file.string()}));
    ASSERT_TRUE(rig.view->wait_transfer_end(10s));

    EXPECT_EQ(test_support::story(*rig.journal),
              (std::vector<std::string>{"frame 0x52", "pause 500 ms", "pause 20 ms", "frame 0x53", "pause 20 ms",
                                        "frame 0x53", "pause 20 ms", "frame 0x53"}));
    const Transfer t = decode_transfer(rig.line.wait_sends(4, 5s));
    ASSERT_EQ(t.times.size(), 4u);
    EXPECT_EQ(t.remaining, (std::vector<std::uint32_t>{150, 86, 22}));
    EXPECT_EQ(t.reassembled(), data);

    const auto progress = rig.view->progress();
    ASSERT_EQ(progress.size(), 3u);
    EXPECT_NEAR(progress[0], 42.667, 0.001);  // 100 - 86/150*100
    EXPECT_NEAR(progress[1], 85.333, 0.001);  // 100 - 22/150*100
    EXPECT_EQ(progress[2], 100.0);

    const auto calls = rig.view->calls();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[2], "show_fw_update_dlg") << "the display opens before the worker reports";
    EXPECT_TRUE(rig.view->failures().empty());

    // Bytes and chunks as they went on the wire: the size frame, then each chunk; at the end the
    // digest of what was sent.
    struct Counts {
        std::size_t chunks_sent, bytes_sent;
        bool operator==(const Counts&) const = default;
    };
    std::vector<Counts> counts;
    for (const FirmwareSent& s : rig.view->sent()) {
        EXPECT_EQ(s.size, 150u);
        EXPECT_EQ(s.chunks, 3u);
        EXPECT_TRUE(s.sha256.empty());
        counts.push_back({s.chunks_sent, s.bytes_sent});
    }
    EXPECT_EQ(counts, (std::vector<Counts>{{0, 0}, {1, 64}, {2, 128}, {3, 150}}));
    ASSERT_TRUE(rig.view->wait_completed(5s));
    ASSERT_EQ(rig.view->completed().size(), 1u);
    const FirmwareSent done = rig.view->completed()[0];
    EXPECT_EQ(done.chunks_sent, 3u);
    EXPECT_EQ(done.bytes_sent, 150u);
    EXPECT_EQ(done.sha256, sha256_hex(t.reassembled()));
    EXPECT_EQ(done.sha256, sha256_hex(data));
}

// The one check in real time: the transfer, timed by its caller, takes at least the sum of its
// pauses, and the frames arrive in order.
TEST(FirmwareRealTime, TheTransferTakesAtLeastItsPausesAndTheFramesArriveInOrder) {
    TempDir dir;
    const Bytes data = firmware_bytes(150);
    const fs::path file = dir.write("fw.bin", data);
    CommunicatorRig rig(Pace::real_time);
    rig.connect();

    const auto before = std::chrono::steady_clock::now();
    EXPECT_TRUE(rig.comm->update_firmware(ALL_TUBES, file));
    const auto took = std::chrono::steady_clock::now() - before;
    EXPECT_GE(took, Communicator::FW_SIZE_GAP + 3 * Communicator::FW_CHUNK_GAP);

    const Transfer t = decode_transfer(rig.line.wait_sends(4, 5s));
    EXPECT_EQ(t.announced, 150);
    EXPECT_EQ(t.remaining, (std::vector<std::uint32_t>{150, 86, 22}));
    EXPECT_EQ(t.reassembled(), data);
}

// A second transfer after the first one ended starts a fresh worker.
TEST(FirmwareEvent, ASecondTransferRunsAfterTheFirst) {
    TempDir dir;
    const fs::path first = dir.write("a.bin", firmware_bytes(70));
    const fs::path second = dir.write("b.bin", firmware_bytes(10));
    CommunicatorRig rig;
    rig.connect();
    rig.view->raise("start_fw_update", {ALL_TUBES, first.string()});
    ASSERT_TRUE(rig.view->wait_progress(100.0, 5s));
    rig.view->raise("start_fw_update", {ALL_TUBES, second.string()});
    ASSERT_TRUE(rig.view->wait_progress_count(3, 5s));
    EXPECT_EQ(rig.view->progress().back(), 100.0);

    const auto sends = rig.line.wait_sends(5, 5s);
    ASSERT_EQ(sends.size(), 5u) << "size, 2 chunks, size, 1 chunk";
    const Transfer a = decode_transfer({sends.begin(), sends.begin() + 3});
    const Transfer b = decode_transfer({sends.begin() + 3, sends.end()});
    EXPECT_EQ(a.remaining, (std::vector<std::uint32_t>{70, 6}));
    EXPECT_EQ(b.announced, 10);
    EXPECT_EQ(b.remaining, (std::vector<std::uint32_t>{10}));
}

// The file is read once: what goes out is what was announced, even if the file changes while the
// transfer runs.
TEST(FirmwareFileChanges, TheAnnouncedDataIsWhatGoesOut) {
    TempDir dir;
    const Bytes original = firmware_bytes(200);
    const fs::path file = dir.write("fw.bin", original);
    CommunicatorRig rig;
    rig.connect();
    rig.pacer->hold_pauses();
    rig.view->raise("start_fw_update", {7, file.string()});
    ASSERT_TRUE(rig.pacer->wait_held());  // after the size frame
    dir.write("fw.bin", Bytes(90, 0xEE));  // replaced during the pause
    rig.pacer->release_pauses();
    ASSERT_TRUE(rig.view->wait_transfer_end(5s));

    const Transfer t = decode_transfer(rig.line.wait_sends(5, 5s));
    EXPECT_EQ(t.announced, 200);
    EXPECT_EQ(t.reassembled(), original);
}

// ---- Cancelled transfers ----------------------------------------------------------------

struct CancelCase {
    const char* label;
    std::size_t held_pause;   // the pause the cancel arrives in: 0 after the size frame, n before chunk n
    std::size_t chunks_sent;  // the chunks on the wire by then
    const char* told;         // what the failure says went out
};

void PrintTo(const CancelCase& c, std::ostream* os) { *os << c.label; }

class CancelledTransfer : public testing::TestWithParam<CancelCase> {};

// A cancel stops the transfer before its next chunk, never inside one, and says what went out.
TEST_P(CancelledTransfer, StopsBeforeTheNextChunkAndSaysWhatWentOut) {
    const CancelCase& c = GetParam();
    TempDir dir;
    const fs::path file = dir.write("fw.bin", firmware_bytes(64 * 5));
    CommunicatorRig rig;
    rig.connect();
    rig.pacer->hold_pauses(c.held_pause);
    rig.view->raise("start_fw_update", {ALL_TUBES, file.string()});
    ASSERT_TRUE(rig.pacer->wait_held());
    EXPECT_TRUE(rig.comm->ui_cb("cancel_fw_update", {}));
    rig.pacer->release_pauses();

    ASSERT_TRUE(rig.view->wait_failure(5s));
    EXPECT_EQ(rig.view->failures(), std::vector<std::string>{std::string("The firmware update was cancelled.\n") + c.told});
    const auto sends = rig.line.sends_after_quiet(150ms);
    ASSERT_EQ(sends.size(), 1 + c.chunks_sent) << "the size frame and the chunks before the cancel";
    EXPECT_EQ(rig.view->progress().size(), c.chunks_sent);
    EXPECT_TRUE(rig.view->completed().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Where, CancelledTransfer,
    testing::Values(CancelCase{"after_the_size_frame", 0, 0,
                               "Only the announcement of the file's size was sent, no firmware data: the tubes wait "
                               "in their bootloader; start the update again."},
                    CancelCase{"before_the_first_chunk", 1, 0,
                               "Only the announcement of the file's size was sent, no firmware data: the tubes wait "
                               "in their bootloader; start the update again."},
                    CancelCase{"after_one_chunk", 2, 1,
                               "1 chunk of 5 (64 bytes of 320) were sent: the tubes wait in their bootloader and "
                               "need the update again."},
                    CancelCase{"before_the_last_chunk", 5, 4,
                               "4 chunks of 5 (256 bytes of 320) were sent: the tubes wait in their bootloader and "
                               "need the update again."}),
    [](const testing::TestParamInfo<CancelCase>& row) { return std::string(row.param.label); });

// A cancel that arrives while no transfer runs does not stop the next one; a transfer started
// again after a cancel sends the whole file from its size frame.
TEST(CancelledTransfer, TheNextTransferStartsAfreshAndSendsTheWholeFile) {
    TempDir dir;
    const Bytes data = firmware_bytes(64 * 3);
    const fs::path file = dir.write("fw.bin", data);
    CommunicatorRig rig;
    rig.connect();
    rig.pacer->hold_pauses(2);
    rig.view->raise("start_fw_update", {ALL_TUBES, file.string()});
    ASSERT_TRUE(rig.pacer->wait_held());
    rig.view->raise("cancel_fw_update");
    rig.pacer->release_pauses();
    ASSERT_TRUE(rig.view->wait_failure(5s));
    ASSERT_EQ(rig.line.wait_sends(2, 5s).size(), 2u);

    rig.view->raise("cancel_fw_update");  // nothing runs: no effect on the retry
    rig.view->raise("start_fw_update", {ALL_TUBES, file.string()});
    ASSERT_TRUE(rig.view->wait_completed(5s));
    const auto sends = rig.line.wait_sends(2 + 4, 5s);
    ASSERT_EQ(sends.size(), 6u) << "size and one chunk, then size and three chunks";
    const Transfer retried = decode_transfer({sends.begin() + 2, sends.end()});
    EXPECT_EQ(retried.announced, 192);
    EXPECT_EQ(retried.reassembled(), data);
    EXPECT_EQ(rig.view->completed()[0].sha256, sha256_hex(data));
    EXPECT_EQ(rig.view->failures().size(), 1u);
}

// ---- Transfers that cannot start ----------------------------------------------------------

struct UnreadableCase {
    const char* label;
    std::function<fs::path(const TempDir&)> make;
};

void PrintTo(const UnreadableCase& c, std::ostream* os) { *os << c.label; }

class UnreadableFile : public testing::TestWithParam<UnreadableCase> {};

TEST_P(UnreadableFile, SendsNothingAndReportsTheFailure) {
    TempDir dir;
    const fs::path file = GetParam().make(dir);
    if (file.empty()) GTEST_SKIP() << "not possible for this user";
    CommunicatorRig rig;
    rig.connect();

    // Bounded: a named pipe or a device must not hold the transfer.
    auto transfer = std::async(std::launch::async, [&] { return rig.comm->update_firmware(ALL_TUBES, file); });
    ASSERT_EQ(transfer.wait_for(10s), std::future_status::ready) << "the transfer hangs on the file";
    const TransferResult result = transfer.get();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.kind(), TransferError::nothing_sent);

    ASSERT_EQ(rig.view->failures().size(), 1u);
    const std::string told = rig.view->failures()[0];
    EXPECT_NE(told.find(file.filename().string()), std::string::npos) << "names the file: " << told;
    EXPECT_NE(told.find("Nothing was sent to the tubes."), std::string::npos) << told;
    EXPECT_EQ(told.find("again"), std::string::npos) << "nothing needs doing again: " << told;
    EXPECT_TRUE(rig.view->progress().empty());
    EXPECT_TRUE(rig.line.sends_after_quiet(150ms).empty());
    EXPECT_TRUE(rig.line.bytes().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnreadableFile,
    testing::Values(
        // Removed after the window checked it.
        UnreadableCase{"missing", [](const TempDir& d) { return d.path() / "gone.bin"; }},
        UnreadableCase{"folder",
                       [](const TempDir& d) {
                           fs::create_directory(d.path() / "fw_folder.bin");
                           return d.path() / "fw_folder.bin";
                       }},
        UnreadableCase{"no_permission",
                       [](const TempDir& d) {
                           if (::geteuid() == 0) return fs::path();  // root reads anything
                           const fs::path p = d.write("locked.bin", Bytes(10, 1));
                           fs::permissions(p, fs::perms::none);
                           return p;
                       }},
        UnreadableCase{"named_pipe",
                       [](const TempDir& d) {
                           const fs::path p = d.path() / "fw_pipe.bin";
                           if (::mkfifo(p.c_str(), 0600) != 0) return fs::path();
                           return p;
                       }},
        UnreadableCase{"endless_device", [](const TempDir&) { return fs::path("/dev/zero"); }},
        UnreadableCase{"too_large", [](const TempDir& d) { return d.write("huge.bin", Bytes(2 * 1024 * 1024, 7)); }},
        UnreadableCase{"size_says_nothing", [](const TempDir&) { return fs::path("/proc/self/pagemap"); }}),
    [](const testing::TestParamInfo<UnreadableCase>& row) { return std::string(row.param.label); });

TEST(FirmwareNotConnected, FailsAtTheSizeFrame) {
    TempDir dir;
    const fs::path file = dir.write("fw.bin", firmware_bytes(100));
    CommunicatorRig rig;
    EXPECT_EQ(rig.comm->update_firmware(ALL_TUBES, file).kind(), TransferError::nothing_sent);
    ASSERT_EQ(rig.view->failures().size(), 1u);
    EXPECT_NE(rig.view->failures()[0].find("Nothing was sent to the tubes."), std::string::npos)
        << rig.view->failures()[0];
    EXPECT_TRUE(rig.view->progress().empty());
}

// ---- Transfers that end early -------------------------------------------------------------

TEST(FirmwareUnplug, EndsTheTransferAndTellsTheUser) {
    TempDir dir;
    const fs::path file = dir.write("fw.bin", firmware_bytes(64 * 64));
    CommunicatorRig rig;
    rig.connect();
    rig.view->raise("start_fw_update", {ALL_TUBES, file.string()});
    ASSERT_GE(rig.line.wait_sends(4, 5s).size(), 4u);  // more may have gone out meanwhile
    rig.line.close_master();

    ASSERT_TRUE(rig.view->wait_failure(5s));
    const std::string reason = rig.view->failures()[0];
    // What went out, counted as the transfer counted it: as many chunks as it reported.
    const auto progress = rig.view->progress();
    ASSERT_FALSE(progress.empty());
    EXPECT_LT(progress.back(), 100.0);
    const std::size_t chunks = progress.size();
    EXPECT_NE(reason.find(std::to_string(chunks) + (chunks == 1 ? " chunk of 64 (" : " chunks of 64 (") +
                          std::to_string(chunks * 64) + " bytes of 4096) were sent"),
              std::string::npos)
        << reason;
    EXPECT_NE(reason.find("bootloader"), std::string::npos) << reason;
    EXPECT_NE(reason.find("again"), std::string::npos) << reason;
    EXPECT_TRUE(rig.view->wait_lost(5s)) << "the cable's loss is told as well";

    // The worker has ended: the tool closes at once.
    const auto start = std::chrono::steady_clock::now();
    rig.comm.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

struct ExitCase {
    const char* label;
    int held_pause;                 // the pause (0: after the size frame, 1: before the first
                                    // chunk) the worker is held in when the tool closes; -1: none
    std::size_t sends_before_exit;  // the worker is past this many frames when the tool closes
    bool through_run;               // the GUI ends (run -> exit) rather than the object going away
};

void PrintTo(const ExitCase& c, std::ostream* os) { *os << c.label; }

class ExitDuringTransfer : public testing::TestWithParam<ExitCase> {};

// Closing the tool during a transfer ends the process promptly and quietly, wherever the
// worker is: in a pause (which would otherwise last a minute) or streaming.
TEST_P(ExitDuringTransfer, EndsPromptlyWithoutAMessage) {
    const ExitCase& c = GetParam();
    TempDir dir;
    const fs::path file = dir.write("fw.bin", firmware_bytes(64 * 64));
    CommunicatorRig rig;
    rig.connect();
    FakeView* view = rig.view;
    auto journal = std::make_shared<std::vector<std::string>>();
    view->journal = journal;
    test_support::RecordingPacer* pacer = rig.pacer;
    std::thread let_go;
    if (c.held_pause >= 0) {
        pacer->hold_pauses(static_cast<std::size_t>(c.held_pause));
    } else {
        // Streaming: the send after `sends_before_exit` ones is held in its break byte, so the
        // worker waits for it when the tool closes; it is let go once the closing has begun
        // (the transmitter, and so the pacer, cannot end before that).
        rig.port->hold_write_after(2 * c.sends_before_exit);
        let_go = std::thread([pacer, port = rig.port] {
            while (!pacer->woken()) std::this_thread::sleep_for(1ms);
            port->release();
        });
    }

    // A held pause or write would otherwise last for ever: only exit ends it.
    const auto close_tool = [&] {
        if (c.held_pause >= 0) {
            ASSERT_TRUE(pacer->wait_held());
            ASSERT_EQ(pacer->pauses().size(), static_cast<std::size_t>(c.held_pause) + 1);
        } else {
            ASSERT_TRUE(rig.port->wait_held());
        }
        ASSERT_EQ(rig.line.wait_sends(c.sends_before_exit, 5s).size(), c.sends_before_exit);
    };
    std::chrono::steady_clock::time_point start;
    if (c.through_run) {
        view->gui = [&](FakeView& v) {
            v.raise("start_fw_update", {ALL_TUBES, file.string()});
            close_tool();
            start = std::chrono::steady_clock::now();
        };
        testing::internal::CaptureStdout();
        rig.comm->run();
        rig.comm.reset();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "UI Exit\nCommunicator Exit\n");
    } else {
        view->raise("start_fw_update", {ALL_TUBES, file.string()});
        close_tool();
        start = std::chrono::steady_clock::now();
        rig.comm.reset();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    if (let_go.joinable()) let_go.join();
    EXPECT_EQ(std::count(journal->begin(), journal->end(), "fw_update_failed"), 0) << "ends quietly";
    EXPECT_LE(rig.line.sends_after_quiet(150ms).size(), c.sends_before_exit + 1) << "the transfer stopped";
}

INSTANTIATE_TEST_SUITE_P(
    Where, ExitDuringTransfer,
    testing::Values(ExitCase{"in_size_pause", 0, 1, false},
                    ExitCase{"in_chunk_pause", 1, 1, false},
                    ExitCase{"streaming", -1, 4, false},
                    ExitCase{"streaming_gui_ends", -1, 4, true}),
    [](const testing::TestParamInfo<ExitCase>& row) { return std::string(row.param.label); });
