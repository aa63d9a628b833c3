// What the card's contact lines say under their captions, for every kind of record.
#include "app/card/ContactValue.h"

#include <gtest/gtest.h>

namespace guida::testing {
namespace {

// Checks the two functions behind the contact lines: contact_value, which turns a record into the
// text a line shows, and record_for_line, which finds the record a line number stands for. Both
// work on plain values, so no screen, server or frame loop is needed here. A caption of the
// record's own wins over its link; without one the link is cut down to its readable part.
TEST(ContactValue, EveryKindOfRecordReadsAsPeopleWriteIt)
{
    struct Case {
        info record;
        const char* expected;
    };
    // The address "MAILTO:ufficio%40example.it?subject=Ciao" loses its scheme in any case, then
    // its query, and %40 becomes "@". Web addresses also drop a closing slash and the fragment.
    // The caption "Facebook" only repeats the kind, so the link is shown, while "Pro Loco" stays.
    // A place shows its q or query value, decoded; with neither it reads like a web address.
    const Case cases[] = {
        { { "telefono", "", "+39 0577 124100" }, "+39 0577 124100" },
        { { "cellulare", "", " 333 1234567 " }, "333 1234567" },
        { { "telefono", "Centralino", "0577124100" }, "Centralino" },
        { { "email", "", "mailto:info@example.it" }, "info@example.it" },
        { { "email", "", "MAILTO:ufficio%40example.it?subject=Ciao" }, "ufficio@example.it" },
        { { "email", "", "info@example.it" }, "info@example.it" },
        { { "sito web", "", "https://www.example.it/" }, "www.example.it" },
        { { "sito web", "", "http://example.it/orari/estate/?lang=it#top" }, "example.it/orari/estate" },
        { { "sito web", "", "https://example.it/caff%C3%A8" }, "example.it/caffè" },
        { { "facebook", "Facebook", "https://www.facebook.com/prolococastelvento" }, "www.facebook.com/prolococastelvento" },
        { { "facebook", "Pro Loco", "https://www.facebook.com/proloco" }, "Pro Loco" },
        { { "instagram", "", "https://www.instagram.com/latorre.castelvento/" }, "www.instagram.com/latorre.castelvento" },
        { { "luogo", "", "https://maps.google.com/?q=Piazza+del+Comune%2C+1" }, "Piazza del Comune, 1" },
        { { "luogo", "", "https://www.google.com/maps/search/?api=1&query=Via+Roma+3" }, "Via Roma 3" },
        { { "luogo", "", "https://www.google.com/maps/place/Castelvento" }, "www.google.com/maps/place/Castelvento" },
        { { "luogo", "Via della Torre 3", "https://maps.google.com/?q=x" }, "Via della Torre 3" },
        { { "sito web", "", "not a url at all" }, "not a url at all" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record.tipo + " " + c.record.link);
        EXPECT_EQ(contact_value(c.record), c.expected);
    }
}

TEST(ContactValue, TheLineShowsTheRecordATapOpens)
{
    const std::vector<info> infos = {
        { "telefono", "", "123" }, // too short to show the line, yet the first: a tap dials it
        { "telefono", "", "0577 124100" },
        { "sito web", "", "https://a.example" },
        { "email", "", "a@b.example" },
    };
    // Line numbers follow the screen's order, not the vector's: 1 is the telephone, 5 the web
    // site, 6 the e-mail.
    ASSERT_NE(record_for_line(infos, 1), nullptr);
    EXPECT_EQ(record_for_line(infos, 1)->link, "123");
    EXPECT_EQ(record_for_line(infos, 5)->link, "https://a.example");
    EXPECT_EQ(record_for_line(infos, 6)->link, "a@b.example");
    EXPECT_EQ(record_for_line(infos, 0), nullptr);
    EXPECT_EQ(record_for_line(infos, 2), nullptr);
    EXPECT_EQ(record_for_line(infos, 7), nullptr);
    EXPECT_EQ(record_for_line(infos, -1), nullptr);
}

}
}
