// The screen layout as a whole: the names people and scripts use, the bindings of every
// controller field and button, the loading screen that covers the start-up, the two interface
// variants, and the first start without a connection.

#include "screens_fixture.h"

#include "app/card/SchedaMgr.h"
#include "app/gallery/GalleryMgr.h"
#include "app/languages/AutoUpdateContent.h"
#include "app/languages/InterfaceMgr.h"
#include "app/languages/LingueMgr.h"
#include "app/access/AccessibleName.h"
#include "app/screens/SafeAreaFitter.h"
#include "app/views/PinchableScrollrect.h"
#include "engine/ui/ImageView.h"

namespace guida::testing {
namespace {

using engine::Node;

// Every name of the shared table that a layout must carry, and whether its node is a control
// that the driver's `tap` presses (a Button on the node itself).
struct NamedNode {
    const char* name;
    bool control;
};

const NamedNode Named[] = {
    { "[ MANAGER ]", false },
    { "pnlLOADING", false }, { "pnlLoadingNoInternet", false }, { "pnlLoadingProgress", false },
    { "BtnNotizie", true }, { "BtnMangiare", true }, { "BtnShop", true }, { "BtnSport", true },
    { "BtnServizi", true }, { "BtnProdotti", true }, { "BtnEventi", true },
    { "Link-0", true }, { "Link-1", true }, { "Link-2", true }, { "Link-3", true }, { "BtnPolicy", true },
    { "BtnLingue", true }, { "pnlContainerButtons", true }, { "Flag", true },
    { "pnlVoci", false }, { "BtnBackVoci", true }, { "BtnBackToHome", true },
    { "pnlScheda", false }, { "BtnCloseScheda", true },
    { "Info-luogo", true }, { "Info-telefono", true }, { "Info-cellulare", true }, { "Info-facebook", true },
    { "Info-instagram", true }, { "Info-sitoweb", true }, { "Info-email", true },
    { "BtnMappa", true }, { "BtnPDF", true }, { "pnlMAPPA", false }, { "MapBig", false }, { "BtnBackFromMap", true },
    { "GalleryHome", false }, { "GalleryScheda", false }, { "Slide", false },
    { "pnlWebView", false },
};

using ScreensLayout = ScreensFixture;

TEST_F(ScreensLayout, LoadingScreenCoversEverythingUntilTheStartUpEnds)
{
    start_app();
    h.frame();
    Node* loading = active("pnlLOADING");
    ASSERT_NE(loading, nullptr);
    // Drawn after every screen (only the feedback band lies above it), and it catches the press
    // a finger would make on a home button.
    const auto& screens = loading->parent()->children();
    ASSERT_GE(screens.size(), 2u);
    EXPECT_EQ(screens[screens.size() - 2].get(), loading);
    EXPECT_EQ(screens.back()->name(), "pnlAvvisi");
    Node* food = any("BtnMangiare");
    ASSERT_NE(food, nullptr);
    Node* hit = engine::EventSystem::hit_test(*h.loop, centre(*food));
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->path().rfind("Guida/pnlLOADING", 0), 0u) << hit->path();
    EXPECT_TRUE(shown(manager().pnlLoadingIcons));
    EXPECT_TRUE(shown(manager().pnlLoadingProgress));

