// Walking the guide with real taps: categories, lists and sub-lists, a card and the ways back;
// the card's contact lines, map and PDF; the language menu; the home gallery's arrows; the
// home links and the in-app web page panel.

#include "screens_fixture.h"

#include "app/card/SchedaMgr.h"
#include "app/gallery/GalleryMgr.h"
#include "app/gallery/ScrollRectHelper.h"
#include "app/languages/AutoUpdateContent.h"
#include "app/languages/InterfaceMgr.h"
#include "app/languages/LingueMgr.h"
#include "app/list/itemVoce.h"
#include "app/views/PinchableScrollrect.h"
#include "engine/core/Text.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Toggle.h"

namespace guida::testing {
namespace {

using engine::Node;

// Starts the whole app for each test, then drives it with taps and checks the controller's state,
// the nodes on show and the addresses handed to the system. SetUp runs the start-up to its end, so
// a test begins on the home screen with the content loaded. The expected values are read from the
// controller's own tables of cards and lists, which keeps the tests tied to the loaded data and
// not to fixed rows. Cards finish opening over several frames, so a test waits for one before it
// reads the card screen.
class ScreensNavigation : public ScreensFixture {
protected:
    void SetUp() override
    {
        ScreensFixture::SetUp();
        start_app();
        ASSERT_TRUE(run_to_end());
        // Both checks are needed: a start without a connection also runs to its end, but leaves
        // initContinue false. A failure here keeps the test body from running.
        ASSERT_TRUE(manager().initContinue);
    }
    // The caption an entry for this element shows in language 1.
    std::string entry_caption(const classResources& r)
    {
        MANAGER& m = manager();
        // A card index of zero or more decides the case; otherwise the element must carry a valid
        // list index, as it is used without a further check. Position 0 holds the text for
        // language "1".
        if (r.id_classScheda >= 0)
            return m.list_of_all_schede[std::size_t(r.id_classScheda)]->categoria[0];
        return m.list_of_all_liste[std::size_t(r.id_classVoci)]->categoria[0];
    }
    // A tap opens a card at once; waits until its pictures have come too.
    bool wait_for_card(const SchedaPtr& card)
    {
        MANAGER& m = manager();
        // Comparing m_scheda keeps a card opened earlier from ending the wait, and opening() holds
        // it until the pictures are in.
        return h.run_until([&] {
            return m.pnlScheda->active() && !m.pnlLOADING->shown() && m.mgrScheda->m_scheda == card && !m.mgrScheda->opening();
        }, 30);
    }
    // Finds the first element that is a card, or the first that is a list when card is false.
    // ASSERT macros cannot be used in a function that returns a value, so a miss is recorded as a
    // failure and 0 is returned.
    std::size_t first_element(const ResourceList& list, bool card)
    {
        for (std::size_t i = 0; i < list->size(); ++i)
            if (((*list)[i].id_classScheda >= 0) == card)
                return i;
        ADD_FAILURE() << "no such element";
        return 0;
    }
};

TEST_F(ScreensNavigation, CategoryListSubListCardAndTheWaysBack)
{
    MANAGER& m = manager();
    tap("BtnMangiare");
    ASSERT_TRUE(m.pnlVoci->active());
    EXPECT_EQ(m.txtTitoloVoci->text(), "Mangiare");
    h.frame();
    const ResourceList food = m.resMangiare;
    ASSERT_EQ(m.pnlContainerVoci->child_count(), food->size());
    // Row i is compared with element i, which holds because this category keeps the order of its
    // data; the events list does not.
    for (std::size_t i = 0; i < food->size(); ++i) {
        SCOPED_TRACE(i);
        Node* entry = m.pnlContainerVoci->child(i);
        EXPECT_EQ(entry->name(), "Voce");
        auto* item = entry->get_component<itemVoce>();
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->txtCategoria->text(), entry_caption((*food)[i]));
        // A card's row is read with its second line, and its open mark in words.
        const bool detail = item->txtDettaglio && item->txtDettaglio->node().shown();
        const bool marked = item->txtData && item->txtData->node().shown();
        // The order is caption, second line, open mark: with all three the label reads like
        // "caption, detail, Aperto". A part that is not on show leaves no stray comma.
        EXPECT_EQ(entry->label(), entry_caption((*food)[i]) + (detail ? ", " + item->txtDettaglio->text() : std::string())
                + (marked ? ", " + item->SubLine(true) : std::string()));
        // The check above takes its words from SubLine itself, so this one pins down what those
        // words may be.
        if (marked) {
            EXPECT_TRUE(entry->label().ends_with(", Aperto") || entry->label().ends_with(", Chiuso")) << entry->label();
        }
        // Only a list with more than one element counts as a sub-list; a list of one shows no
        // mark, just like a card.
        const bool sub_list = (*food)[i].id_classVoci >= 0
            && m.list_of_all_liste[std::size_t((*food)[i].id_classVoci)]->list_of_resources->size() > 1;
        EXPECT_EQ(shown(item->imgCategoria), sub_list);
    }

