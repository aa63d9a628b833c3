/*
 * Feeds small hand-written structure documents to a start and checks the cards, lists and category
 * entries the walk builds from them. card and list produce the JSON text, start_with puts it on
 * the server and runs the start to its end, and refs turns a category into number pairs that can
 * be compared at once. Much of the input is deliberately misshapen: the rule under test is that a
 * bad entry or value costs only itself, while its neighbours keep their order and numbering.
 */
#include "startup_fixture.h"

#include "app/guide/SETTINGS.h"
#include "engine/storage/Preferences.h"

using namespace guida;
using namespace guida::testing;

namespace {

// The extra text is pasted in before the closing brace, so it must bring its own leading comma.
// The folder doubles as the card's category.
std::string card(const std::string& folder, const std::string& extra = "")
{
    return R"({"tipo":"scheda","local_folder_path":")" + folder + R"(","icona":"i.png","icona_timestamp":"1","categoria":[")" + folder
        + R"("],"titolo":["T"],"descrizione":["D"])" + extra + "}";
}

// categoria is raw JSON, brackets included, so that a test can pass an empty array. Each element
// of voci is a complete JSON object, which may itself be a list.
std::string list(const std::string& folder, const std::string& categoria, const std::vector<std::string>& voci)
{
    std::string v;
    for (auto& e : voci)
        v += (v.empty() ? "" : ",") + e;
    return R"({"tipo":"lista","local_folder_path":")" + folder + R"(","icona":"l.png","icona_timestamp":"1","categoria":)" + categoria
        + R"(,"voci":[)" + v + "]}";
}

using Refs = std::vector<std::pair<int, int>>;

// Gives one pair of card number and list number for each entry, with -1 on the side that doesn't
// apply. A null list gives an empty result, the same as an empty one, so tests that care about the
// difference check the pointer too.
Refs refs(const ResourceList& l)
{
    Refs out;
    if (l)
        for (auto& r : *l)
            out.push_back({ r.id_classScheda, r.id_classVoci });
    return out;
}

class StructureTest : public StartupFixture {
protected:
    void start_with(const std::string& structure)
    {
        write_documents(structure);
        start_app();
        ASSERT_TRUE(run_to_end());
    }
};

