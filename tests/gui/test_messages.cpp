// The message table: parts fill the "{}" of a text in order and are taken as they are.
#include <gtest/gtest.h>

#include <string>

#include "gui/messages.h"

using namespace orven;

namespace {

TEST(MessageText, FillsThePartsInOrderAndTakesThemAsTheyAre) {
    struct Row {
        const char* label;
        // Filled in while the table is built, so the loop below only compares.
        std::string text;
        std::string expected;
    };
    // In the third row the first part is itself "{}", and "x" must still land in the address: a
    // fill that searched again from the start of the text would put it after "Version". Too few
    // parts leave the later mark standing; a surplus part is dropped.
    const Row rows[] = {
        {"no parts", message_text(Message::no_update), "No update available"},
        {"in order", message_text(Message::update_available, {"2.2", "http://example.invalid"}),
         "Update to Version 2.2 available!\nPlease download at http://example.invalid."},
        {"a part holding the mark", message_text(Message::update_available, {"{}", "x"}),
         "Update to Version {} available!\nPlease download at x."},
        {"a part missing", message_text(Message::update_available, {"2.2"}),
         "Update to Version 2.2 available!\nPlease download at {}."},
        {"a part too many", message_text(Message::fw_update_failed, {"why", "more"}),
         "Tube Firmware Update failed.\nwhy"},
        {"an empty part", message_text(Message::fw_update_failed, {""}), "Tube Firmware Update failed.\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // Not fatal, so a wrong row does not stop the later ones.
        EXPECT_EQ(row.text, row.expected);
    }
}

}  // namespace
