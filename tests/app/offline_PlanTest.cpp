// What the whole-guide download plans to fetch: the files opening each reachable card would
// store, under the same names, and nothing else.
#include "app/offline/OfflinePlan.h"

#include "engine/storage/DataFolder.h"
#include "tests/storage_json/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace guida {
namespace {

// Builds small cards, lists and categories in memory and checks what OfflinePlan derives from
// them: the cards that can be reached, the files those cards need, and the files not yet on disk.
// Where files matter, a test makes a DataFolder inside its own TempFolder and passes it to build()
// with an address prefix and the id "2". missing() then compares the finished plan with what
// touch() has put in that folder. Remote addresses are only compared as text, so no server is
// needed.
SchedaPtr card(int id, std::string folder)
{
    auto c = std::make_shared<classScheda>();
    c->id = id;
    c->local_folder_path = std::move(folder);
    return c;
}

// Each pair is a card index and a list index, with -1 on the side not used: { 1, -1 } points at
// card 1, { -1, 0 } at list 0.
ResourceList refs(std::initializer_list<std::pair<int, int>> pairs)
{
    auto list = make_resource_list();
    for (auto [s, v] : pairs)
        list->push_back(classResources { s, v, nullptr });
    return list;
}

void touch(const std::string& path)
{
    // An ofstream does not create folders; without this the file would silently not be written and
    // would count as missing.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << "x";
}

TEST(OfflinePlanTest, ReachableCardsFollowCategoriesAndListsOnceEach)
{
    std::vector<SchedaPtr> cards { card(0, "a"), card(1, "b"), card(2, "c"), card(3, "orphan") };
    auto list = std::make_shared<classVoci>();
    list->list_of_resources = refs({ { 1, -1 }, { 2, -1 } });
    std::vector<VociPtr> lists { list };
    // Card 0 twice, list 0 in two categories, card 3 only in a dropped list (no reference).
    std::vector<ResourceList> categories { refs({ { 0, -1 }, { -1, 0 } }), refs({ { 0, -1 }, { -1, 0 } }), nullptr };

    // The first category gives card 0, then list 0 adds cards 1 and 2; the second repeats them and
    // adds nothing, and the null category is passed over.
    auto reached = OfflinePlan::reachable_cards(categories, cards, lists);
    std::vector<int> ids;
    for (auto& c : reached)
        ids.push_back(c->id);
    EXPECT_EQ(ids, (std::vector<int> { 0, 1, 2 }));
}

TEST(OfflinePlanTest, FilesHaveTheCardScreensAddressesAndNames)
{
    TempFolder tmp;
    engine::DataFolder data(tmp.path() + "/data");
    auto c = card(4, "schede/bar");
    // The part before the bar goes into the stored name but not into the address. An entry without
    // a bar keeps an empty one, so d.jpg is stored as "|d.jpg".
    c->gallery = { "11|a.jpg", "12|b.png", "13|c.gif", "d.jpg" };
    // A logo path carries no number, so the stored name gets "0|" in front of the file name.
    c->path_logo = "schede/bar/logo.png";
    c->map_info = std::make_shared<map>(map { "Mappa", "schede/bar/map", "m.jpg", "7", nullptr });

    auto plan = OfflinePlan::build({ c }, data, "http://s/APP/DATA", "2");
    ASSERT_TRUE(plan.refused.empty());
    const std::string m = data.root() + "/2/";
    struct Expected {
        OfflineFile::Kind kind;
        std::string remote, local;
        bool clears;
    };
    std::vector<Expected> expected {
        { OfflineFile::Kind::Gallery, "http://s/APP/DATA/2/schede/bar/gallery/a.jpg", m + "schede/bar/gallery/11|a.jpg", false },
        { OfflineFile::Kind::Gallery, "http://s/APP/DATA/2/schede/bar/gallery/b.png", m + "schede/bar/gallery/12|b.png", false },
        // c.gif is never stored by the card screen, so it is not fetched either.
        { OfflineFile::Kind::Gallery, "http://s/APP/DATA/2/schede/bar/gallery/d.jpg", m + "schede/bar/gallery/|d.jpg", false },
        { OfflineFile::Kind::Logo, "http://s/APP/DATA/2/schede/bar/logo.png", m + "schede/bar/0|logo.png", false },
        { OfflineFile::Kind::Map, "http://s/APP/DATA/2/schede/bar/map/m.jpg", m + "schede/bar/map/7|m.jpg", true },
    };
    // Stops here on a different count, since the loop indexes both vectors; it also fixes the
    // order of gallery, logo, map.
    ASSERT_EQ(plan.files.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(plan.files[i].kind, expected[i].kind);
        EXPECT_EQ(plan.files[i].remote, expected[i].remote);
        EXPECT_EQ(plan.files[i].local_path(), expected[i].local);
        EXPECT_EQ(plan.files[i].clears_folder, expected[i].clears);
        EXPECT_EQ(plan.files[i].card, 4);
    }
}

TEST(OfflinePlanTest, PiecesLeavingTheDataFolderAreRefusedAndNothingElseIsLost)
{
    TempFolder tmp;
    engine::DataFolder data(tmp.path() + "/data");
    auto bad = card(0, "../outside");
    bad->gallery = { "1|a.jpg" };
    auto absolute = card(1, "ok");
    absolute->gallery = { "1|../../x.jpg", "2|fine.jpg" };
    absolute->map_info = std::make_shared<map>(map { "", "/etc", "m.jpg", "1", nullptr });

    auto plan = OfflinePlan::build({ bad, absolute }, data, "http://s", "2");
    ASSERT_EQ(plan.files.size(), 1u);
    EXPECT_EQ(plan.files[0].stored_name, "2|fine.jpg");
    // Of four pieces one is kept. Refused are the picture in "../outside", the one named
    // "../../x.jpg" and the map in "/etc"; the good picture of the second card survives its bad
    // neighbours.
    EXPECT_EQ(plan.refused.size(), 3u);
}

TEST(OfflinePlanTest, MissingSkipsWhatIsStoredUnderTheCurrentName)
{
    TempFolder tmp;
    engine::DataFolder data(tmp.path() + "/data");
    auto c = card(0, "f");
    c->gallery = { "2|a.jpg", "5|b.jpg" };
    c->path_logo = "f/logo.jpg";
    c->map_info = std::make_shared<map>(map { "", "f/map", "m.png", "9", nullptr });
    const std::string m = data.root() + "/2/";
    touch(m + "f/gallery/2|a.jpg"); // current
    touch(m + "f/gallery/4|b.jpg"); // an older version: b is fetched
    touch(m + "f/0|logo.jpg");      // current
    touch(m + "f/map/8|m.png");     // older map

    auto plan = OfflinePlan::build({ c }, data, "http://s", "2");
    // The plan itself lists all four files whatever is on disk; only this step looks at the
    // folder, and it compares whole stored names, so "4|b.jpg" does not stand in for "5|b.jpg".
    auto missing = plan.missing(data);
    std::vector<std::string> names;
    for (auto& f : missing)
        names.push_back(f.stored_name);
    EXPECT_EQ(names, (std::vector<std::string> { "5|b.jpg", "9|m.png" }));
}

}
}
