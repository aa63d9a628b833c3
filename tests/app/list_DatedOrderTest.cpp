// The order of dated lists, the words a card says about its date and hours, the address of
// directions per platform and the shared link: the pure pieces under the screens.
#include "app/languages/HoursText.h"
#include "app/content/Directions.h"
#include "app/content/ShareLink.h"
#include "app/list/DatedOrder.h"

#include <gtest/gtest.h>

using namespace guida;

namespace {

// Checks the pure functions under the screens: the order and grouping of dated rows, the wording
// of opening hours and dates, the directions address and the shared link. The current moment is
// always passed in as an argument, so the results do not depend on the day the tests run. Small
// helpers turn short texts into moments and dates, and a sorted list back into one string, so that
// a whole order is compared in a single line. The texts given to this helper must parse, since the
// result is used without a check.
LocalMoment at(const char* text) { return *LocalMoment::parse(text); }

// A nullptr stands for an entry without a date, and its place in the list is kept, because the
// expected orders name rows by their index.
std::vector<std::optional<ContentDate>> dates(std::initializer_list<const char*> texts)
{
    std::vector<std::optional<ContentDate>> out;
    for (const char* t : texts)
        out.push_back(t ? ContentDate::parse(t) : std::nullopt);
    return out;
}

// "2:Today 0:Later" for the rows.
std::string rows(const std::vector<DatedRow>& r)
{
    // Indexed by the numeric value of the group, so the names must stay in the order of the enum,
    // with None at 0.
    static const char* names[] = { "", "Today", "Week", "Later", "Past" };
    std::string out;
    for (auto& row : r)
        out += std::string(out.empty() ? "" : " ") + std::to_string(row.index) + (row.group == DatedRow::Group::None ? "" : std::string(":") + names[int(row.group)]);
    return out;
}

}

TEST(DatedOrder, NewsNewestFirstUndatedAfterInDocumentOrder)
{
    const auto now = at("2026-12-24T19:55");
    // Both entries of 30 November come first, and the one with a time, index 3, goes ahead of the
    // one without, index 1. The undated 2 and 4 close the list in their own order.
    EXPECT_EQ(rows(dated_order(dates({ "2026-02-16", "2026-11-30", nullptr, "2026-11-30T08:00", nullptr }), DatedList::News, now)),
        "3 1 0 2 4");
    // No date at all: the document's order, untouched.
    EXPECT_EQ(rows(dated_order(dates({ nullptr, nullptr, nullptr }), DatedList::News, now)), "0 1 2");
    // With no date in the whole list the rows get no group; when others do have dates, an undated
    // event is put under Later, as index 6 in the next test.
    EXPECT_EQ(rows(dated_order(dates({ nullptr, nullptr }), DatedList::Events, now)), "0 1");
}

// Running and coming events are sorted by their start within each group. Past ones turn round, so
// October's index 4 comes before July's index 3.
TEST(DatedOrder, EventsByGroupThenStartPastOnesLastLatestFirst)
{
    struct Case {
        const char* now;
        std::vector<std::optional<ContentDate>> dates;
        const char* expected;
    };
    // The end of an event is exclusive: one that ends at 01:00 is still Today at 00:30 and already
    // Past at 01:00. The group therefore depends on the minute and not only on the day.
    const Case cases[] = {
        // Thursday: an event going on since December, one tonight, Saturday's, next week's, last
        // summer's and October's.
        { "2026-12-24T19:55",
            dates({ "2026-12-08/2027-01-06", "2026-12-26T17:00/2026-12-26T21:00", "2026-12-31T22:00", "2026-07-03/2026-07-31",
                "2026-10-17/2026-10-25", "2026-12-24T21:00", nullptr }),
            "0:Today 5:Today 1:Week 2:Later 6:Later 4:Past 3:Past" },
        // Sunday: the week ends today, so Monday's event is later.
        { "2026-12-27T10:00", dates({ "2026-12-28", "2026-12-27T18:00" }), "1:Today 0:Later" },
        // An event of the day with a time that is over; one without a time lasts the day.
        { "2026-12-24T22:00", dates({ "2026-12-24T18:00/2026-12-24T20:00", "2026-12-24" }), "1:Today 0:Past" },
        // Past midnight, an event that runs into the morning is still on.
        { "2027-01-01T00:30", dates({ "2026-12-31T22:00/2027-01-01T01:00" }), "0:Today" },
        { "2027-01-01T01:00", dates({ "2026-12-31T22:00/2027-01-01T01:00" }), "0:Past" },
    };
    for (const Case& c : cases) {
        // Names the moment in a failure message, since all cases share the same comparison.
        SCOPED_TRACE(c.now);
        EXPECT_EQ(rows(dated_order(c.dates, DatedList::Events, at(c.now))), c.expected);
    }
}

