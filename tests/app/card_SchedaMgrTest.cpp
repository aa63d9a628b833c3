// The card screen on a real world: a content server on loopback serving real PNG pictures,
// a temporary data folder, the recording URL opener, and a card screen tree built as the
// screen layout builds it (title, description in a scroll view, logo frame, seven contact
// lines in their block, map and PDF buttons, map view with its zoom view, optional gallery).

#include "AppHarness.h"

#include "app/card/SchedaMgr.h"
#include "app/gallery/GalleryMgr.h"
#include "app/gallery/ScrollRectHelper.h"
#include "app/gallery/galleryItemMgr.h"
#include "app/languages/AutoUpdateContent.h"
#include "app/network/zb_WebRequest.h"
#include "app/shell/MANAGER.h"
#include "app/views/PinchableScrollrect.h"
#include "engine/core/Node.h"
#include "engine/ui/AspectFitter.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Layout.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/TextLabel.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace {

using guida::SchedaMgr;
using guida::SchedaPtr;
using guida::testing::AppHarness;
using guida::testing::LogCapture;
using guida::testing::picture_bytes;

// Runs the card screen from opening to tap. CardScreen builds the node tree on an AppHarness, a
// test puts pictures in the content folder, and open() runs SchedaMgr::Init as a routine until it
// ends. Taps are then direct calls of the OnBtn methods, and the checks read node flags, texts,
// the recorded addresses and the server's request list. Several tables reuse one screen for all
// their cases, so they also show that a card leaves nothing behind for the next one.
// MANAGER::instance is shared by the whole process, so it has to be cleared around each screen.
const char* const line_names[7] = { "Info-luogo", "Info-telefono", "Info-cellulare", "Info-facebook",
    "Info-instagram", "Info-sitoweb", "Info-email" };

// The smallest card that opens: a single language, and no logo, gallery, PDF or map unless the
// test adds them. Gallery file names are looked up below local_folder_path, so "a.png" is fetched
// from schede/uno/gallery/a.png.
SchedaPtr card(std::vector<guida::info> infos = {})
{
    auto c = std::make_shared<guida::classScheda>();
    c->local_folder_path = "schede/uno";
    c->titolo = { "Titolo" };
    c->descrizione = { "Descrizione" };
    c->infos = std::move(infos);
    return c;
}

// The stamp becomes part of the stored file's name: stamp 7 and mappa.png are kept as
// "7|mappa.png". An empty folder gives a record whose picture can't be fetched.
std::shared_ptr<guida::map> map_record(const std::string& folder, const std::string& file = "mappa.png", const std::string& stamp = "7")
{
    auto m = std::make_shared<guida::map>();
    m->remote_url = folder;
    m->filename = file;
    m->timestamp = stamp;
    return m;
}

// Parts of the layout that may be missing. Both are off by default, which leaves the matching
// SchedaMgr pointers unassigned, so Init has to cope without them.
struct Options {
    bool gallery { false };
    bool au_logo { false };
};