    // Into a sub-list and back.
    const std::size_t list_at = first_element(food, false);
    const ResourceList inner = m.list_of_all_liste[std::size_t((*food)[list_at].id_classVoci)]->list_of_resources;
    tap("Voce", list_at);
    h.frame();
    EXPECT_EQ(m.pnlContainerVoci->child_count(), inner->size());
    // parentRes holds the lists walked through: one after the category, two inside the sub-list,
    // one again after going back, and none at home.
    EXPECT_EQ(m.parentRes.size(), 2u);
    tap("BtnBackVoci");
    h.frame();
    EXPECT_EQ(m.pnlContainerVoci->child_count(), food->size());
    EXPECT_EQ(m.parentRes.size(), 1u);

    // A card over the list, closed again.
    const std::size_t card_at = first_element(food, true);
    const SchedaPtr card = m.list_of_all_schede[std::size_t((*food)[card_at].id_classScheda)];
    tap("Voce", card_at);
    ASSERT_TRUE(wait_for_card(card));
    EXPECT_EQ(m.mgrScheda->txtTitolo->text(), card->titolo[0]);
    // The card opens over the list without hiding it, so closing the card needs no rebuilding of
    // the list.
    EXPECT_TRUE(shown(m.pnlVoci));
    tap("BtnCloseScheda");
    EXPECT_FALSE(shown(m.pnlScheda));
    EXPECT_TRUE(m.pnlVoci->active());