TEST(HoursText, StatusSaysWhenItClosesOrNextOpens)
{
    // Adds the patron day, 10 August written month first, to the public holidays.
    const PublicHolidays holidays("08-10");
    const LocalFormat it("it");
    struct Case {
        const char* hours;
        const char* now;
        const char* italian;
    };
    // The closing minute already counts as closed: 12:29 is open, 12:30 is not. The wording
    // follows the distance to the next opening: the hour alone for the same day, "domani" for the
    // next, a weekday within the week, and otherwise a date, as for 5 July seen from 20 June. The
    // night hours have no PH rule, so 25 December, a Friday, still opens and runs until 2:00 on
    // Saturday.
    const Case cases[] = {
        // The evening before Christmas: Friday and Saturday are holidays, Sunday closed.
        { "Mo-Fr 08:30-12:30,15:00-19:00; Sa 08:30-12:30; PH off", "2026-12-24T19:55", "Chiuso · apre lunedì alle 8:30" },
        { "Mo-Fr 08:30-12:30,15:00-19:00; Sa 08:30-12:30; PH off", "2026-12-23T12:29", "Aperto ora · chiude alle 12:30" },
        { "Mo-Fr 08:30-12:30,15:00-19:00; Sa 08:30-12:30; PH off", "2026-12-23T12:30", "Chiuso · apre alle 15:00" },
        { "Mo-Fr 08:30-12:30,15:00-19:00; Sa 08:30-12:30; PH off", "2026-12-22T19:30", "Chiuso · apre domani alle 8:30" },
        // A weekend, and Epiphany on a Wednesday.
        { "Mo-Fr 08:30-12:30,15:00-19:00; Sa 08:30-12:30; PH off", "2027-01-09T13:00", "Chiuso · apre lunedì alle 8:30" },
        { "Mo-Fr 08:30-12:30,15:00-19:00; Sa 08:30-12:30; PH off", "2027-01-05T19:30", "Chiuso · apre giovedì alle 8:30" },
        // The patron day, a Tuesday in 2027.
        { "Mo-Fr 08:30-12:30; PH off", "2027-08-09T13:00", "Chiuso · apre mercoledì alle 8:30" },
        // Friday night's hours run past midnight and belong to Friday.
        { "Tu-Th 18:00-24:00; Fr,Sa 18:00-02:00", "2026-12-26T01:30", "Aperto ora · chiude alle 2:00" },
        { "24/7", "2026-12-25T03:00", "Aperto 24 ore su 24" },
        // A week away and more: the date.
        { "Jul-Aug Mo 09:00-12:00", "2027-06-20T10:00", "Chiuso · apre il 05/07/2027 alle 9:00" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.hours) + " at " + c.now);
        auto hours = OpeningHours::parse(c.hours);
        // A rule that does not parse ends the test here, because the status below needs the parsed
        // hours.
        ASSERT_TRUE(hours);
        const auto now = at(c.now);
        // The status is worked out without any language; only the next step puts it into words.
        const auto status = hours->status_at(now, holidays);
        EXPECT_EQ(status_text(status, now, it), c.italian);
    }
}

TEST(HoursText, DatesAndTheWeekInTheLanguagesFormat)
{
    const LocalFormat it("it"), de("de");
    EXPECT_EQ(date_text(*ContentDate::parse("2026-12-24"), it, DateLength::Long), "24 dicembre 2026");
    // A start and end on the same day share one date followed by two times, while a range over
    // several days writes both dates in full.
    EXPECT_EQ(date_text(*ContentDate::parse("2026-12-24T18:00/2026-12-24T23:00"), it, DateLength::Long), "24 dicembre 2026, 18:00 – 23:00");
    EXPECT_EQ(date_text(*ContentDate::parse("2026-12-08/2027-01-06"), de, DateLength::Long), "8. Dezember 2026 – 6. Januar 2027");
    EXPECT_EQ(date_text(*ContentDate::parse("2026-12-26T17:00/2026-12-26T21:00"), de, DateLength::Short), "26.12.2026, 17:00 – 21:00");

    auto hours = OpeningHours::parse("Mo-Fr 08:30-12:30,15:00-19:00; Sa 08:30-12:30; PH off");
    ASSERT_TRUE(hours);
    // The week starts at the given day, not on Monday, and has seven lines. Saturday the 26th has
    // hours of its own in the rule, but the holiday part comes later and closes it. Only holidays
    // get the "(festivo)" mark; the ordinary Sunday is simply closed.
    EXPECT_EQ(week_text(*hours, CivilDate { 2026, 12, 24 }, PublicHolidays("08-10"), it),
        "Giovedì 24/12: 8:30–12:30, 15:00–19:00\n"
        "Venerdì 25/12 (festivo): chiuso\n"
        "Sabato 26/12 (festivo): chiuso\n"
        "Domenica 27/12: chiuso\n"
        "Lunedì 28/12: 8:30–12:30, 15:00–19:00\n"
        "Martedì 29/12: 8:30–12:30, 15:00–19:00\n"
        "Mercoledì 30/12: 8:30–12:30, 15:00–19:00");
}