// The raw pointers refer to nodes and components owned by the harness's loop. They hold until that
// loop is replaced, so a test must not call new_loop() again on the same screen.
class CardScreen {
public:
    explicit CardScreen(Options options = {})
    {
        // No controller is in place at the start, so texts come out in the first language unless a
        // test installs a MANAGER itself.
        guida::MANAGER::instance = nullptr;
        engine::FrameLoop& loop = harness.new_loop();
        engine::ui::install(loop);

        auto service = std::make_unique<engine::Node>("[ MANAGER ]");
        web = &service->add_component<guida::zb_WebRequest>();
        // Moving the unique_ptr hands over ownership but leaves the node where it is, so web stays
        // valid.
        loop.root().add_child(std::move(service));

        auto screen = std::make_unique<engine::Node>("pnlScheda");
        screen->stretch();
        mgr = &screen->add_component<SchedaMgr>();
        mgr->zb_Web = web;

        // The starting text differs from every title used here, so a title that Init failed to
        // write would show.
        mgr->txtTitolo = &screen->add_child("Titolo").add_component<engine::TextLabel>("layout title");

        auto& descr = screen->add_child("Descrizione");
        descr.place({ 0.5f, 0.5f }, { 400, 300 });
        auto& descr_text = descr.add_child("Testo");
        // The text is 1200 high in a 300 high view. Without that surplus there would be nothing to
        // scroll, and the scroll position test would prove nothing.
        descr_text.place({ 0.5f, 1 }, { 400, 1200 });
        mgr->txtDescrizione = &descr_text.add_component<engine::TextLabel>();
        auto& scroll = descr.add_component<engine::ScrollView>();
        scroll.set_content(&descr_text);
        scroll.set_horizontal(false);
        mgr->scrDescrizione = &scroll;

        // The frame is a node of its own around the picture: Init shows or hides the frame, and
        // the picture inside keeps whatever it held.
        logo_frame = &screen->add_child("LogoFrame");
        auto& logo = logo_frame->add_child("LogoScheda");
        logo.place({ 0.5f, 0.5f }, { 200, 100 });
        // layout_logo can be used here although it is declared further down, because all members
        // are initialised before the constructor body runs.
        mgr->imgLogo = &logo.add_component<engine::ImageView>(layout_logo);
        if (options.au_logo) {
            logo_fitter = &logo.add_component<engine::AspectFitter>();
            auto& au = logo.add_component<guida::AutoUpdateContent>();
            au.tipo = guida::AutoUpdateContent::Type::image;
            au.zb_Web = web;
            mgr->au_logo = &au;
        }

        contact_block = &screen->add_child("Contatti");
        // The position in this list is the line's identity: entry 0 is the place, entry 6 the
        // e-mail. The expected arrays of the contact tests count on the same order, so line_names
        // can't be reordered alone.
        for (const char* name : line_names)
            mgr->list_of_info_elements.push_back(&contact_block->add_child(name));

        mgr->pnlBtnMappa = &screen->add_child("BtnMappa");
        mgr->pnlBtnPDF = &screen->add_child("BtnPDF");

        if (options.gallery) {
            auto& g = screen->add_child("GalleryScheda");
            g.place({ 0.5f, 0.5f }, { 300, 200 });
            auto& container = g.add_child("Container");
            container.place({ 0, 1 }, { 300, 200 });
            auto& sv = g.add_component<engine::ScrollView>();
            sv.set_content(&container);
            g.add_component<guida::ScrollRectHelper>();
            g.add_component<guida::zb_WebRequest>();
            gallery = &g.add_component<guida::GalleryMgr>();
            gallery->pnlContainerImages = &container;
            // Called for a new slide when the gallery needs one. m_image points to a component of
            // the same slide, so the two live and die together.
            gallery->prefabImageItem = [] {
                auto slide = std::make_unique<engine::Node>("Slide");
                slide->place({ 0, 1 }, { 300, 200 });
                auto& image = slide->add_component<engine::ImageView>();
                slide->add_component<guida::galleryItemMgr>().m_image = &image;
                return slide;
            };
            mgr->m_gallery = gallery;
        }

        map_view = &screen->add_child("pnlMAPPA");
        map_view->stretch();
        // Hidden to begin with, so a map view found open after Init was opened by Init.
        map_view->set_shown(false);
        auto& big = map_view->add_child("MapBig");
        big.stretch();
        auto& map_content = big.add_child("Mappa");
        map_content.place({ 0.5f, 0.5f }, { 500, 500 });
        mgr->imgMappa = &map_content.add_component<engine::ImageView>();
        zoom = &big.add_component<guida::PinchableScrollrect>();
        zoom->set_content(&map_content);
        mgr->scrMappa = zoom;
        mgr->pnlMAPPA = map_view;
        map_view->add_child("BtnBackFromMap");

        screen_node = screen.get();
        // The screen joins the live tree last, when every pointer SchedaMgr needs has been set.
        loop.root().add_child(std::move(screen));
    }

    // The body runs before the members are destroyed, so the tree is taken down with no controller
    // in place, even when a failed ASSERT left a test early while its local MANAGER was installed.
    ~CardScreen() { guida::MANAGER::instance = nullptr; }

    // Starts Init as the list screen does and runs frames until it has ended.
    bool open(const SchedaPtr& c, double max_seconds = 10)
    {
        engine::RoutineHandle h = mgr->start(mgr->Init(c), "SchedaMgr.Init");
        // The limit counts frame time, not clock time: 10 seconds are about 600 frames of 1/60. On
        // success run_until also finishes the background work, so files stored by Init are on disk
        // when this returns.
        return harness.run_until([&] { return h.done(); }, max_seconds);
    }

    // Reads each line's own flag and not whether it is active, so the result doesn't depend on the
    // contact block around the lines being shown.
    std::array<bool, 7> lines() const
    {
        std::array<bool, 7> out {};
        for (std::size_t i = 0; i < 7; ++i)
            out[i] = mgr->list_of_info_elements[i]->shown();
        return out;
    }
    // The list grows for the whole life of the screen and nothing here empties it, so a test that
    // compares it exactly has to count every tap made so far.
    std::vector<std::string> opened() const { return harness.urls.opened(); }
    // The 2 matches SETTINGS::idcomune, which the harness sets. A card path such as
    // schede/uno/logo.png therefore finds its file without naming that folder.
    void serve_png(const std::string& path, int w, int h) { harness.write("DATA/2/" + path, picture_bytes(w, h)); }