    ASSERT_TRUE(run_to_end());
    EXPECT_TRUE(manager().initContinue);
    EXPECT_FALSE(shown(loading));
    EXPECT_FALSE(shown(manager().pnlLoadingIcons));
    EXPECT_EQ(press_target_at(*active("BtnMangiare")), active("BtnMangiare"));
}

TEST_F(ScreensLayout, EveryNamedNodeIsThereAndEveryFieldBound)
{
    start_app();
    ASSERT_TRUE(run_to_end());
    // Labels of hidden controls (the flags of the closed menu) are brought up to date as a
    // screen reader or the automation tree would.
    AccessibleName::refresh_all(h.loop->root());

    for (const NamedNode& n : Named) {
        SCOPED_TRACE(n.name);
        Node* node = any(n.name);
        ASSERT_NE(node, nullptr);
        if (!n.control)
            continue;
        auto* button = node->get_component<engine::Button>();
        ASSERT_NE(button, nullptr);
        EXPECT_GE(button->listener_count(), 1u);
        EXPECT_EQ(node->role(), "button");
        EXPECT_FALSE(node->label().empty());
    }
    // Both variants carry the seven category names; lookups among the running screens find
    // only the one on show.
    for (const char* name : { "BtnNotizie", "BtnMangiare", "BtnShop", "BtnSport", "BtnServizi", "BtnProdotti", "BtnEventi" }) {
        SCOPED_TRACE(name);
        EXPECT_EQ(active_count(name), 1u);
        EXPECT_EQ(h.loop->find_node(name)->parent()->name(), "pnlCategorie1");
    }
    // The municipality's logo and the card's logo carry the names their updater acts on.
    Node* logo = any("imgLogoComune");
    ASSERT_NE(logo, nullptr);
    auto* logo_updater = logo->get_component<AutoUpdateContent>();
    ASSERT_NE(logo_updater, nullptr);
    EXPECT_EQ(logo_updater->tipo, AutoUpdateContent::Type::image);
    EXPECT_EQ(logo_updater->contentUrl, "home/Logo.png");

    MANAGER& m = manager();
    for (auto* field : { m.pnlLOADING, m.pnlMAIN, m.pnlVoci, m.pnlScheda, m.pnlWebView, m.pnlLoadingIcons, m.pnlLoadingNoInternet,
             m.pnlContainerVoci, m.pnlLoadingProgress })
        EXPECT_NE(field, nullptr);
    EXPECT_NE(m.zb_Web, nullptr);
    EXPECT_NE(m.mgrScheda, nullptr);
    EXPECT_NE(m.galleryHome, nullptr);
    EXPECT_NE(m.interfaceHome, nullptr);
    EXPECT_EQ(m.lingueHome, LingueMgr::instance);
    EXPECT_NE(m.imgNoImg, nullptr);
    EXPECT_TRUE(bool(m.prefabElementoVoci));
    EXPECT_NE(m.txtTitoloVoci, nullptr);
    EXPECT_NE(m.imgProgress, nullptr);
    EXPECT_NE(m.lblProgress, nullptr);
    ASSERT_EQ(m.imgLoadingIcon.size(), 3u);
    for (auto* icon : m.imgLoadingIcon)
        EXPECT_NE(icon, nullptr);
    EXPECT_EQ(m.goInterface1.size(), 1u);
    EXPECT_EQ(m.goInterface2.size(), 1u);
    EXPECT_EQ(m.pnlLoadingProgress->parent(), m.pnlLOADING);
    EXPECT_EQ(m.galleryHome->node().name(), "GalleryHome");
    EXPECT_EQ(m.interfaceHome->node().name(), "[ MANAGER ]");

    SchedaMgr& card = *m.mgrScheda;
    EXPECT_EQ(&card.node(), m.pnlScheda);
    ASSERT_NE(card.m_gallery, nullptr);
    EXPECT_EQ(card.m_gallery->node().name(), "GalleryScheda");
    for (auto* field : { card.pnlBtnMappa, card.pnlBtnPDF, card.pnlMAPPA })
        EXPECT_NE(field, nullptr);
    EXPECT_NE(card.txtTitolo, nullptr);
    EXPECT_NE(card.txtDescrizione, nullptr);
    EXPECT_NE(card.scrDescrizione, nullptr);
    EXPECT_NE(card.imgMappa, nullptr);
    EXPECT_NE(card.zb_Web, nullptr);
    ASSERT_NE(card.scrMappa, nullptr);
    EXPECT_EQ(card.scrMappa->node().name(), "MapBig");
    EXPECT_TRUE(card.scrMappa->isMap);
    EXPECT_TRUE(card.scrMappa->isBig);
    ASSERT_NE(card.imgLogo, nullptr);
    ASSERT_NE(card.au_logo, nullptr);
    EXPECT_EQ(&card.au_logo->node(), &card.imgLogo->node());
    EXPECT_NE(card.imgLogo->node().name().find("LogoScheda"), std::string::npos);
    EXPECT_EQ(card.imgLogo->node().name().find("imgLogo"), std::string::npos);
    const char* lines[] = { "Info-luogo", "Info-telefono", "Info-cellulare", "Info-facebook", "Info-instagram", "Info-sitoweb", "Info-email" };
    ASSERT_EQ(card.list_of_info_elements.size(), 7u);
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(card.list_of_info_elements[i]->name(), lines[i]);
        EXPECT_EQ(card.list_of_info_elements[i]->parent(), card.list_of_info_elements[0]->parent());
    }

    // The captions show the interface texts once they have arrived.
    const auto& texts = m.interfaceHome->list_of_interface_texts;
    ASSERT_GE(texts.size(), 23u);
    EXPECT_EQ(text_of(any("txtBenvenuti")), AutoUpdateContent::TextFor(texts[22].testo, m.idLingua));
    EXPECT_EQ(active("BtnMangiare")->label(), AutoUpdateContent::TextFor(texts[1].testo, m.idLingua));
    EXPECT_EQ(text_of(active("BtnProdotti")), "Prodotti\ntipici");
    EXPECT_EQ(active("BtnProdotti")->label(), "Prodotti tipici");
}