TEST(Directions, EachPlatformGetsTheAddressItsMapsAppOpens)
{
    // Latitude comes first and longitude second, as in each of the addresses below.
    const Coordinates place { 43.31874, 11.33056 };
    struct Case {
        MapsPlatform platform;
        const char* address;
    };
    // The Android form gives the point twice, as the position and as the query. Phones of neither
    // family get the same web address as the desktop.
    const Case cases[] = {
        { MapsPlatform::Desktop, "https://www.google.com/maps/dir/?api=1&destination=43.31874,11.33056" },
        { MapsPlatform::Android, "geo:43.31874,11.33056?q=43.31874,11.33056" },
        { MapsPlatform::Apple, "https://maps.apple.com/?daddr=43.31874,11.33056" },
        { MapsPlatform::OtherPhone, "https://www.google.com/maps/dir/?api=1&destination=43.31874,11.33056" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(directions_address(place, c.platform), c.address);
    // Signs are kept and no needless decimals are added: -70 stays "-70".
    EXPECT_EQ(directions_address({ -33.5, -70 }, MapsPlatform::Android), "geo:-33.5,-70?q=-33.5,-70");
}

TEST(Directions, TheBrowsersUserAgentSaysWhichMapsAppThePhoneHas)
{
    struct Case {
        const char* user_agent;
        MapsPlatform platform;
    };
    // Single words mislead here: Android names Linux as the desktop does, and the iPhone says
    // "like Mac OS X" while a Macintosh counts as a desktop. A phone that is neither still says
    // "Mobile", and an empty text falls back to the desktop.
    const Case cases[] = {
        { "Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Mobile Safari/537.36", MapsPlatform::Android },
        { "Mozilla/5.0 (Android 13; Mobile; rv:120.0) Gecko/120.0 Firefox/120.0", MapsPlatform::Android },
        { "Mozilla/5.0 (iPhone; CPU iPhone OS 17_1 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.1 Mobile/15E148 Safari/604.1", MapsPlatform::Apple },
        { "Mozilla/5.0 (iPad; CPU OS 16_6 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/16.6 Mobile/15E148 Safari/604.1", MapsPlatform::Apple },
        { "Mozilla/5.0 (Mobile; rv:48.0) Gecko/48.0 Firefox/48.0 KAIOS/2.5", MapsPlatform::OtherPhone },
        { "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) HeadlessChrome/120.0 Safari/537.36", MapsPlatform::Desktop },
        { "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.1 Safari/605.1.15", MapsPlatform::Desktop },
        { "", MapsPlatform::Desktop },
    };
    for (const Case& c : cases)
        EXPECT_EQ(maps_platform_for(c.user_agent), c.platform) << c.user_agent;
}

TEST(ShareLink, TheFolderTravelsEncodedAndComesBackWhole)
{
    // The base address may end with a slash or not, and the link has exactly one either way.
    // Slashes inside the folder stay readable.
    EXPECT_EQ(share_link("https://guida.comune.example/", "notizie/biblioteca"), "https://guida.comune.example/#scheda=notizie/biblioteca");
    // The è is two bytes in UTF-8 and becomes %C3%A8. The & has to be encoded because it would
    // otherwise end the field.
    EXPECT_EQ(share_link("http://127.0.0.1:8080", "shop/caffè & co#1"), "http://127.0.0.1:8080/#scheda=shop/caff%C3%A8%20%26%20co%231");
    // "a%b" shows that the percent sign itself is encoded, and "x=y/z" that only the first equals
    // sign divides name and value.
    for (const char* folder : { "notizie/biblioteca", "shop/caffè & co#1", "a%b", "x=y/z" })
        EXPECT_EQ(shared_folder(share_link("https://g.example", folder)), std::optional<std::string>(folder)) << folder;
    // The field need not come first, and a slash encoded as %2F by another writer is read as well.
    EXPECT_EQ(shared_folder("https://g.example/#now=2026-12-24T19:55&scheda=eventi%2Fpresepe"), std::optional<std::string>("eventi/presepe"));
    EXPECT_EQ(shared_folder("https://g.example/"), std::nullopt);
    EXPECT_EQ(shared_folder("https://g.example/#scheda="), std::nullopt);
    // An escape cut short at the end is kept as it stands, and the folder is still returned.
    EXPECT_EQ(shared_folder("#scheda=a%2"), std::optional<std::string>("a%2"));
    EXPECT_EQ(shared_folder("#schedario=x"), std::nullopt) << "a field is named whole";
}

TEST(ShareLink, AnAddressFieldFromTheFragmentOrAQueryString)
{
    struct Case {
        const char* address;
        const char* name;
        std::optional<std::string> value;
    };
    // Without a # the whole text is read as a query string. An empty value counts as no value, and
    // "nowhere" does not answer for "now". Escapes are decoded, so 19%3A55 comes back as 19:55.
    const Case cases[] = {
        { "https://g.example/?x=1#now=2026-12-24T19%3A55&scheda=a", "now", "2026-12-24T19:55" },
        { "record=1&now=2026-12-24T19%3A55", "now", "2026-12-24T19:55" },
        { "record=1&now=", "now", std::nullopt },
        { "record=1&nowhere=2", "now", std::nullopt },
        { "record=1", "record", "1" },
        { "", "now", std::nullopt },
        { "#", "now", std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(address_field(c.address, c.name), c.value) << c.address << " " << c.name;
}