    // Declared first, so it exists before the other members and the constructor body use it, and
    // is destroyed after them.
    AppHarness harness { "card" };
    // Serves as a marker: comparing pointers with it tells whether Init replaced the logo,
    // whatever the new picture looks like.
    engine::PicturePtr layout_logo { engine::Picture::from_bitmap(engine::Bitmap(8, 8), "template") };
    guida::zb_WebRequest* web { nullptr };
    SchedaMgr* mgr { nullptr };
    engine::Node* screen_node { nullptr };
    engine::Node* logo_frame { nullptr };
    engine::AspectFitter* logo_fitter { nullptr };
    engine::Node* contact_block { nullptr };
    engine::Node* map_view { nullptr };
    guida::PinchableScrollrect* zoom { nullptr };
    guida::GalleryMgr* gallery { nullptr };
};

// ---------------------------------------------------------------- contact lines

TEST(SchedaContacts, LinesFollowTheRecordsThatPassTheirTest)
{
    using L = std::array<bool, 7>;
    struct Case {
        const char* what;
        std::vector<guida::info> infos;
        // Only the leading values need writing, since std::array fills the rest with false: {
        // false, true } means the telephone line alone.
        L lines;
        bool block;
    };
    // A number needs at least 6 UTF-16 units. Five two-byte letters are 10 bytes but 5 units, so
    // the line stays hidden; three code points above U+FFFF are 6 units, so it shows. The word
    // searched for in a place link is case-sensitive, hence "Maps" fails and "maps" passes. The
    // block is expected exactly when at least one line is.
    const Case cases[] = {
        { "every kind",
            { { "luogo", "", "https://maps.google.com/?q=1" }, { "telefono", "", "061234" }, { "cellulare", "", "333123" },
                { "facebook", "", "https://www.facebook.com/comune" }, { "instagram", "", "https://www.instagram.com/comune" },
                { "sito web", "", "http://comune.example" }, { "email", "", "info@comune.example" } },
            { true, true, true, true, true, true, true }, true },
        // The next card shows fewer lines: every line is hidden afresh first.
        { "telephone of 5 characters", { { "telefono", "", "12345" } }, {}, false },
        { "telephone of 6 characters", { { "telefono", "", "123456" } }, { false, true }, true },
        { "lengths count UTF-16 units, not bytes", { { "telefono", "", "\xC3\xA8\xC3\xA8\xC3\xA8\xC3\xA8\xC3\xA8" } }, {}, false },
        { "a code point above U+FFFF counts two", { { "cellulare", "", "\xF0\x9F\x93\x9E\xF0\x9F\x93\x9E\xF0\x9F\x93\x9E" } },
            { false, false, true }, true },
        { "two telephones, only the second passes", { { "telefono", "", "123" }, { "telefono", "", "06 1234 5678" } },
            { false, true }, true },
        { "place without maps", { { "luogo", "", "Via Roma 1, Castelvento" } }, {}, false },
        { "place with Maps", { { "luogo", "", "https://Maps.google.com/?q=1" } }, {}, false },
        { "place with maps", { { "luogo", "", "https://www.google.com/maps/place/x" } }, { true }, true },
        { "tipo in another case or spacing", { { "Luogo", "", "https://maps.x" }, { "Sito web", "", "http://a" },
                                                { "sitoweb", "", "http://a" }, { "E-mail", "", "a@b" } },
            {}, false },
        { "web site with http", { { "sito web", "", "https://comune.example" } }, { false, false, false, false, false, true }, true },
        { "web site without http", { { "sito web", "", "www.comune.example" } }, {}, false },
        { "social pages on other hosts", { { "facebook", "", "https://example.com/fb" }, { "instagram", "", "instagram" } }, {}, false },
        { "mobile social addresses", { { "facebook", "", "https://m.facebook.com/comune" }, { "instagram", "", "https://instagram.com/c" } },
            { false, false, false, true, true }, true },
        { "e-mail without @", { { "email", "", "info.comune.example" } }, {}, false },
        { "no records", {}, {}, false },
    };
    CardScreen s;
    // One screen takes all the cases in turn, so their order matters: the full card comes first
    // and leaves every line shown for the next case to clear.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(s.open(card(c.infos)));
        EXPECT_EQ(s.lines(), c.lines);
        EXPECT_EQ(s.contact_block->shown(), c.block);
    }
}

TEST(SchedaContacts, ContactBlockReadsTheLinesOwnFlags)
{
    // Inside a hidden block the lines are inactive; their own flags still decide.
    CardScreen s;
    s.contact_block->set_shown(false);
    ASSERT_TRUE(s.open(card({ { "email", "", "a@b.it" } })));
    EXPECT_TRUE(s.contact_block->shown());
    // active() also needs the parents to be shown, so this holds only if Init reopened the block
    // as well as the line.
    EXPECT_TRUE(s.mgr->list_of_info_elements[6]->active());
}