TEST_F(StructureTest, CardsAndListsAreNumberedByTheirPositions)
{
    start_with(R"({"notizie":[)" + card("a") + "," + list("l", R"(["Lista"])", { card("b"), card("c") }) + "," + card("d") + "]}");
    // Cards are numbered through the whole walk, including those inside lists: a is 0, b and c are
    // 1 and 2, d is 3. Lists have a count of their own, so the only one is 0.
    EXPECT_EQ(refs(manager().resNotizie), (Refs { { 0, -1 }, { -1, 0 }, { 3, -1 } }));
    ASSERT_EQ(manager().list_of_all_schede.size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(manager().list_of_all_schede[std::size_t(i)]->id, i);
    EXPECT_EQ(manager().list_of_all_schede[1]->local_folder_path, "b");
    ASSERT_EQ(manager().list_of_all_liste.size(), 1u);
    EXPECT_EQ(refs(manager().list_of_all_liste[0]->list_of_resources), (Refs { { 1, -1 }, { 2, -1 } }));
    // Categories the document doesn't mention still get a list, empty but not null.
    for (auto field : { &MANAGER::resMangiare, &MANAGER::resShop, &MANAGER::resNews })
        EXPECT_TRUE((manager().*field) && (manager().*field)->empty());
    EXPECT_EQ(SETTINGS::interfaceId, 1) << "no interfaceId reads as variant 1";
}

TEST_F(StructureTest, ADroppedListGivesItsNumberBack)
{
    LogCapture log;
    engine::environment::set_dev_environment(true);
    // The list x takes number 0 and is dropped because its first category text is "***", so y gets
    // 0 again. Card numbers are not given back: x1 stays as card 0 and y1 is card 1.
    start_with(R"({"mangiare":[)" + list("x", R"(["***"])", { card("x1") }) + "," + list("y", R"(["Vera"])", { card("y1") }) + "]}");
    engine::environment::set_dev_environment(false);
    EXPECT_TRUE(log.contains("<color=red>Voce della lista senza file delle categorie.txt</color>"));
    ASSERT_EQ(manager().list_of_all_liste.size(), 1u);
    EXPECT_EQ(manager().list_of_all_liste[0]->id, 0);
    EXPECT_EQ(manager().list_of_all_liste[0]->local_folder_path, "y");
    EXPECT_EQ(refs(manager().resMangiare), (Refs { { -1, 0 } }));
    EXPECT_EQ(manager().list_of_all_schede.size(), 2u) << "the dropped list's cards keep their numbers";
}

TEST_F(StructureTest, InvalidEntriesAreSkippedWithOneErrorLineEach)
{
    LogCapture log;
    // A link, a numeric tipo and a bare text stand between two good cards. Each logs one line and
    // uses up no number, so b is card 1.
    start_with(R"({"shop":[)" + card("a") + R"(,{"tipo":"link","url":"x"},{"tipo":1},"testo",)" + card("b") + "]}");
    EXPECT_EQ(log.count("Qui non doveri mai arrivare"), 3);
    EXPECT_EQ(refs(manager().resShop), (Refs { { 0, -1 }, { 1, -1 } }));
}

TEST_F(StructureTest, AListHoldsNoLists)
{
    // The inner list is skipped along with its card z, so b follows a directly as card 1.
    start_with(R"({"sport":[)" + list("l", R"(["L"])", { card("a"), list("inner", R"(["I"])", { card("z") }), card("b") }) + "]}");
    ASSERT_EQ(manager().list_of_all_liste.size(), 1u);
    EXPECT_EQ(refs(manager().list_of_all_liste[0]->list_of_resources), (Refs { { 0, -1 }, { 1, -1 } }));
    EXPECT_EQ(manager().list_of_all_schede.size(), 2u);
}

TEST_F(StructureTest, ShapesOfTheWrongKindNeverStopTheWalk)
{
    LogCapture log;
    // A category that isn't an array, a list without "categoria", values of the wrong kinds.
    start_with(R"({"notizie":{"tipo":"scheda"},"mangiare":[)" + list("senza", R"([])", { card("a") }) + R"(,)"
        + R"({"tipo":"lista","local_folder_path":"nessuna","voci":[]}],)"
        + R"("eventi":[{"tipo":"scheda","local_folder_path":"strana","icona":"i.png","categoria":"non un elenco","info":{"tipo":"x"},)"
        + R"("map":"nessuna","gallery":7,"titolo":[1,true,null],"pdf":["x"]}]})");
    EXPECT_EQ(log.count("categoria \"notizie\" non è un elenco"), 1);
    EXPECT_TRUE(manager().resNotizie && manager().resNotizie->empty());
    // An empty category array and a missing one are both accepted; it takes the "***" text to have
    // a list dropped.
    EXPECT_EQ(refs(manager().resMangiare), (Refs { { -1, 0 }, { -1, 1 } })) << "lists without a first text are kept";
    ASSERT_EQ(manager().list_of_all_schede.size(), 2u);
    auto& strana = *manager().list_of_all_schede[1];
    EXPECT_TRUE(strana.categoria.empty());
    EXPECT_TRUE(strana.infos.empty());
    EXPECT_EQ(strana.map_info, nullptr);
    EXPECT_TRUE(strana.gallery.empty());
    // Each element becomes a text and null an empty one, so the later titles keep their positions.
    EXPECT_EQ(strana.titolo, (std::vector<std::string> { "1", "true", "" }));
    EXPECT_EQ(strana.path_pdf, "");
    EXPECT_TRUE(manager().initContinue);
}

TEST_F(StructureTest, ARootThatIsAnArrayGivesEmptyCategories)
{
    // An array with something in it passes as a structure, though it has no categories to read; an
    // empty one would stop the start.
    start_with(R"([{"notizie":[]}, 1, 2, 3])");
    EXPECT_TRUE(manager().initContinue);
    EXPECT_TRUE(manager().resNotizie && manager().resNotizie->empty());
    EXPECT_TRUE(manager().list_of_all_schede.empty());
    // With no logo in the document the stored version is empty, leaving only the bar and the file
    // name. The "?" would show that nothing was stored at all.
    EXPECT_EQ(h.prefs->get_string("2_Logo").value_or("?"), "|Logo.png");
}

TEST_F(StructureTest, ACardWithoutIconIsBuiltWithoutIt)
{
    h.write("DATA/2/news/con/i.png", picture_bytes(16, 16));
    start_with(R"({"news":[{"tipo":"scheda","local_folder_path":"news/senza","categoria":["S"]},)" + card("news/con") + "]}");
    ASSERT_EQ(manager().list_of_all_schede.size(), 2u);
    auto& senza = *manager().list_of_all_schede[0];
    EXPECT_EQ(senza.id, 0);
    EXPECT_EQ(senza.path_thumb_icona, "");
    EXPECT_EQ(senza.icona, nullptr);
    // The gallery paths come from the card's folder, so they are set even when there is no icon.
    EXPECT_EQ(senza.path_gallery_local, h.data_path("2/news/senza/gallery"));
    EXPECT_EQ(senza.path_gallery_remote, SETTINGS::DATA_PATH + "/2/news/senza/gallery");
    EXPECT_NE(manager().list_of_all_schede[1]->icona, nullptr);
    EXPECT_EQ(refs(manager().resNews), (Refs { { 0, -1 }, { 1, -1 } }));
}

TEST_F(StructureTest, LogoVersionAndInterfaceVariantAreRead)
{
    LogCapture log;
    start_with(R"({"interfaceId":" 2 ","logo":{"timestamp":"77"}})");
    EXPECT_EQ(h.prefs->get_string("2_Logo").value_or(""), "77|Logo.png");
    EXPECT_TRUE(log.contains("LOGO SALVATO COME 2_Logo e valore 77"));
    start_with(R"({"interfaceId":"due","logo":"testo"})");
    // A text that isn't a number falls back to variant 1.
    EXPECT_EQ(SETTINGS::interfaceId, 1);
    EXPECT_EQ(h.prefs->get_string("2_Logo").value_or(""), "77|Logo.png") << "a logo of the wrong kind stores nothing";
}

TEST_F(StructureTest, IconsComeFromTheDeviceOnTheNextStart)
{
    start_app();
    ASSERT_TRUE(run_to_end());
    EXPECT_TRUE(h.data_file_exists("2/notizie/uno/1|THUMB.PNG"));
    // Cleared so that the count below covers the second start alone.
    h.server->clear_requests();
    start_app();
    ASSERT_TRUE(run_to_end());
    EXPECT_EQ(h.requests_to("/APP/DATA/2/notizie/uno/i.png"), 0);
    EXPECT_NE(manager().list_of_all_schede[0]->icona, nullptr);
}

}

