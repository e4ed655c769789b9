// What each address was last told, as the journal's frames said it: each setting with its time,
// frames to all tubes counting for every address, the newer frame winning, a set-address moving
// nothing, frames that never reached the tubes left out, and the last address bench addressing
// gave to all tubes.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/journal.h"
#include "app/told.h"
#include "protocol/dmx.h"
#include "protocol/modes.h"
#include "told_frames.h"

using namespace orven;
using namespace std::chrono_literals;

namespace {

using namespace test_support;
using Clock = std::chrono::system_clock;

// Frames are applied with made-up times, counted in seconds from T0, to one ToldSettings or to an
// AddressTable that files them by target address, and told_words turns the outcome into the text
// that is checked. A frame may go in bare with its time, or inside a JournalEntry, where its
// outcome and job matter as well. Each test fills its own settings or table, and the order and
// times of the frames within it decide which one wins.
TEST(ToldSettings, EachSettingIsTakenWithItsTimeAndTold) {
    ToldSettings s;
    EXPECT_TRUE(s.empty());
    EXPECT_TRUE(s.apply(frame(5, [](DmxConfigPacket& p) { p.set_tube_type("TW Tube"); }), T0));
    EXPECT_TRUE(s.apply(led(5, "TW (Static)"), T0 + 1s));
    EXPECT_TRUE(s.apply(frame(5, [](DmxConfigPacket& p) { p.set_tw_static_colors({128, 64}); }), T0 + 2s));
    EXPECT_TRUE(s.apply(frame(5, [](DmxConfigPacket& p) { p.set_blackout_timeout("5min"); }), T0 + 3s));
    EXPECT_TRUE(s.apply(mode(5, "test"), T0 + 4s));
    EXPECT_TRUE(s.apply(frame(5, [](DmxConfigPacket& p) { p.restore_tube_address(); }), T0 + 5s));
    // Commands that set nothing are not taken.
    EXPECT_FALSE(s.apply(frame(5, [](DmxConfigPacket& p) { p.restart_tube(); }), T0 + 6s));
    EXPECT_FALSE(s.apply(frame(5, [](DmxConfigPacket& p) { p.show_address(); }), T0 + 6s));

    // Each setting is empty until a frame gives it, so all are asserted before the arrows below
    // read them.
    ASSERT_TRUE(s.tube_type && s.led_mode && s.colour && s.blackout && s.operating_mode && s.address);
    EXPECT_EQ(s.tube_type->time, T0);
    EXPECT_EQ(s.colour->value.kind, StaticColour::Kind::tw);
    // The timeout is held in seconds, 5 x 60 = 300, and told_words turns it back into "5min".
    EXPECT_EQ(s.blackout->value, 300u);
    EXPECT_EQ(s.address->time, T0 + 5s);
    const ToldWords words = told_words(s);
    EXPECT_EQ(words.tube_type, "TW Tube");
    EXPECT_EQ(words.led_mode, "TW (Static)");
    EXPECT_EQ(words.colour, "tw 128,64");
    EXPECT_EQ(words.blackout, "5min");
    EXPECT_EQ(words.mode, "test");
    EXPECT_EQ(words.address, "restore");

    // There is one colour, with its kind, so this rgb replaces the tw colour. The next frame
    // likewise replaces "restore", as restoring and setting an address share one setting.
    s.apply(rgb(5, 1, 2, 3), T0 + 7s);
    s.apply(set_address(5, 9), T0 + 8s);
    EXPECT_EQ(told_words(s).colour, "rgb 1,2,3");
    EXPECT_EQ(told_words(s).address, "set 9");
    // A code the tables do not know is told as such.
    DecodedFrame odd = mode(5, "live");
    // Overwrites the mode's code in a frame that was valid, so the unknown code is the one thing
    // odd about it.
    odd.parameters[0] = 0x7F;
    s.apply(odd, T0 + 9s);
    EXPECT_EQ(told_words(s).mode, "?");
}

// What was said to all and what was said to one address are kept apart, and at() picks the newer
// of the two for each setting on its own. Address 5 thus takes its mode from its own frame at 1s
// and its LED mode from the one to all at 3s.
TEST(AddressTable, AllTubesCountForEveryAddressAndTheNewerFrameWins) {
    AddressTable table;
    table.apply(mode(ALL_TUBES, "config"), T0);
    table.apply(mode(5, "test"), T0 + 1s);           // newer than all tubes': 5 is in test
    table.apply(led(7, "RGBW (8Bit)"), T0 + 2s);
    table.apply(led(ALL_TUBES, "RGB (8Bit)"), T0 + 3s);  // newer than 7's own
    table.apply(rgb(9, 10, 20, 30), T0 + 4s);

    struct Row {
        int address;
        const char* mode;
        const char* led_mode;
        const char* colour;
    } rows[] = {
        {1, "config", "RGB (8Bit)", ""},
        {5, "test", "RGB (8Bit)", ""},
        {7, "config", "RGB (8Bit)", ""},
        {9, "config", "RGB (8Bit)", "rgb 10,20,30"},
        {512, "config", "RGB (8Bit)", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.address);
        const ToldWords words = told_words(table.at(r.address));
        EXPECT_EQ(words.mode, r.mode);
        EXPECT_EQ(words.led_mode, r.led_mode);
        EXPECT_EQ(words.colour, r.colour);
    }
    // A merged setting keeps the time of the frame that won it.
    EXPECT_EQ(table.at(5).operating_mode->time, T0 + 1s);
    EXPECT_EQ(table.at(7).led_mode->time, T0 + 3s);
    // Addresses spoken to on their own are listed; the frames to all tubes add none, though 1 and
    // 512 have settings through them.
    EXPECT_EQ(table.addresses(), (std::vector<int>{5, 7, 9}));
    // 0 and 513 lie just outside the range of 1 to 512, so even the frames to all tubes do not
    // count there.
    EXPECT_TRUE(table.at(0).empty());
    EXPECT_TRUE(table.at(513).empty());
    EXPECT_EQ(told_words(table.to_all()).mode, "config");
    // The newer frame to all hides this mode in at(7) but does not erase it.
    EXPECT_EQ(told_words(table.own(7)).led_mode, "RGBW (8Bit)");
}

// The frame is filed under its target, 1, and not under the new address it carries, 5.
TEST(AddressTable, ASetAddressMovesNothingItIsTheTargetsAddressCommand) {
    AddressTable table;
    table.apply(mode(1, "test"), T0);
    table.apply(set_address(1, 5), T0 + 1s);
    EXPECT_EQ(told_words(table.at(1)).mode, "test") << "what was said to 1 stays with 1";
    EXPECT_EQ(told_words(table.at(1)).address, "set 5");
    EXPECT_TRUE(table.at(5).empty()) << "nothing was said to 5";
}

// The job is empty unless given, which the last test uses as a name of its own.
JournalEntry entry_of(const DecodedFrame& f, Clock::time_point when, SendReport::Outcome outcome,
                      std::string job = {}) {
    JournalEntry e;
    e.time = when;
    e.outcome = outcome;
    e.frame = f;
    e.job = std::move(job);
    return e;
}

TEST(AddressTable, OnlyFramesOnTheWireToATubeOrAllCount) {
    AddressTable table;
    table.apply(entry_of(mode(3, "test"), T0, SendReport::Outcome::sent));
    // The failed and dropped frames are later than the sent one, so if either counted, its "live"
    // would win over "test".
    table.apply(entry_of(mode(3, "live"), T0 + 1s, SendReport::Outcome::failed));
    table.apply(entry_of(mode(3, "live"), T0 + 2s, SendReport::Outcome::dropped));
    table.apply(entry_of(mode(600, "live"), T0 + 3s, SendReport::Outcome::sent));  // no tube has 600
    JournalEntry gap;
    gap.kind = JournalEntry::Kind::gap;
    table.apply(gap);
    JournalEntry undecoded;  // no frame
    table.apply(undecoded);
    EXPECT_EQ(told_words(table.at(3)).mode, "test");
    EXPECT_EQ(table.addresses(), (std::vector<int>{3}));
    EXPECT_TRUE(table.to_all().empty());
}

// The answer is kept per job: the later frames of "rig apply" and of no job do not push out the 5
// of "rig address". Within that job 5 replaces 1, being the later of the two.
TEST(AddressTable, TheLastAddressBenchAddressingGaveToAllTubes) {
    AddressTable table;
    EXPECT_FALSE(table.last_address_to_all("rig address"));
    table.apply(entry_of(set_address(ALL_TUBES, 1), T0, SendReport::Outcome::sent, "rig address"));
    table.apply(entry_of(set_address(ALL_TUBES, 5), T0 + 1s, SendReport::Outcome::sent, "rig address"));
    // Not bench addressing's: another job, one tube, a frame that failed, another command.
    table.apply(entry_of(set_address(ALL_TUBES, 200), T0 + 2s, SendReport::Outcome::sent, "rig apply"));
    table.apply(entry_of(set_address(7, 300), T0 + 3s, SendReport::Outcome::sent, "rig address"));
    table.apply(entry_of(set_address(ALL_TUBES, 9), T0 + 4s, SendReport::Outcome::failed, "rig address"));
    table.apply(entry_of(mode(ALL_TUBES, "live"), T0 + 5s, SendReport::Outcome::sent, "rig address"));
    table.apply(entry_of(set_address(ALL_TUBES, 42), T0 + 6s, SendReport::Outcome::sent));

    const auto last = table.last_address_to_all("rig address");
    ASSERT_TRUE(last);
    EXPECT_EQ(last->value, 5);
    EXPECT_EQ(last->time, T0 + 1s);
    EXPECT_EQ(table.last_address_to_all("rig apply")->value, 200);
    // An empty name matches entries without a job; it does not stand for any job, though here 42
    // is also the newest.
    EXPECT_EQ(table.last_address_to_all("")->value, 42);
    // Job names are compared whole: "rig" begins both names used above and still finds nothing.
    EXPECT_FALSE(table.last_address_to_all("rig"));
}

}  // namespace