TEST(SchedaContacts, PdfButtonForAnyPathThatIsNotEmpty)
{
    struct Case {
        const char* path;
        bool shown;
    };
    // The path isn't trimmed, so a single space counts as a path. The empty case sits between two
    // filled ones, so the button has to go off and come back on.
    const Case cases[] = { { "docs/menu.pdf", true }, { "", false }, { " ", true } };
    CardScreen s;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.path + "\"");
        auto k = card();
        k->path_pdf = c.path;
        ASSERT_TRUE(s.open(k));
        EXPECT_EQ(s.mgr->pnlBtnPDF->shown(), c.shown);
        EXPECT_FALSE(s.mgr->pnlBtnMappa->shown()); // no map record
    }
}

// ---------------------------------------------------------------- texts, logo, gallery

TEST(SchedaInit, TitleAndDescriptionInTheChosenLanguage)
{
    struct Case {
        const char* language; // nullptr: no controller yet
        std::vector<std::string> titles;
        std::string title;
        std::string description;
    };
    // Languages count from 1, so "2" picks index 1. "3" lies past the end and "0" before the
    // start, and both fall back to the first text, as does having no controller. Title and
    // description choose separately: with no titles the title is empty while the description is
    // still "EN". The description gets one line break before it and two after.
    const Case cases[] = {
        { "1", { "Chiesa", "Church" }, "Chiesa", "\nIT\n\n" },
        { "2", { "Chiesa", "Church" }, "Church", "\nEN\n\n" },
        { "3", { "Chiesa", "Church" }, "Chiesa", "\nIT\n\n" },
        { "0", { "Chiesa", "Church" }, "Chiesa", "\nIT\n\n" },
        { nullptr, { "Chiesa", "Church" }, "Chiesa", "\nIT\n\n" },
        { "2", {}, "", "\nEN\n\n" },
    };
    CardScreen s;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language ? c.language : "no controller");
        // A new controller for each case, living only until the end of the loop body.
        guida::MANAGER manager;
        if (c.language) {
            manager.idLingua = c.language;
            guida::MANAGER::instance = &manager;
            guida::GuideContent::install(&manager);
        }
        auto k = card();
        k->titolo = c.titles;
        k->descrizione = { "IT", "EN" };
        ASSERT_TRUE(s.open(k));
        EXPECT_EQ(s.mgr->txtTitolo->text(), c.title);
        EXPECT_EQ(s.mgr->txtDescrizione->text(), c.description);
        // Has to happen before manager goes out of scope, or the next case would find a pointer to
        // a dead object.
        guida::MANAGER::instance = nullptr;
    }
    auto empty = card();
    empty->descrizione = {};
    ASSERT_TRUE(s.open(empty));
    // The line breaks are added even around a missing text: one before and two after make three.
    EXPECT_EQ(s.mgr->txtDescrizione->text(), "\n\n\n");
}

TEST(SchedaInit, DescriptionStartsAtTheTop)
{
    CardScreen s;
    // Position 0 is the bottom and 1 the top. The check that follows makes sure the view really
    // moved, since a view that was at the top all along would pass the test without Init doing
    // anything.
    s.mgr->scrDescrizione->set_vertical_normalized_position(0);
    ASSERT_NEAR(s.mgr->scrDescrizione->vertical_normalized_position(), 0, 1e-4);
    ASSERT_TRUE(s.open(card()));
    EXPECT_NEAR(s.mgr->scrDescrizione->vertical_normalized_position(), 1, 1e-4);
}

TEST(SchedaLogo, FrameFollowsThePath)
{
    CardScreen s;
    auto k = card();
    k->path_logo = "";
    ASSERT_TRUE(s.open(k));
    EXPECT_FALSE(s.logo_frame->shown());

    // Without the logo component the frame shows what the picture already held.
    k->path_logo = "schede/uno/logo.png";
    ASSERT_TRUE(s.open(k));
    EXPECT_TRUE(s.logo_frame->shown());
    EXPECT_EQ(s.mgr->imgLogo->picture(), s.layout_logo);
    // The path alone shows the frame. Fetching is the job of the AutoUpdateContent component,
    // which this layout lacks, so no request goes out.
    EXPECT_EQ(s.harness.requests_to("logo.png"), 0);
}