namespace {

// Each case pairs one refused entry with a good card, to show that the refusal stops neither the
// building of the entry nor the walk after it.
TEST_F(StructureTest, IconPiecesThatAreAbsoluteOrLeaveTheFolderAreRefused)
{
    struct Case {
        const char* what;
        std::string entry;
    };
    const Case cases[] = {
        { "absolute card folder", card("/notizie/abs") },
        { "absolute card icon", R"({"tipo":"scheda","local_folder_path":"notizie/a","icona":"/i.png","icona_timestamp":"1","categoria":["a"]})" },
        { "card folder going up", card("../su") },
        { "absolute list folder", list("/liste/abs", R"(["L"])", {}) },
        { "absolute list icon", R"({"tipo":"lista","local_folder_path":"liste/b","icona":"/l.png","icona_timestamp":"1","categoria":["L"],"voci":[]})" },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The device is emptied for each case. Otherwise the good card's icon stored by the case
        // before would be used, and the one request expected below would not be made.
        for (auto& child : std::filesystem::directory_iterator(h.data_root))
            std::filesystem::remove_all(child.path());
        h.server->clear_requests();
        h.write("DATA/2/notizie/buona/i.png", picture_bytes(16, 16));
        LogCapture log;
        start_with(R"({"notizie":[)" + c.entry + "," + card("notizie/buona") + "]}");

        EXPECT_TRUE(log.contains("<color=red>PERCORSO RIFIUTATO</color> (path refused: "));
        // The refused entry is still built, without its icon; the walk goes on.
        std::size_t built = manager().list_of_all_schede.size() + manager().list_of_all_liste.size();
        // That is two cards, or one list and one card, depending on the case.
        EXPECT_EQ(built, 2u);
        if (!manager().list_of_all_liste.empty())
            EXPECT_EQ(manager().list_of_all_liste[0]->icona, nullptr);
        else
            EXPECT_EQ(manager().list_of_all_schede[0]->icona, nullptr);
        // The good card comes last in the document, so it is the last card in both arrangements.
        EXPECT_NE(manager().list_of_all_schede.back()->icona, nullptr);
        // One picture asked for, one stored: the good card's.
        EXPECT_EQ(h.requests_to("i.png"), 1);
        EXPECT_EQ(h.requests_to("/APP/DATA/2/notizie/buona/i.png"), 1);
        EXPECT_EQ(h.requests_to("l.png"), 0);
        int stored = 0;
        // The search covers the whole data folder, so a picture stored under an unexpected
        // subfolder would be counted too.
        for (auto& f : std::filesystem::recursive_directory_iterator(h.data_root))
            if (f.path().filename().string().ends_with("|THUMB.PNG"))
                ++stored;
        EXPECT_EQ(stored, 1);
    }
}

}