    tap("BtnBackToHome");
    EXPECT_FALSE(shown(m.pnlVoci));
    EXPECT_TRUE(m.parentRes.empty());
    // Checks what a finger would hit, so a panel left lying over the home screen would fail here
    // even if the button itself is active.
    EXPECT_EQ(press_target_at(*active("BtnMangiare")), active("BtnMangiare"));
}

TEST_F(ScreensNavigation, ContactLinesMapAndPdfCallTheirOwnHandlers)
{
    MANAGER& m = manager();
    SchedaMgr& card = *m.mgrScheda;
    // The sports category holds one card with every kind of contact line: it opens at once.
    tap("BtnSport");
    // A category of exactly one card skips the list panel, which is why pnlVoci must stay hidden
    // below.
    ASSERT_EQ(m.resSport->size(), 1u);
    const SchedaPtr club = m.list_of_all_schede[std::size_t((*m.resSport)[0].id_classScheda)];
    ASSERT_TRUE(wait_for_card(club));
    EXPECT_FALSE(shown(m.pnlVoci));

    // Ties a contact node to the tipo of its records and to the prefix its handler puts before the
    // link.
    struct Line {
        const char* name;
        const char* tipo;
        const char* prefix;
    };
    const Line lines[] = {
        { "Info-luogo", "luogo", "" }, { "Info-telefono", "telefono", "tel://" }, { "Info-cellulare", "cellulare", "tel://" },
        { "Info-facebook", "facebook", "" }, { "Info-instagram", "instagram", "" }, { "Info-sitoweb", "sito web", "" },
        { "Info-email", "email", "" },
    };
    for (const Line& l : lines) {
        SCOPED_TRACE(l.name);
        Node* line = active(l.name);
        ASSERT_NE(line, nullptr);
        std::vector<std::string> expected;
        // Only the first record of a kind is expected to open, except for "luogo", where every one
        // does: two "telefono" records give one address, two "luogo" records give two.
        for (const info& record : club->infos)
            if (record.tipo == l.tipo && (expected.empty() || record.tipo == "luogo"))
                expected.push_back(l.prefix + record.link);
        ASSERT_FALSE(expected.empty());
        // Without clearing, addresses from the previous line would be counted with this one.
        h.urls.clear();
        press(line);
        EXPECT_EQ(h.urls.opened(), expected);
    }
    tap("BtnCloseScheda");
    EXPECT_FALSE(shown(m.pnlScheda));

    // A card with gallery, map and PDF, from the events list.
    tap("BtnEventi");
    h.frame();
    // The list's size means "not found" and is caught by the ASSERT_LT below. The loop does not
    // stop at a match, so the last suitable card is taken.
    std::size_t with_map = m.resEventi->size();
    for (std::size_t i = 0; i < m.resEventi->size(); ++i) {
        int id = (*m.resEventi)[i].id_classScheda;
        // The id is tested first because elements that point at lists carry a negative one, which
        // must not be used as an index.
        if (id >= 0 && m.list_of_all_schede[std::size_t(id)]->map_info && !m.list_of_all_schede[std::size_t(id)]->path_pdf.empty())
            with_map = i;
    }
    ASSERT_LT(with_map, m.resEventi->size());
    const SchedaPtr fair = m.list_of_all_schede[std::size_t((*m.resEventi)[with_map].id_classScheda)];
    ASSERT_FALSE(fair->gallery.empty());
    // The events list shows its entries in date order: the fair's row is found by its card.
    std::size_t row = 0;
    // Counts only children with an itemVoce, so other nodes in the container do not shift the
    // index that tap() uses among the "Voce" nodes.
    for (std::size_t i = 0; i < m.pnlContainerVoci->child_count(); ++i)
        if (auto* entry = m.pnlContainerVoci->child(i)->get_component<itemVoce>()) {
            if (entry->m_scheda == fair)
                break;
            ++row;
        }
    tap("Voce", row);
    ASSERT_TRUE(wait_for_card(fair));
    EXPECT_FALSE(shown(card.pnlMAPPA));
    ASSERT_TRUE(card.pnlBtnMappa->active());
    ASSERT_TRUE(card.pnlBtnPDF->active());

    press(card.pnlBtnMappa);
    EXPECT_TRUE(card.pnlMAPPA->active());
    ASSERT_NE(card.imgMappa->picture(), nullptr);
    // Compares pointers: the map view must show the very picture held by the card's map_info, not
    // an equal copy.
    EXPECT_EQ(card.imgMappa->picture(), fair->map_info->imgMappa);
    // The map view lies over the card, its way back over the map.
    EXPECT_EQ(press_target_at(*active("BtnBackFromMap")), active("BtnBackFromMap"));
    // A drag starting at the map's centre must reach the map's own scroll view and not one of the
    // card beneath. The cast gives both sides the same base pointer type.
    EXPECT_EQ(engine::EventSystem::drag_target(engine::EventSystem::hit_test(*h.loop, centre(*active("MapBig")))),
        static_cast<engine::ScrollView*>(card.scrMappa));
    tap("BtnBackFromMap");
    EXPECT_FALSE(shown(card.pnlMAPPA));
    EXPECT_TRUE(m.pnlScheda->active());

    h.urls.clear();
    press(card.pnlBtnPDF);
    ASSERT_EQ(h.urls.opened().size(), 1u);
    // Spaces in the path are encoded for the address: "a b.pdf" is opened as "a%20b.pdf".
    EXPECT_EQ(h.urls.opened()[0], SETTINGS::DATA_PATH + "/2/" + engine::text::replace_all(fair->path_pdf, " ", "%20"));
}

TEST_F(ScreensNavigation, FlagMenuChoosesTheLanguageAndClosesItself)
{
    MANAGER& m = manager();
    Node* menu = any("pnlContainerButtons");
    EXPECT_FALSE(menu->active());
    tap("BtnLingue");
    ASSERT_TRUE(menu->active());
    ASSERT_EQ(active_count("Flag"), LingueMgr::instance->list_of_lingue.size());
    ASSERT_GE(active_count("Flag"), 2u);

    // Taken before the tap, because choosing a language closes the menu and active() would no
    // longer find the flag.
    engine::PicturePtr second_flag = active("Flag", 1)->get_component<engine::ImageView>()->picture();
    ASSERT_NE(second_flag, nullptr);
    tap("Flag", 1);
    // Language ids count from 1 and flags from 0, so flag 1 selects "2".
    EXPECT_EQ(m.idLingua, "2");
    EXPECT_FALSE(shown(menu));
    EXPECT_EQ(active("BtnLingue")->get_component<engine::ImageView>()->picture(), second_flag);
    // The captions are read after a frame, which gives them the chance to follow the new language.
    h.frame();
    const auto& texts = m.interfaceHome->list_of_interface_texts;
    const std::string food = AutoUpdateContent::TextFor(texts[1].testo, "2");
    EXPECT_EQ(text_of(active("BtnMangiare")), food);
    EXPECT_EQ(active("BtnMangiare")->label(), food);

    // The selector opens and closes the menu.
    tap("BtnLingue");
    EXPECT_TRUE(menu->active());
    tap("BtnLingue");
    EXPECT_FALSE(shown(menu));
}

TEST_F(ScreensNavigation, GalleryArrowsStepThePagesAndTheCounterFollows)
{
    MANAGER& m = manager();
    ScrollRectHelper* pages = m.galleryHome->m_scroller;
    ASSERT_NE(pages, nullptr);
    const std::size_t pictures = m.galleryHome->list_of_gallery_images.size();
    ASSERT_GE(pictures, 2u);
    EXPECT_EQ(m.galleryHome->pnlContainerImages->child_count(), pictures);
    Node* counter = any("GalleryHome")->find("txtPagina");
    // The counter counts from 1 while nowindex counts from 0, so page index 1 reads "2/" and the
    // total.
    EXPECT_EQ(text_of(counter), "1/" + std::to_string(pictures));
    // Each slide is exactly one window wide.
    EXPECT_EQ(m.galleryHome->pnlContainerImages->child(0)->size().x, any("GalleryHome")->size().x);

    tap("BtnNext");
    EXPECT_EQ(pages->nowindex, 1);
    h.frame();
    EXPECT_EQ(text_of(counter), "2/" + std::to_string(pictures));
    // The pins are named by page index from zero, so "1" is the pin of the second page.
    auto* pin = any("GalleryHome")->find("1")->get_component<engine::Toggle>();
    ASSERT_NE(pin, nullptr);
    EXPECT_TRUE(pin->is_on());
    tap("BtnPrev");
    EXPECT_EQ(pages->nowindex, 0);
}

TEST_F(ScreensNavigation, HomeLinksPolicyAndTheWebPagePanel)
{
    MANAGER& m = manager();
    // Link-3 is the fourth link, so fewer than four would leave the last part of this test with
    // nothing to tap.
    ASSERT_GE(m.list_of_home_links.size(), 4u);
    h.urls.clear();
    tap("Link-0");
    ASSERT_EQ(h.urls.opened().size(), 1u);
    EXPECT_EQ(h.urls.opened()[0], m.list_of_home_links[0]);
    tap("BtnPolicy");
    // The record was not cleared after Link-0, so the policy page is the second address.
    ASSERT_EQ(h.urls.opened().size(), 2u);
    EXPECT_EQ(h.urls.opened()[1], SETTINGS::SERVICE_URL + "/APP/Disclaimer/Policy.php?id=2");

    // The fourth link is on the service's own site: it opens in the app's panel.
    tap("Link-3");
    ASSERT_TRUE(m.pnlWebView->active());
    ASSERT_TRUE(h.web.is_open());
    h.frame();
    EXPECT_EQ(text_of(any("txtIndirizzo")), h.web.current_url());
    // Moves the page inside the panel, without a tap, to show that the address line follows the
    // browser and not just the link that opened it.
    ASSERT_TRUE(h.web.navigate(SETTINGS::SERVICE_URL + "/pages/altro.html"));
    h.frame();
    EXPECT_EQ(text_of(any("txtIndirizzo")), SETTINGS::SERVICE_URL + "/pages/altro.html");
    tap("BtnCloseWebView");
    EXPECT_FALSE(shown(m.pnlWebView));
    // Closing must do both: hide the panel and close the page behind it.
    EXPECT_FALSE(h.web.is_open());
}

}
}

namespace guida::testing {
namespace {

// A new start on the same device (the web view lives on) makes a new controller: only that one
// hears the page's messages, so one message opens its address once.
TEST_F(ScreensNavigation, ASecondStartHearsEachBrowserMessageOnce)
{
    // SetUp has already made the first start, so these rounds are starts 2 and 3, which is what
    // "start + 2" prints.
    for (int start = 0; start < 2; ++start) {
        start_app();
        ASSERT_TRUE(run_to_end());
        tap("Link-3");
        ASSERT_TRUE(h.web.is_open());
        // Opening the link may not leave traces here: only addresses caused by the message are to
        // be counted.
        h.urls.clear();
        // The result is the number of listeners reached. A controller from an earlier start still
        // listening would make it 2 or more, and the address would open again.
        EXPECT_EQ(h.web.deliver_message("https://www.comune.example/modulo.pdf"), 1u) << "start " << start + 2;
        EXPECT_EQ(h.urls.opened(), (std::vector<std::string> { "https://www.comune.example/modulo.pdf" })) << "start " << start + 2;
        // Closing the page means that the is_open() check of the next round depends on that
        // round's own tap.
        tap("BtnCloseWebView");
    }
}

}
}