TEST(SchedaLogo, LogoIsLoadedBeforeInitEnds)
{
    CardScreen s({ .au_logo = true });
    s.serve_png("schede/uno/logo.png", 120, 40);
    auto k = card();
    k->path_logo = "schede/uno/logo.png";
    ASSERT_TRUE(s.open(k));
    EXPECT_TRUE(s.logo_frame->shown());
    // A null picture would pass this comparison too, so the next check rules it out before the
    // width is read.
    ASSERT_NE(s.mgr->imgLogo->picture(), s.layout_logo);
    ASSERT_TRUE(s.mgr->imgLogo->picture());
    EXPECT_EQ(s.mgr->imgLogo->picture()->width(), 120);
    // The picture is 120 by 40, so the ratio is 3.
    EXPECT_FLOAT_EQ(s.logo_fitter->ratio(), 3);
    EXPECT_EQ(s.logo_fitter->mode(), engine::AspectMode::FitInParent);
    // The service answers below /APP, so the file DATA/2/schede/uno/logo.png of the content folder
    // is asked for under this path, and just once.
    EXPECT_EQ(s.harness.requests_to("/APP/DATA/2/schede/uno/logo.png"), 1);
}

TEST(SchedaLogo, MissingLogoHidesTheFrame)
{
    CardScreen s({ .au_logo = true });
    auto k = card();
    // Nothing was written to the content folder under this name, so the fetch fails. Unlike an
    // empty path, this can only be known after asking the server.
    k->path_logo = "schede/uno/assente.png";
    ASSERT_TRUE(s.open(k));
    EXPECT_FALSE(s.logo_frame->shown());
    EXPECT_EQ(s.mgr->imgLogo->picture(), s.layout_logo);
}

TEST(SchedaGallery, GalleryIsBuiltBeforeInitEnds)
{
    CardScreen s({ .gallery = true });
    s.serve_png("schede/uno/gallery/a.png", 64, 48);
    s.serve_png("schede/uno/gallery/b.png", 32, 32);
    LogCapture log;
    auto k = card();
    // The file name is what follows the bar: "1|a.png" leads to a.png in the card's gallery
    // folder.
    k->gallery = { "1|a.png", "2|b.png" };
    ASSERT_TRUE(s.open(k));
    EXPECT_FALSE(log.contains("E LE IMMAGINI DELLA GALLERY?"));
    ASSERT_EQ(s.gallery->pnlContainerImages->child_count(), 2u);
    auto* first = s.gallery->pnlContainerImages->child(0)->get_component<engine::ImageView>();
    ASSERT_TRUE(first->picture());
    // The two pictures differ in width, 64 and 32, so this also shows that the slides keep the
    // order of the list.
    EXPECT_EQ(first->picture()->width(), 64);
    EXPECT_EQ(s.harness.requests_to("/APP/DATA/2/schede/uno/gallery/a.png"), 1);
    EXPECT_EQ(s.harness.requests_to("/APP/DATA/2/schede/uno/gallery/b.png"), 1);
}

TEST(SchedaGallery, CardWithoutPicturesShowsNoSlidesAndLogs)
{
    CardScreen s({ .gallery = true });
    s.serve_png("schede/uno/gallery/a.png", 64, 48);
    auto with = card();
    with->gallery = { "1|a.png" };
    ASSERT_TRUE(s.open(with));
    // Makes sure there is a slide to remove; otherwise the zero expected after the second card
    // would mean nothing.
    ASSERT_EQ(s.gallery->pnlContainerImages->child_count(), 1u);

    // Capturing starts after the first card has opened, so the count covers the second card alone.
    LogCapture log;
    auto without = card();
    without->titolo = { "Senza" };
    ASSERT_TRUE(s.open(without));
    EXPECT_EQ(log.count("<color=red>E LE IMMAGINI DELLA GALLERY?</color>"), 1);
    // The previous card's picture belongs to another place.
    EXPECT_EQ(s.gallery->pnlContainerImages->child_count(), 0u);
    // The nodes and the gallery's own list of pictures are separate, and both have to be emptied.
    EXPECT_TRUE(s.gallery->list_of_gallery_images.empty());
    EXPECT_TRUE(s.screen_node->shown());
    EXPECT_EQ(s.mgr->txtTitolo->text(), "Senza");
}

TEST(SchedaGallery, NoGalleryComponentLogsInEveryBuild)
{
    // With the development flag off the message must still appear, and the loop below checks that
    // it comes at Info level and not as an error.
    engine::environment::set_dev_environment(false);
    CardScreen s;
    LogCapture log;
    auto k = card();
    k->gallery = { "1|a.png" };
    ASSERT_TRUE(s.open(k));
    ASSERT_EQ(log.count("<color=red>E LE IMMAGINI DELLA GALLERY?</color>"), 1);
    for (auto& line : log.lines)
        if (line.text.find("GALLERY?") != std::string::npos) {
            EXPECT_EQ(line.level, engine::LogLevel::Info);
        }
}

// ---------------------------------------------------------------- taps

