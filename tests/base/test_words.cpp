// Sentences of the layers below the window: filling a form, and a text kept in English (for a
// journal, a report) shown in the program's language by the form it was made from.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/words.h"

using namespace orven;

namespace {

// A lookup that knows a few forms: a German word order among them, to see the parts move.
std::string bracketed(std::string_view, std::string_view text) {
    if (text == "write to {} failed: {}") return "Schreiben an {1} fehlgeschlagen: {2}";
    if (text == "the line stopped taking data: {}") return "Leitung steht: {}";
    if (text == "no port is open") return "kein Port offen";
    return std::string(text);
}
std::string plural(std::string_view one, std::string_view many, std::uint64_t count) {
    return std::string(count == 1 ? one : many);
}

class Translated : public ::testing::Test {
protected:
    void SetUp() override { set_translator({&bracketed, &plural}); }
    void TearDown() override { set_translator({}); }
};

constexpr const char* FORMS[] = {"no port is open", "the line stopped taking data: {}", "write to {} failed: {}",
                                 "{} of {} bytes were not taken by {} in time"};

}  // namespace

TEST(Fill, PartsInOrderOrByNumber) {
    EXPECT_EQ(fill("{} of {}", {"3", "5"}), "3 of 5");
    EXPECT_EQ(fill("{2} von {1}", {"3", "5"}), "5 von 3");
    EXPECT_EQ(fill("{} and {}", {"a"}), "a and {}") << "a placeholder without its part stays";
    EXPECT_EQ(fill("{x} {}", {"a"}), "{x} a");
}

TEST(TrMade, WithoutALookupEveryTextStaysAsItIs) {
    for (const char* text : {"no port is open", "write to /dev/ttyUSB0 failed: Input/output error", "anything"}) {
        EXPECT_EQ(tr_made(text, FORMS), text);
    }
}

TEST_F(Translated, TheFormIsTranslatedAndFilledWithThePartsOfTheText) {
    struct Case {
        const char* english;
        const char* shown;
    };
    const std::vector<Case> cases = {
        {"no port is open", "kein Port offen"},
        // Reordered parts; the system's words stay as they are.
        {"write to /dev/ttyUSB0 failed: Input/output error", "Schreiben an /dev/ttyUSB0 fehlgeschlagen: Input/output error"},
        // A reason inside a reason: both looked up.
        {"the line stopped taking data: write to COM3 failed: timeout",
         "Leitung steht: Schreiben an COM3 fehlgeschlagen: timeout"},
        // A form the catalog does not translate keeps its English, filled the same.
        {"3 of 513 bytes were not taken by /dev/ttyUSB0 in time", "3 of 513 bytes were not taken by /dev/ttyUSB0 in time"},
        // No form fits: as it is (the system's own words, or a port name that looks like a form).
        {"Permission denied", "Permission denied"},
        {"no port is open now", "no port is open now"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(tr_made(c.english, FORMS), c.shown) << c.english;
}
