// What the journal says of the tubes now (followed through their moves, forgetting whatever made
// it uncertain), rig apply --changed-only's plan left with only what changed, and the journal's
// tubes as rig file rows that such a plan takes back with nothing to send.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "app/journal.h"
#include "app/known_tubes.h"
#include "app/rig_file.h"
#include "app/rig_plan.h"
#include "protocol/dmx.h"
#include "protocol/frame_decoder.h"
#include "told_frames.h"

using namespace orven;
using namespace std::chrono_literals;

namespace {

using namespace test_support;
using ::testing::HasSubstr;
using Clock = std::chrono::system_clock;
using Outcome = SendReport::Outcome;

// The journal's entries, one second apart, as a test writes them.
class Journal {
public:
    // Returns the journal itself, so a case can chain calls into one expression, as in
    // Journal().sent(a).gap().sent(b), and keep a copy of the result.
    Journal& sent(const DecodedFrame& f) { return add(f, Outcome::sent); }
    Journal& failed(const DecodedFrame& f) { return add(f, Outcome::failed); }
    Journal& dropped(const DecodedFrame& f) { return add(f, Outcome::dropped); }
    Journal& gap() {
        JournalEntry e;
        e.kind = JournalEntry::Kind::gap;
        e.time = next();
        e.missing = 3;
        entries.push_back(e);
        return *this;
    }
    // Sets neither a frame nor an outcome, as for bytes that decode to no frame. KnownTubes must
    // step over such an entry and keep what it knew before.
    Journal& undecoded() {
        JournalEntry e;
        e.time = next();
        entries.push_back(e);
        return *this;
    }