TEST(SchedaActions, PlaceOpensEveryPlaceLink)
{
    CardScreen s;
    ASSERT_TRUE(s.open(card({ { "luogo", "Municipio", "https://maps.google.com/?q=municipio" },
        { "telefono", "", "0612345" }, { "luogo", "Chiesa", "geo:45.1,9.2" } })));
    s.mgr->OnBtn_LuogoClick();
    // All links of the kind open, in card order, and the telephone between them is skipped. The
    // geo link has no "maps" in it and couldn't show the line by itself, yet the tap opens it: the
    // test for showing a line doesn't filter what is opened.
    EXPECT_EQ(s.opened(), (std::vector<std::string> { "https://maps.google.com/?q=municipio", "geo:45.1,9.2" }));
}

TEST(SchedaActions, TelephoneDialsTheFirstRecordAsWritten)
{
    struct Case {
        bool cellulare;
        std::string dialled;
    };
    const Case cases[] = { { false, "tel://+39 06 123 456" }, { true, "tel://333 12 34 567" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cellulare ? "cellulare" : "telefono");
        // A new screen for each case, because the recorded addresses pile up and the comparison
        // below expects exactly one.
        CardScreen s;
        ASSERT_TRUE(s.open(card({ { "cellulare", "", "333 12 34 567" }, { "telefono", "", "+39 06 123 456" },
            { "telefono", "", "06 999" }, { "cellulare", "", "347 000" } })));
        s.mgr->OnBtn_TelefonoClick(c.cellulare);
        EXPECT_EQ(s.opened(), (std::vector<std::string> { c.dialled }));
    }
}

TEST(SchedaActions, LinkOpensTheFirstOfItsKindAndLogs)
{
    CardScreen s;
    ASSERT_TRUE(s.open(card({ { "facebook", "", "https://www.facebook.com/primo" }, { "facebook", "", "https://www.facebook.com/secondo" },
        { "email", "", "mailto:info@comune.example" }, { "sito web", "", "https://comune.example/Pagina" } })));
    LogCapture log;
    // The argument is compared with the record's tipo, so it has to be spelled as in the data,
    // "sito web" with its space included.
    s.mgr->OnBtn_OpenLink("facebook");
    s.mgr->OnBtn_OpenLink("email");
    s.mgr->OnBtn_OpenLink("sito web");
    // Links are opened as written: mailto: stays, and so does the capital letter in the path,
    // though the text shown on a line may be shortened.
    EXPECT_EQ(s.opened(), (std::vector<std::string> { "https://www.facebook.com/primo", "mailto:info@comune.example",
                              "https://comune.example/Pagina" }));
    EXPECT_EQ(log.count("STO APRENDO https://www.facebook.com/primo"), 1);
    EXPECT_EQ(log.count("STO APRENDO mailto:info@comune.example"), 1);
}

TEST(SchedaActions, TapWithoutItsRecordDoesNothing)
{
    CardScreen s;
    // Before any card, and on a card without the records.
    s.mgr->OnBtn_LuogoClick();
    s.mgr->OnBtn_TelefonoClick(false);
    s.mgr->OnBtn_OpenLink("instagram");
    s.mgr->OnBtn_OpenPDF();
    s.mgr->OnBtn_ShowMappa();
    s.mgr->OnBtn_BackFromMap();
    // The kind is matched by exact case: "Facebook" in the record is not "facebook", so the tap
    // below finds nothing.
    ASSERT_TRUE(s.open(card({ { "Facebook", "", "https://www.facebook.com/x" } })));
    LogCapture log;
    s.mgr->OnBtn_LuogoClick();
    s.mgr->OnBtn_TelefonoClick(false);
    s.mgr->OnBtn_TelefonoClick(true);
    s.mgr->OnBtn_OpenLink("facebook");
    EXPECT_TRUE(s.opened().empty());
    EXPECT_FALSE(log.contains("STO APRENDO"));
}

TEST(SchedaActions, PdfAddressEscapesSpacesOnly)
{
    CardScreen s;
    auto k = card();
    k->path_pdf = "schede/uno/Men\xC3\xB9 del giorno (estate).pdf";
    ASSERT_TRUE(s.open(k));
    LogCapture log;
    s.mgr->OnBtn_OpenPDF();
    // The address is DATA_PATH, the folder 2 and the card's path. Only the spaces turn into %20;
    // the two bytes of the accented letter and the brackets go through as they are.
    const std::string expected = guida::SETTINGS::DATA_PATH + "/2/schede/uno/Men\xC3\xB9%20del%20giorno%20(estate).pdf";
    EXPECT_EQ(s.opened(), (std::vector<std::string> { expected }));
    EXPECT_EQ(log.count("APRO " + expected), 1);
}

// ---------------------------------------------------------------- map