TEST_F(ScreensLayout, ScreensStayStretchedOverTheRoot)
{
    start_app();
    h.frame();
    Node* home = any("pnlMAIN");
    ASSERT_NE(home->get_component<screens::SafeAreaFitter>(), nullptr);
    home->place({ 0.5f, 0.5f }, { 300, 300 }, { 40, 40 });
    h.frame();
    EXPECT_EQ(home->size(), root().size());
    EXPECT_EQ(home->local_position(), (engine::Vec2 { 0, 0 }));
}

TEST_F(ScreensLayout, ScreensKeepClearOfTheSafeAreaThePlatformTells)
{
    start_app();
    ASSERT_TRUE(run_to_end());
    const engine::Rect whole = root().bounds_in(nullptr);
    const float k = whole.width / root().size().x; // screen units per layout unit
    auto expect_inset = [&](Node& screen, engine::Padding p) {
        const engine::Rect box = screen.bounds_in(nullptr);
        EXPECT_EQ(screen.size(), (root().size() - engine::Vec2 { float(p.left + p.right), float(p.top + p.bottom) })) << screen.path();
        EXPECT_NEAR(box.x - whole.x, float(p.left) * k, 0.01f) << screen.path();
        EXPECT_NEAR(box.y - whole.y, float(p.bottom) * k, 0.01f) << screen.path();
    };
    // A notch on the left in landscape and a home bar, in layout units.
    const engine::Padding notch { .left = 90, .right = 30, .top = 20, .bottom = 60 };
    platform().safe_area = notch;
    h.frame();
    expect_inset(*any("pnlMAIN"), notch);
    // A screen shown later keeps clear of it from its first frame.
    tap("BtnMangiare");
    h.frame();
    ASSERT_TRUE(shown(manager().pnlVoci));
    expect_inset(*manager().pnlVoci, notch);
    // Back to portrait without a notch: the screens fill the root again.
    platform().safe_area = engine::Padding {};
    h.frame();
    expect_inset(*manager().pnlVoci, {});
    platform().safe_area.reset();
}

TEST_F(ScreensLayout, FirstStartOfflineShowsTheNoticeInTheLayoutsOwnWords)
{
    h.stop_server();
    start_app();
    ASSERT_TRUE(run_to_end());
    EXPECT_FALSE(manager().initContinue);
    EXPECT_TRUE(shown(manager().pnlLOADING));
    EXPECT_TRUE(manager().pnlLoadingNoInternet->active());
    EXPECT_FALSE(shown(manager().pnlLoadingIcons));
    // No texts could arrive, so the notice says it in the layout's own words.
    EXPECT_EQ(text_of(active("txtNoInternet")), "Nessuna connessione a Internet.\nRiprova più tardi.");
    // Still covering the home screen.
    Node* hit = engine::EventSystem::hit_test(*h.loop, centre(*any("BtnMangiare")));
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->path().rfind("Guida/pnlLOADING", 0), 0u) << hit->path();
}

struct VariantCase {
    int available;
    int document;
    const char* shown;
    const char* hidden;
};

class ScreensVariants : public ScreensFixture, public ::testing::WithParamInterface<VariantCase> { };

TEST_P(ScreensVariants, OnlyTheChosenSetIsOnShowAndItsButtonsWork)
{
    const VariantCase c = GetParam();
    set_interface_id(c.document);
    SETTINGS::interfacesAvailables = c.available;
    start_app();
    ASSERT_TRUE(run_to_end());

    EXPECT_TRUE(any(c.shown)->active());
    EXPECT_FALSE(any(c.hidden)->active());
    for (const char* name : { "BtnNotizie", "BtnMangiare", "BtnShop", "BtnSport", "BtnServizi", "BtnProdotti", "BtnEventi" }) {
        SCOPED_TRACE(name);
        ASSERT_EQ(active_count(name), 1u);
        EXPECT_EQ(active(name)->parent()->name(), c.shown);
    }
    tap("BtnMangiare");
    EXPECT_TRUE(shown(manager().pnlVoci));
    EXPECT_EQ(manager().txtTitoloVoci->text(), text_of(active("BtnMangiare")));
}

INSTANTIATE_TEST_SUITE_P(ScreensInterfaces, ScreensVariants,
    ::testing::Values(VariantCase { 1, 1, "pnlCategorie1", "pnlCategorie2" }, VariantCase { 2, 2, "pnlCategorie2", "pnlCategorie1" },
        // A variant the build does not offer falls back to the first.
        VariantCase { 1, 2, "pnlCategorie1", "pnlCategorie2" }));

}
}