    std::vector<JournalEntry> entries;

private:
    Journal& add(const DecodedFrame& f, Outcome outcome) {
        JournalEntry e;
        e.time = next();
        e.outcome = outcome;
        e.frame = f;
        entries.push_back(e);
        return *this;
    }
    // The number of entries already there is the offset, so this has to be called before
    // push_back: the first entry gets T0, the second T0 + 1 s. Entries are only added, so the
    // times rise strictly.
    Clock::time_point next() { return T0 + std::chrono::seconds(entries.size()); }
};

DecodedFrame plain(int target, std::uint8_t command) { return DecodedFrame{target, command, {}}; }

// What is known at an address, in words: "-" for no tube known, "" for a tube of which nothing
// is known.
std::string known_words(const KnownTubes& known, int address) {
    // An empty result of at() means that no tube is known, which is another answer than a tube
    // with nothing told. The cases need both, since a set-address can make a tube known without
    // any setting.
    const auto told = known.at(address);
    if (!told) return "-";
    const ToldWords w = told_words(*told);
    std::string text;
    // The first element names std::pair so that the element type of the list can be deduced; the
    // bare braces after it take that type. The list also fixes the order of the words: a tube told
    // its mode before its LED mode still reads "led RGBW (8Bit), mode live", so expected values
    // follow this order and not the journal's.
    for (const auto& [name, value] : {std::pair{"type", w.tube_type}, {"led", w.led_mode}, {"colour", w.colour},
                                      {"blackout", w.blackout}, {"mode", w.mode}}) {
        if (!value.empty()) text += (text.empty() ? "" : ", ") + std::string(name) + " " + value;
    }
    return text;
}

// A frame to all tubes changes only tubes known when it is applied: after mode(ALL_TUBES) and then
// led(7), tube 7 has its LED mode but no mode. A frame that failed may or may not have arrived, so
// the setting it carries is forgotten and not put back to an older value: in the failure case tube
// 5 loses its mode although it was told live and then test.
TEST(KnownTubes, FollowsEachTubeAndForgetsWhatIsUncertain) {
    struct Case {
        std::string name;
        Journal journal;
        std::map<int, std::string> expected;  // every address where a tube is known, and what
    };
    // Two cases traced. In the rotation, 1, 5 and 9 hold live, test and config; 1 goes to 512, 5
    // to 1, 9 to 5 and 512 to 9, so the modes end as test at 1, config at 5 and live at 9. In the
    // case of a tube sent onto a known one, 1 and 5 agree on live but differ in LED mode, so only
    // the mode is kept: address 5 now stands for two tubes, and only what holds for both can be
    // said.
    const std::vector<Case> cases = {
        {"a settings frame makes a tube known, told that value", Journal().sent(mode(5, "live")), {{5, "mode live"}}},
        {"to all tubes: every tube known then, the newer value winning",
         Journal().sent(mode(5, "test")).sent(mode(ALL_TUBES, "live")).sent(led(5, "RGBW (8Bit)")),
         {{5, "led RGBW (8Bit), mode live"}}},
        {"to all tubes before a tube was known does not count for it",
         Journal().sent(mode(ALL_TUBES, "live")).sent(led(7, "RGBW (8Bit)")),
         {{7, "led RGBW (8Bit)"}}},
        {"a set-address takes the tube's settings along and leaves nothing behind",
         Journal().sent(mode(1, "test")).sent(rgb(1, 1, 2, 3)).sent(led(1, "RGB (Static)")).sent(set_address(1, 5)),
         {{5, "led RGB (Static), colour rgb 1,2,3, mode test"}}},
        {"a rotation through a spare address leaves every tube with its own",
         Journal()
             .sent(mode(1, "live"))
             .sent(mode(5, "test"))
             .sent(mode(9, "config"))
             .sent(set_address(1, 512))
             .sent(set_address(5, 1))
             .sent(set_address(9, 5))
             .sent(set_address(512, 9)),
         {{1, "mode test"}, {5, "mode config"}, {9, "mode live"}}},
        {"a tube sent onto a known one: only what both were told alike",
         Journal()
             .sent(mode(1, "live"))
             .sent(led(1, "RGBW (8Bit)"))
             .sent(mode(5, "live"))
             .sent(led(5, "W (8Bit)"))
             .sent(set_address(1, 5)),
         {{5, "mode live"}}},
        {"a tube of an unknown past sent somewhere is known there, with nothing",
         Journal().sent(set_address(3, 7)).sent(mode(5, "live")).sent(set_address(2, 5)),
         {{5, ""}, {7, ""}}},
        {"bench addressing: a new tube at the address, the others off the line keep theirs",
         Journal()
             .sent(mode(5, "live"))
             .sent(set_address(ALL_TUBES, 9))
             .sent(mode(9, "test"))
             .sent(set_address(ALL_TUBES, 5)),
         {{5, ""}, {9, "mode test"}}},
        {"a set-address to where the tube is, or beyond 512",
         Journal().sent(mode(5, "live")).sent(set_address(5, 5)).sent(mode(6, "test")).sent(set_address(6, 600)),
         {{5, "mode live"}}},
        {"restore, factory reset and firmware leave nothing known of their tubes",
         Journal()
             .sent(mode(5, "live"))
             .sent(plain(5, dmx_cmd::RESTORE_TUBE_ADDRESS))
             .sent(mode(6, "live"))
             .sent(plain(6, dmx_cmd::FACTORY_RESET_TUBE))
             .sent(mode(7, "live"))
             .sent(plain(7, dmx_cmd::ENTER_BOOTLOADER))
             .sent(mode(8, "live"))
             .sent(plain(8, dmx_cmd::RESTART_TUBE))
             .sent(plain(8, dmx_cmd::SHOW_ADDRESS)),
         {{8, "mode live"}}},
        {"a factory reset of all tubes leaves nothing known",
         Journal().sent(mode(5, "live")).sent(mode(ALL_TUBES, "test")).sent(plain(ALL_TUBES, dmx_cmd::FACTORY_RESET_TUBE)),
         {}},
        {"a frame that failed forgets what it sets, also what all tubes were told before",
         Journal()
             .sent(led(5, "RGBW (8Bit)"))
             .sent(mode(5, "live"))
             .sent(mode(ALL_TUBES, "test"))
             .failed(mode(5, "config"))
             .sent(led(6, "W (8Bit)"))
             .sent(mode(6, "live"))
             .failed(mode(ALL_TUBES, "config")),
         {{5, "led RGBW (8Bit)"}, {6, "led W (8Bit)"}}},
        {"a set-address that failed: nothing known at either address",
         Journal().sent(mode(1, "live")).sent(mode(5, "test")).sent(mode(9, "test")).failed(set_address(1, 5)),
         {{9, "mode test"}}},
        {"dropped frames and bytes that are no frame count for nothing",
         Journal().sent(mode(5, "live")).dropped(set_address(5, 9)).dropped(mode(5, "test")).undecoded(),
         {{5, "mode live"}}},
        {"a gap forgets everything before it",
         Journal().sent(mode(5, "live")).sent(mode(ALL_TUBES, "test")).gap().sent(led(6, "W (8Bit)")),
         {{6, "led W (8Bit)"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KnownTubes known;
        for (const JournalEntry& e : c.journal.entries) known.apply(e);
        std::map<int, std::string> got;
        // Filling got from addresses() makes the comparison exact: an address that should have
        // been forgotten fails the case just as a missing one does.
        for (const int a : known.addresses()) got[a] = known_words(known, a);
        EXPECT_EQ(got, c.expected);
        // The addresses just outside 1..512 must be answered as unknown, also after the case that
        // sends a tube to 600.
        EXPECT_EQ(known_words(known, 0), "-");
        EXPECT_EQ(known_words(known, 513), "-");
    }
}

// A damaged line stands where it is in the journal: what came before it is forgotten, what came
// after it is kept.
TEST(KnownTubes, ADamagedLineForgetsWhatCameBeforeIt) {
    SendReport report;
    report.outcome = SendReport::Outcome::sent;
    // A report needs the encoded frame, but the helper mode() gives a decoded one, so the packet
    // is built again from its target and first parameter. Only live (parameter 0) and test are
    // told apart here; another mode would be written as test.
    const auto line = [&](const DecodedFrame& f, Clock::time_point when) {
        DmxConfigPacket p(f.target);
        p.set_operating_mode(f.parameters[0] == 0 ? "live" : "test");
        report.frame = p.get_message().value();
        report.wall_time = when;
        return journal_line(report, "orven-dmx", "");
    };
    // The middle line stops inside its time string, so it is not valid JSON; the newline after it
    // keeps the third line whole. The intact lines are for different tubes, 5 before the damage
    // and 6 after it, so the result shows which side was forgotten.
    const std::string text = line(mode(5, "live"), T0) + R"({"time": "2024-06-11T10:03)" + "\n" +
                             line(mode(6, "test"), T0 + 1s);
    KnownTubes known;
    JournalReading reading;
    // The reader has to call back in the order of the text: apply for an entry it can read,
    // forget_all where the damage stands. Called at the end instead, forget_all would wipe tube 6
    // as well.
    read_journal_text(
        text, std::nullopt, [&](const JournalEntry& e) { known.apply(e); }, reading, [&] { known.forget_all(); });
    EXPECT_EQ(reading.damaged, 1u);
    EXPECT_EQ(known.addresses(), (std::vector<int>{6}));
    EXPECT_EQ(known_words(known, 6), "mode test");
}

// ---- --changed-only ---------------------------------------------------------------------------

RigFile rig_of(const std::string& csv) {
    const RigFileResult read = parse_rig(csv, "rig.csv");
    EXPECT_TRUE(read) << read.words();
    return read.value();
}

// The journal of a rig whose plan went out whole.
KnownTubes applied(const RigFile& rig) {
    // The planned frames are decoded and recorded as sent, moves included, so what is known stands
    // at the addresses the tubes have after the plan, not at those in from.
    const PlanResult plan = plan_rig(rig.tubes, rig.name);
    EXPECT_TRUE(plan) << plan.words();
    KnownTubes known;
    Journal journal;
    for (const PlannedFrame& f : plan->frames) journal.sent(decode_frame(f.frame).value());
    for (const JournalEntry& e : journal.entries) known.apply(e);
    return known;
}

std::vector<std::string> frames_of(const RigPlan& plan) {
    std::vector<std::string> out;
    for (const PlannedFrame& f : plan.frames) {
        out.push_back(std::to_string(f.target) + " " + std::string(setting_name(f.sets)) + " " + f.value +
                      (f.pause_after.count() ? " +" + std::to_string(f.pause_after.count()) + "ms" : ""));
    }
    return out;
}

TEST(ChangedOnly, LeavesOutWhatTheTubesWereToldAndKeepsAColourWithItsMode) {
    // Three tubes rotate, and get these settings at their new addresses.
    const RigFile first = rig_of(
        "address,from,tube_type,led_mode,rgb,white,blackout,mode\n"
        "1,9,rgbw,rgb-static,\"255,128,0\",,5min,live\n"
        "5,1,rgbw,rgbw-8bit,,,,live\n"
        "9,5,rgbw,w-static,,200,,\n");
    // After the first plan the tube from 9 is at 1, the one from 1 at 5 and the one from 5 at 9,
    // each known there with its settings. The cases below are compared with this state.
    const KnownTubes known = applied(first);

    const std::string header = "address,from,tube_type,led_mode,rgb,white,blackout,mode\n";
    // A setting's frame stays when its value differs from the told one or nothing was told. A
    // colour and its static LED mode stay or go together: with only the colour at address 1
    // changed to 255,128,1, the unchanged RGB (Static) is sent too, after the colour's pause. In
    // the case with moves, the row 1,5 is compared with what is known at 5, where the mode is
    // live, so config is sent, and to address 1, because the moves are done by then.
    const struct {
        std::string name;
        std::string rows;
        std::vector<std::string> frames;  // what is left, "target sets value"
    } cases[] = {
        {"the same rig, where the tubes are now: nothing",
         "1,,rgbw,rgb-static,\"255,128,0\",,5min,live\n5,,rgbw,rgbw-8bit,,,,live\n9,,rgbw,w-static,,200,,\n",
         {}},
        {"a changed colour: the colour, its pause, and the mode again",
         "1,,rgbw,rgb-static,\"255,128,1\",,5min,live\n5,,rgbw,rgbw-8bit,,,,live\n9,,rgbw,w-static,,200,,\n",
         {"1 colour 255,128,1 +500ms", "1 led_mode RGB (Static)"}},
        {"a changed static mode with the same colour: both go",
         "1,,rgbw,rgbw-static,\"255,128,0\",,5min,live\n",
         {"1 colour 255,128,0 +500ms", "1 led_mode RGBW (Static)"}},
        {"a white level told as three equal colours is the same",
         "9,,rgbw,w-static,,200,,\n",
         {}},
        {"one changed setting alone, and one never told",
         "1,,rgbw,rgb-static,\"255,128,0\",,10min,live\n5,,rgbw,rgbw-8bit,,,5s,live\n",
         {"1 blackout 10min", "5 blackout 5s"}},
        {"moves always go; a moving tube is the one at its from address now",
         "5,1,rgbw,rgb-static,\"255,128,0\",,5min,live\n1,5,rgbw,rgbw-8bit,,,,config\n",
         {"1 address 512", "5 address 1", "512 address 5", "1 mode config"}},
        {"a tube the journal knows nothing of gets everything",
         "20,,rgbw,rgbw-8bit,,,,live\n",
         {"20 tube_type RGBW Tube", "20 led_mode RGBW (8Bit)", "20 mode live"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RigFile rig = rig_of(header + c.rows);
        PlanResult plan = plan_rig(rig.tubes, rig.name);
        ASSERT_TRUE(plan) << plan.words();
        // Counted before the removal: leave_out_told edits the plan in place, and the number it
        // returns plus what remains must add up to this, so no frame goes missing uncounted.
        const std::size_t all = plan->frames.size();
        const std::size_t left_out = leave_out_told(plan.value(), rig.tubes, known);
        EXPECT_EQ(frames_of(*plan), c.frames);
        EXPECT_EQ(left_out + plan->frames.size(), all);
    }
}

// ---- the journal's tubes as a rig file ------------------------------------------------------------

TEST(KnownRig, RowsThatARigFileHoldsAndTakesBackWithNothingToSend) {
    // Tube 1 has what its static mode needs. Tube 4 was told the colour 200,200,200, which W
    // (Static) takes as the single level 200. Tube 10 comes from a set-address to all tubes and
    // has no settings. From 13 on, each tube was told something a row cannot hold. The frames for
    // 25 and 28 are given as raw parameters: a blackout of 7 seconds and the type byte 9.
    Journal journal;
    journal.sent(frame(1, [](DmxConfigPacket& p) { p.set_tube_type("TW Tube"); }))
        .sent(frame(1, [](DmxConfigPacket& p) { p.set_tw_static_colors({180, 60}); }))
        .sent(led(1, "TW (Static)"))
        .sent(frame(1, [](DmxConfigPacket& p) { p.set_blackout_timeout("5min"); }))
        .sent(mode(1, "live"))
        .sent(rgb(4, 200, 200, 200))
        .sent(led(4, "W (Static)"))
        .sent(rgb(7, 1, 2, 3))
        .sent(led(7, "RGBW (8Bit)"))       // a colour without its static mode: only the mode
        .sent(set_address(ALL_TUBES, 10))  // a tube known with nothing
        .sent(rgb(13, 1, 2, 3))
        .sent(led(13, "W (Static)"))       // three levels that differ
        .sent(led(16, "RGB (Static)"))     // no colour told
        .sent(frame(19, [](DmxConfigPacket& p) { p.set_tube_type("TW Tube"); }))
        .sent(led(19, "RGBW (8Bit)"))      // not a TW tube's
        .sent(led(22, "CHANNEL_CONTROL (8Bit)"))
        .sent(DecodedFrame{25, dmx_cmd::SET_BLACKOUT_TIMEOUT, {0, 0, 0, 7}})
        .sent(DecodedFrame{28, dmx_cmd::SET_TUBE_TYPE, {9}});
    KnownTubes known;
    for (const JournalEntry& e : journal.entries) known.apply(e);
    const KnownRig rig = known_rig(known);

    const auto text = rig_file_text(rig.tubes, "export.csv");
    ASSERT_TRUE(text) << text.words();
    EXPECT_EQ(*text,
              "address,label,tube_type,led_mode,rgb,white,tw,blackout,mode\r\n"
              "1,,TW Tube,TW (Static),,,\"180,60\",5min,live\r\n"
              "4,,,W (Static),,200,,,\r\n"
              "7,,,RGBW (8Bit),,,,,\r\n"
              "10,,,,,,,,\r\n"
              "13,,,,,,,,\r\n"
              "16,,,,,,,,\r\n"
              "19,,TW Tube,,,,,,\r\n"
              "22,,,,,,,,\r\n"
              "25,,,,,,,,\r\n"
              "28,,,,,,,,\r\n");
    // ElementsAre asks for exactly these notes in this order. Tube 7 has none although its colour
    // is not in the row: with an LED mode that is not static, the colour is dropped without a
    // note.
    EXPECT_THAT(rig.notes,
                ::testing::ElementsAre(
                    HasSubstr("address 13: LED mode 'W (Static)' with colour rgb 1,2,3, which it does not take: both left out"),
                    HasSubstr("address 16: LED mode 'RGB (Static)' with no colour told: both left out"),
                    HasSubstr("address 19: LED mode 'RGBW (8Bit)' is not one a TW Tube has: left out"),
                    HasSubstr("address 22: LED mode 'CHANNEL_CONTROL (8Bit)' is offered for no tube type: left out"),
                    HasSubstr("address 25: a blackout of 7 s is none the tool offers: left out"),
                    HasSubstr("address 28: tube type 0x09 is none the tool knows: left out")));

    // Read back and planned against the same journal: nothing to send.
    const RigFile back = rig_of(*text);
    PlanResult plan = plan_rig(back.tubes, back.name);
    ASSERT_TRUE(plan) << plan.words();
    // Without this the last check could pass on a plan that was empty from the start.
    EXPECT_GT(plan->frames.size(), 0u);
    leave_out_told(plan.value(), back.tubes, known);
    EXPECT_EQ(frames_of(*plan), std::vector<std::string>{});
}

}  // namespace