namespace {

TEST_F(StructureTest, DatesHoursAndPlacesAreReadWhereTheyAreAndIgnoredWhereTheyAreNot)
{
    // The cards cover, in order: good values of their own, a place given in an info line,
    // unreadable values, and none at all. The first has its latitude as a text and its longitude
    // as a number, and both forms are read.
    start_with(R"({"eventi":[)"
        + card("festa", R"(,"data":"2026-12-24T18:00/2026-12-24T23:00","orari":"Mo-Fr 08:30-12:30; PH off","lat":"43.31","lon":11.25)")
        + "," + card("mercato", R"(,"info":[{"tipo":"telefono","testo":"1","link":"1"},{"tipo":"luogo","testo":"Piazza","link":"geo:1,2","lat":43.3,"lon":11.2}])")
        + "," + card("guasto", R"(,"data":"24/12/2026","orari":"sempre aperto","lat":"nord","lon":11)")
        + "," + card("semplice") + "]}");
    auto& cards = manager().list_of_all_schede;
    ASSERT_EQ(cards.size(), 4u);

    ASSERT_TRUE(cards[0]->data);
    EXPECT_EQ(cards[0]->data->first.iso(), "2026-12-24");
    // Counted in minutes from midnight, so 18:00 is 1080.
    EXPECT_EQ(cards[0]->data->first_minute, 18 * 60);
    EXPECT_EQ(cards[0]->orari, "Mo-Fr 08:30-12:30; PH off");
    EXPECT_TRUE(cards[0]->orari_letti);
    ASSERT_TRUE(cards[0]->posizione);
    EXPECT_EQ(cards[0]->posizione->text(), "43.31,11.25");

    // A place's line gives the card its position when the card has none of its own.
    ASSERT_TRUE(cards[1]->posizione);
    // The position comes from the line's lat and lon, not from its geo link, which says 1,2.
    EXPECT_EQ(cards[1]->posizione->text(), "43.3,11.2");
    EXPECT_FALSE(cards[1]->infos[0].posizione);

    // Unreadable values: no date, hours kept as written but not read, no position.
    EXPECT_FALSE(cards[2]->data);
    EXPECT_EQ(cards[2]->orari, "sempre aperto");
    EXPECT_FALSE(cards[2]->orari_letti);
    // The longitude 11 is readable, but without a usable latitude there is no position.
    EXPECT_FALSE(cards[2]->posizione);

    EXPECT_FALSE(cards[3]->data);
    EXPECT_TRUE(cards[3]->orari.empty());
    EXPECT_FALSE(cards[3]->posizione);
}

}