TEST(CardMap, CardWithoutGalleryOpensIntoItsMapAndLeavingClosesTheCard)
{
    CardScreen s;
    s.serve_png("schede/uno/mappa/mappa.png", 80, 60);
    auto k = card();
    k->map_info = map_record("schede/uno/mappa");
    ASSERT_TRUE(s.open(k));
    EXPECT_EQ(s.harness.requests_to("/APP/DATA/2/schede/uno/mappa/mappa.png"), 1);
    ASSERT_TRUE(k->map_info->imgMappa);
    EXPECT_EQ(k->map_info->imgMappa->width(), 80);
    EXPECT_TRUE(s.mgr->pnlBtnMappa->shown());
    EXPECT_TRUE(s.map_view->shown());
    // The same picture object, not just an equal one: the view shows what the fetch left in the
    // card's map record.
    EXPECT_EQ(s.mgr->imgMappa->picture(), k->map_info->imgMappa);
    // The name is the stamp, a bar and the file name. The file can be checked at once because
    // open() waits for pending writes.
    EXPECT_TRUE(s.harness.data_file_exists("2/schede/uno/mappa/7|mappa.png"));

    s.mgr->OnBtn_BackFromMap();
    EXPECT_FALSE(s.map_view->shown());
    // Such a card has only its map to show, so going back closes the whole screen.
    EXPECT_FALSE(s.screen_node->shown());
}

TEST(CardMap, BackFromTheMapOfACardWithGalleryClosesOnlyTheMap)
{
    CardScreen s({ .gallery = true });
    s.serve_png("schede/uno/gallery/a.png", 64, 48);
    s.serve_png("schede/uno/mappa/mappa.png", 80, 60);
    auto k = card();
    k->gallery = { "1|a.png" };
    k->map_info = map_record("schede/uno/mappa");
    ASSERT_TRUE(s.open(k));
    EXPECT_FALSE(s.map_view->shown()); // a card with pictures opens on its gallery
    EXPECT_TRUE(s.mgr->pnlBtnMappa->shown());
    s.mgr->OnBtn_ShowMappa();
    EXPECT_TRUE(s.map_view->shown());
    s.mgr->OnBtn_BackFromMap();
    EXPECT_FALSE(s.map_view->shown());
    // Here the gallery lies behind the map, so the screen has to stay open.
    EXPECT_TRUE(s.screen_node->shown());
}

TEST(CardMap, FailedFetchShowsTheButtonButTheMapStaysClosed)
{
    struct Case {
        const char* what;
        std::string folder;
    };
    // Two ways to end without a picture: the server doesn't have the file, or the record names no
    // folder. Init has to end normally in both.
    const Case cases[] = { { "nothing on the server", "schede/uno/mappa" }, { "no folder", "" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CardScreen s;
        auto k = card();
        k->map_info = map_record(c.folder);
        ASSERT_TRUE(s.open(k));
        EXPECT_FALSE(k->map_info->imgMappa);
        // The button depends on the card having a map record, not on the picture having arrived.
        EXPECT_TRUE(s.mgr->pnlBtnMappa->shown());
        EXPECT_FALSE(s.map_view->shown());
        // A tap on the button without a picture must not open an empty map view.
        s.mgr->OnBtn_ShowMappa();
        EXPECT_FALSE(s.map_view->shown());
        EXPECT_TRUE(s.screen_node->shown());
        EXPECT_FALSE(s.mgr->imgMappa->picture());
    }
}

TEST(CardMap, ShowingTheMapRestartsTheZoomGlide)
{
    CardScreen s({ .gallery = true });
    s.serve_png("schede/uno/gallery/a.png", 64, 48);
    s.serve_png("schede/uno/mappa/mappa.png", 80, 60);
    auto k = card();
    k->gallery = { "1|a.png" };
    k->map_info = map_record("schede/uno/mappa");
    ASSERT_TRUE(s.open(k));
    ASSERT_TRUE(s.zoom->isBig && s.zoom->isMap);
    s.zoom->set_CurrentZoom(3);
    // Any value other than 0 would do; it stands for a glide already under way, so the 0 expected
    // after the tap proves the restart.
    s.zoom->_time_to_reset = 20;
    s.mgr->OnBtn_ShowMappa();
    EXPECT_EQ(s.zoom->_time_to_reset, 0);
    s.harness.frame();
    // A single frame is enough to see the zoom on its way down from 3.
    EXPECT_LT(s.zoom->CurrentZoom(), 3);
}

TEST(CardMap, EachOpeningFetchesTheMapThroughTheCache)
{
    CardScreen s({ .gallery = true });
    s.serve_png("schede/uno/gallery/a.png", 64, 48);
    s.serve_png("schede/uno/mappa/mappa.png", 80, 60);
    auto k = card();
    k->gallery = { "1|a.png" };
    k->map_info = map_record("schede/uno/mappa");
    ASSERT_TRUE(s.open(k));
    // The first open() finished the background writes before returning, so the stored file is
    // complete when this run looks for it.
    ASSERT_TRUE(s.open(k));
    // The stored copy serves the second opening.
    EXPECT_EQ(s.harness.requests_to("/APP/DATA/2/schede/uno/mappa/mappa.png"), 1);
    EXPECT_TRUE(k->map_info->imgMappa);
}

// ---------------------------------------------------------------- overlapping runs

TEST(SchedaOverlap, TwoRunsInFlightEndSafely)
{
    CardScreen s;
    s.serve_png("schede/a/mappa/mappa.png", 40, 30);
    s.serve_png("schede/b/mappa/mappa.png", 50, 20);
    guida::FaultRule slow;
    slow.path = "/APP/DATA/2/schede/a/mappa/mappa.png";
    // The server holds back its answer for this path until open_gate("a"), which keeps the first
    // run waiting for as long as the test needs.
    slow.gate = "a";
    s.harness.server->set_fault(slow);

    auto a = card({ { "telefono", "", "0612345" } });
    a->titolo = { "A" };
    a->map_info = map_record("schede/a/mappa");
    auto b = card({ { "email", "", "b@b.it" } });
    b->titolo = { "B" };
    b->map_info = map_record("schede/b/mappa");
    // Weak pointers watch the card and its map record without keeping them alive, so they show
    // when the last owner lets go.
    std::weak_ptr<guida::classScheda> a_alive = a;
    std::weak_ptr<guida::map> a_map = a->map_info;

    engine::RoutineHandle first = s.mgr->start(s.mgr->Init(a), "SchedaMgr.Init");
    // One frame lets the first run get under way before the second starts on the same SchedaMgr.
    s.harness.frame();
    engine::RoutineHandle second = s.mgr->start(s.mgr->Init(b), "SchedaMgr.Init");
    // Nothing but the first run holds card A now.
    a.reset();
    EXPECT_FALSE(a_alive.expired());
    s.harness.server->open_gate("a");
    ASSERT_TRUE(s.harness.run_until([&] { return first.done() && second.done(); }, 10));
    // done() is also true for a run that was stopped, so this tells a run that reached its end
    // from one that was cut off.
    EXPECT_FALSE(first.stopped());
    EXPECT_FALSE(second.stopped());
    EXPECT_TRUE(a_alive.expired());
    // Card A's answer comes in late, yet its run must not put A back in place of the card opened
    // last.
    EXPECT_EQ(s.mgr->m_scheda, b);
    EXPECT_EQ(s.mgr->txtTitolo->text(), "B");
    ASSERT_TRUE(b->map_info->imgMappa);
    // The widths tell the maps apart: 50 is B's and 40 is A's.
    EXPECT_EQ(b->map_info->imgMappa->width(), 50);
    EXPECT_TRUE(a_map.expired());
    EXPECT_TRUE(s.mgr->pnlBtnMappa->shown());
    EXPECT_TRUE(s.map_view->shown());
    // A few more frames with card A already gone, so that work left over from its run would come
    // to light here.
    s.harness.frames(5);
}

TEST(SchedaOverlap, ClosingTheScreenStopsRunsInFlight)
{
    CardScreen s;
    s.serve_png("schede/a/mappa/mappa.png", 40, 30);
    guida::FaultRule slow;
    slow.path = "/APP/DATA/2/schede/a/mappa/mappa.png";
    slow.gate = "a";
    s.harness.server->set_fault(slow);
    auto a = card();
    a->map_info = map_record("schede/a/mappa");
    auto b = card();
    // The same path as card A, so the second run is held up at the same gate.
    b->map_info = map_record("schede/a/mappa");
    engine::RoutineHandle first = s.mgr->start(s.mgr->Init(a), "SchedaMgr.Init");
    engine::RoutineHandle second = s.mgr->start(s.mgr->Init(b), "SchedaMgr.Init");
    // Waits until a request has really reached the server; closing the screen earlier wouldn't
    // test a fetch in flight. One is enough, as the runs need not arrive together.
    ASSERT_TRUE(s.harness.run_until([&] { return s.harness.server->waiting_at("a") >= 1; }, 10));
    s.screen_node->set_shown(false);
    // Checked with no frame in between: hiding the node ends its routines at once, not on the next
    // frame.
    EXPECT_TRUE(first.done() && second.done());
    EXPECT_TRUE(first.stopped() && second.stopped());
    // Opened only after the runs have been stopped, so the answer arrives late, and the frames
    // that follow give it time to come in.
    s.harness.server->open_gate("a");
    s.harness.frames(40); // the answer arrives for no one
    EXPECT_FALSE(a->map_info->imgMappa);
    EXPECT_TRUE(s.mgr->pnlBtnMappa->shown()) << "the button came with the texts; no run is left to change it";
}

}
