#include "app/screens/HomeScreen.h"

#include <cmath>

#include "app/gallery/GalleryMgr.h"
#include "app/screens/SlideshowTimer.h"
#include "app/languages/AutoUpdateContent.h"
#include "app/languages/LingueMgr.h"
#include "app/languages/LocalFormat.h"
#include "app/languages/itemLingua.h"
#include "app/network/zb_WebRequest.h"
#include "app/access/ScreenReader.h"
#include "app/access/AccessibleName.h"
#include "app/access/AccessibleRole.h"
#include "app/screens/GalleryView.h"
#include "app/screens/MinimumHeight.h"
#include "app/screens/OfflineControl.h"
#include "app/offline/OfflineDownload.h"
#include "app/screens/SafeAreaFitter.h"
#include "app/screens/ChipRow.h"
#include "app/screens/SharedTextSize.h"
#include "app/screens/ScreenKit.h"
#include "app/guide/AppPlatform.h"
#include "app/search/SearchMgr.h"
#include "app/shell/MANAGER.h"
#include "app/shell/TextSize.h"
#include "app/views/AdjustGridLayoutCellSize.h"
#include "engine/ui/AspectFitter.h"
#include "engine/ui/TextSettings.h"
#include "engine/ui/Button.h"
#include "engine/ui/GridLayout.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/StackLayout.h"
#include "engine/ui/FocusScope.h"
#include "engine/ui/FocusManager.h"
#include "engine/core/FrameLoop.h"
#include "engine/ui/TextField.h"
#include "engine/ui/TextSettings.h"

namespace guida::screens {

using engine::Node;
using engine::TextAlign;
using engine::Vec2;

namespace {

// Vertical bands of the home screen, from the top of the 1920-unit reference.
constexpr float HeaderHeight = 280;
constexpr float SearchHeight = 84;
constexpr float GalleryHeight = 520;
constexpr float LinksTop = HeaderHeight + GalleryHeight + 20;
constexpr float LinksHeight = 180;
constexpr float CategoriesTop = LinksTop + LinksHeight + 16;
constexpr float FooterHeight = 110;
constexpr float TextSizeWidth = 150;

struct Category {
    const char* name;
    int text;
    const char* layout_text;
    Glyph glyph;
    engine::Color color;
    void (MANAGER::*show)(engine::TextLabel*);
};

const Category Categories[] = {
    { "BtnNotizie", 1, "Notizie", Glyph::Notizie, rgb(47, 109, 181), &MANAGER::OnBtn_ShowNotizie },
    { "BtnMangiare", 2, "Mangiare", Glyph::Mangiare, palette::terracotta_deep, &MANAGER::OnBtn_ShowMangiare },
    { "BtnShop", 3, "Negozi", Glyph::Shop, rgb(133, 88, 163), &MANAGER::OnBtn_ShowShop },
    { "BtnSport", 4, "Sport", Glyph::Sport, rgb(50, 131, 81), &MANAGER::OnBtn_ShowSport },
    { "BtnServizi", 5, "Servizi", Glyph::Servizi, rgb(28, 124, 138), &MANAGER::OnBtn_ShowServizi },
    { "BtnProdotti", 6, "Prodotti\ntipici", Glyph::Prodotti, rgb(148, 111, 34), &MANAGER::OnBtn_ShowProdotti },
    { "BtnEventi", 7, "Eventi", Glyph::Eventi, rgb(190, 66, 88), &MANAGER::OnBtn_ShowEventi },
    // The citizen's own list: the cards starred with the star on a card.
    { "BtnPreferiti", app_texts::Favourites.position, "Preferiti", Glyph::Stella, palette::teal_dark, &MANAGER::OnBtn_ShowPreferiti },
};

struct Link {
    int text;
    const char* layout_text;
    Glyph glyph;
};

const Link Links[] = {
    { 24, "Il Comune", Glyph::Comune },
    { 25, "Turismo", Glyph::Turismo },
    { 26, "Meteo", Glyph::Meteo },
    { 27, "Agenda eventi", Glyph::Eventi },
};

// The name of language `id` in the languages document, its first letter capitalised.
std::string language_name(const std::string& id)
{
    if (!LingueMgr::instance)
        return {};
    for (const classLingue& l : LingueMgr::instance->list_of_lingue)
        if (l.id && *l.id == id) {
            std::string name = l.lingua.value_or(std::string());
            if (!name.empty() && name[0] >= 'a' && name[0] <= 'z')
                name[0] = char(name[0] - 'a' + 'A');
            return name;
        }
    return {};
}

// The screen reader's switch is filled while the reader is on.
class ScreenReaderSwitchLook : public engine::Component {
public:
    ScreenReaderSwitchLook(engine::ImageView& fill, engine::TextLabel& caption) : m_fill(fill), m_caption(caption) { }

protected:
    void on_update() override
    {
        bool on = ScreenReader::instance && ScreenReader::instance->enabled();
        m_fill.set_color(on ? palette::teal : palette::teal_light);
        m_caption.set_color(on ? palette::white : palette::teal);
    }

private:
    engine::ImageView& m_fill;
    engine::TextLabel& m_caption;
};

// The "A A" control lights one pip a step up to the active text size.
class TextSizeLook : public engine::Component {
public:
    explicit TextSizeLook(std::vector<engine::ImageView*> pips) : m_pips(std::move(pips)) { }

protected:
    void on_update() override
    {
        const float scale = engine::TextSettings::of(node()).scale();
        for (std::size_t i = 0; i < m_pips.size(); ++i) {
            const bool lit = scale + 0.01f >= 1.f + 0.5f * float(i);
            m_pips[i]->set_color(lit ? palette::white : rgb(255, 255, 255, 0.3f));
        }
    }

private:
    std::vector<engine::ImageView*> m_pips;
};

// The category button calls its handler with its own caption, whose text titles the list.
std::function<void()> show_category(const Category& c, engine::TextLabel& caption_label)
{
    engine::TextLabel* own = &caption_label;
    auto show = c.show;
    return [own, show] {
        if (MANAGER* m = MANAGER::instance)
            (m->*show)(own);
    };
}

Node& header(Node& home)
{
    Node& bar = child(home, "pnlHeader");
    band_top(bar, 0, HeaderHeight);
    paint(bar, palette::teal);

    Node& frame = child(bar, "frmLogoComune");
    pin(frame, { 0, 0.5f }, { 168, 168 }, { 36, 0 });
    paint(frame, palette::card, 34).set_raycast_target(false);
    Node& inner = child(frame, "frmLogoInterno");
    fill_parent(inner, 14);
    // Named with "imgLogo": the picture is versioned by the logo timestamp of the structure.
    Node& logo = child(inner, "imgLogoComune");
    fill_parent(logo);
    picture(logo, pictogram(Glyph::Stemma), palette::teal);
    logo.add_component<engine::AspectFitter>(engine::AspectMode::FitInParent, 1.f);
    auto& updater = logo.add_component<AutoUpdateContent>();
    updater.tipo = AutoUpdateContent::Type::image;
    updater.contentUrl = "home/Logo.png";
    updater.m_aspetMode = engine::AspectMode::FitInParent;

    Node& welcome = child(bar, "txtBenvenuti");
    welcome.stretch(232, SearchHeight + 24, 226 + TextSizeWidth + 16, 8);
    auto& welcome_text = caption(welcome, 23, "Benvenuti", { type::title, palette::white, TextAlign::Left, true, engine::Wrap::Words, TextFit::Shrink, 32 });
    readable(welcome, welcome_text, std::string(AccessibleRole::Heading));
    return bar;
}

// "A A": the text size, cycling 1, 1.5 and 2 times; left of the language selector, level with
// the welcome above the search field.
void text_size_button(Node& home)
{
    Node& b = child(home, "BtnTextSize");
    pin(b, { 1, 1 }, { TextSizeWidth, 110 }, { -226, -(HeaderHeight - SearchHeight - 24 - 110) / 2 });
    paint(b, rgb(255, 255, 255, 0.16f), 30);
    Node& small = child(b, "txtTextSizeSmall");
    small.stretch(14, 24, TextSizeWidth / 2, 6);
    label(small, "A", { type::small, palette::white, TextAlign::Right, true, engine::Wrap::None, TextFit::OneLine, 16 });
    Node& large = child(b, "txtTextSizeLarge");
    large.stretch(TextSizeWidth / 2 + 4, 20, 10, 2);
    label(large, "A", { type::title, palette::white, TextAlign::Left, true, engine::Wrap::None, TextFit::OneLine, 24 });
    // One pip a step (1, 1.5, 2): the active size is the last one lit.
    std::vector<engine::ImageView*> pips;
    for (int i = 0; i < 3; ++i) {
        Node& pip = child(b, "imgPasso" + std::to_string(i));
        pin(pip, { 0.5f, 0 }, { 28, 10 }, { float(i - 1) * 38, 10 });
        pips.push_back(&paint(pip, palette::white, 5));
        pips.back()->set_raycast_target(false);
    }
    b.add_component<TextSizeLook>(std::move(pips));
    Node* control = &b;
    button(b, app_texts::TextSize, [control] { TextSize::cycle(engine::TextSettings::of(*control), platform().prefs); });
    b.get_component<AccessibleName>()->describe = [control] {
        const engine::TextSettings& settings = engine::TextSettings::of(*control);
        const LocalFormat format(settings.language());
        return app_text(app_texts::TextSize) + ": " + format.number(std::round(settings.scale() * 100)) + "%";
    };
}

// Under the welcome: the search over the whole guide; its results open as a list screen.
void search_field(Node& bar, MANAGER& manager)
{
    Node& box = child(bar, "txtCerca");
    box.stretch(232, 18, 226, HeaderHeight - 18 - SearchHeight);
    auto& field = text_field(box, app_texts::SearchField, { type::small, palette::ink }, SearchHeight);
    if (SearchMgr* search = manager.mgrCerca) {
        search->txtCerca = &field;
        field.add_listener([search](const std::string& text) { search->OnQueryChanged(text); });
    }
}

void links(Node& home)
{
    Node& row = child(home, "pnlLinks");
    band_top(row, LinksTop, LinksHeight, 30, 30);
    auto& stack = row.add_component<engine::StackLayout>(engine::Axis::Horizontal);
    stack.set_spacing(20);
    auto& shared = row.add_component<SharedTextSize>();
    shared.set_floor(type::small * 0.75f);
    for (int k = 0; k < 4; ++k) {
        const Link& l = Links[k];
        Node& link = child(row, "Link-" + std::to_string(k));
        link.set_size_delta({ 240, LinksHeight });
        paint(link, palette::card, 28);
        glyph(link, "imgIcona", l.glyph, { 0.5f, 1 }, 64, palette::terracotta, { 0, -14 });
        Node& text = child(link, "txtLink");
        text.set_anchors({ 0, 0 }, { 1, 0 });
        text.set_pivot({ 0.5f, 0 });
        text.set_size_delta({ -16, 100 });
        text.set_anchored_position({ 0, 6 });
        auto& cap = caption(text, l.text, l.layout_text, { type::small, palette::ink, TextAlign::Center, true, engine::Wrap::Words, TextFit::TwoLines, 22 });
        cap.set_line_spacing(0.9f);
        shared.add(cap);
        Node* self = &link;
        button(link, cap, [self] {
            if (MANAGER* m = MANAGER::instance)
                m->OnBtn_OpenHomeLink(self);
        });
    }
}

// Variant 1: a two-column grid of big coloured tiles.
Node& categories_grid(Node& home)
{
    Node& grid_node = child(home, "pnlCategorie1");
    grid_node.stretch(30, FooterHeight, 30, CategoriesTop);
    auto& grid = grid_node.add_component<engine::GridLayout>();
    grid.set_constraint(engine::GridConstraint::FixedColumnCount);
    grid.set_constraint_count(2);
    grid.set_cell_size({ 500, 176 });
    grid.set_spacing({ 20, 18 });
    auto& fit = grid_node.add_component<AdjustGridLayoutCellSize>();
    fit.expand = AdjustGridLayoutCellSize::Axis::X;
    fit.type = AdjustGridLayoutCellSize::Expand::cell;
    fit.ratioMode = AdjustGridLayoutCellSize::RatioMode::Free;
    auto& shared = grid_node.add_component<SharedTextSize>();
    for (const Category& c : Categories) {
        Node& tile = child(grid_node, c.name);
        paint(tile, c.color, 36);
        glyph(tile, "imgIcona", c.glyph, { 0, 0.5f }, 100, palette::white, { 30, 0 });
        Node& text = child(tile, "txtCategoria");
        text.stretch(152, 10, 20, 10);
        // No smaller than body text: a word too long for the tile at that size ("Veranstaltungen"
        // on a narrow phone) is hyphenated rather than taking every tile down with it.
        auto& cap = caption(text, c.text, c.layout_text, { type::large, palette::white, TextAlign::Left, true, engine::Wrap::Words, TextFit::TwoLines, type::body });
        shared.add(cap);
        button(tile, cap, show_category(c, cap));
    }
    return grid_node;
}

// Variant 2: a list of wide white rows, each with a small coloured tile.
Node& categories_list(Node& home)
{
    Node& list = child(home, "pnlCategorie2");
    list.stretch(30, FooterHeight, 30, CategoriesTop);
    // Eight rows (the seven categories and Preferiti) fill the band between links and footer.
    auto& stack = list.add_component<engine::StackLayout>(engine::Axis::Vertical);
    stack.set_spacing(8);
    for (const Category& c : Categories) {
        Node& row = child(list, c.name);
        row.set_size_delta({ 1020, 90 });
        paint(row, palette::card, 28);
        Node& tile = child(row, "imgTile");
        pin(tile, { 0, 0.5f }, { 80, 80 }, { 14, 0 });
        paint(tile, c.color, 22).set_raycast_target(false);
        glyph(tile, "imgIcona", c.glyph, { 0.5f, 0.5f }, 56, palette::white);
        Node& text = child(row, "txtCategoria");
        text.stretch(124, 2, 84, 2);
        auto& cap = caption(text, c.text, c.layout_text, { type::small + 2, palette::ink, TextAlign::Left, true, engine::Wrap::Words, TextFit::TwoLines, 24 });
        glyph(row, "imgFreccia", Glyph::Avanti, { 1, 0.5f }, 40, palette::muted, { -28, 0 });
        button(row, cap, show_category(c, cap));
    }
    return list;
}

// The footer: the privacy policy, the accessibility statement and the screen reader's switch.
void footer(Node& home)
{
    Node& privacy = child(home, "BtnPolicy");
    // The three share the row by the length of their captions, then one text size, as the
    // tiles do, so the row reads as one.
    auto& row = privacy.add_component<ChipRow>(1020.f, 15.f, 64.f, MinTarget);
    auto& shared = privacy.add_component<SharedTextSize>();
    shared.set_floor(type::small * 0.75f);
    pin(privacy, { 0.5f, 0 }, { 250, 76 }, { -385, 25 });
    paint(privacy, palette::teal_light, 38);
    Node& privacy_text = child(privacy, "txtPolicy");
    privacy_text.stretch(16, 0, 16, 0);
    auto& privacy_caption = caption(privacy_text, 10, "Privacy",
        { type::small - 4, palette::teal, TextAlign::Center, true, engine::Wrap::None, TextFit::OneLine, 22 });
    shared.add(privacy_caption);
    row.add(privacy, privacy_caption);
    button(privacy, privacy_caption, [] {
        if (MANAGER* m = MANAGER::instance)
            m->ShowPolicy();
    });

    Node& statement = child(home, "BtnAccessibilita");
    pin(statement, { 0.5f, 0 }, { 350, 76 }, { -70, 25 });
    paint(statement, palette::teal_light, 38);
    Node& statement_text = child(statement, "txtAccessibilita");
    statement_text.stretch(16, 0, 16, 0);
    auto& statement_caption = caption(statement_text, app_texts::Accessibility,
        { type::small - 4, palette::teal, TextAlign::Center, true, engine::Wrap::None, TextFit::OneLine, 22 });
    shared.add(statement_caption);
    row.add(statement, statement_caption);
    button(statement, statement_caption, [] {
        if (MANAGER* m = MANAGER::instance)
            m->ShowAccessibilita();
    });

    // Filled while the screen reader is on; its name says the state too.
    Node& reader = child(home, "BtnLettoreSchermo");
    pin(reader, { 0.5f, 0 }, { 390, 76 }, { 310, 25 });
    auto& reader_fill = paint(reader, palette::teal_light, 38);
    Node& reader_text = child(reader, "txtLettoreSchermo");
    reader_text.stretch(16, 0, 16, 0);
    auto& reader_caption = caption(reader_text, app_texts::ScreenReader,
        { type::small - 4, palette::teal, TextAlign::Center, true, engine::Wrap::None, TextFit::OneLine, 22 });
    shared.add(reader_caption);
    row.add(reader, reader_caption);
    button(reader, app_texts::ScreenReader, [] {
        if (ScreenReader* r = ScreenReader::instance)
            r->set_enabled(!r->enabled());
    });
    reader.get_component<AccessibleName>()->describe = [] {
        bool on = ScreenReader::instance && ScreenReader::instance->enabled();
        return app_text(app_texts::ScreenReader) + ": " + app_text(on ? app_texts::ScreenReaderSwitchOn : app_texts::ScreenReaderSwitchOff);
    };
    reader.add_component<ScreenReaderSwitchLook>(reader_fill, reader_caption);
}

// The chosen language's number, as the selector reads it.
std::string chosen_language()
{
    const GuideContent* guide = GuideContent::installed();
    return guide ? guide->idLingua : std::string();
}

// The open language menu is a modal layer: a veil over the home takes any tap outside it (and
// closes it), the keyboard focus moves in when it opens and back to the flag button after.
class LanguageMenu : public engine::Component {
public:
    Node* menu { nullptr };
    Node* veil { nullptr };
    Node* opener { nullptr };

    void set_open(bool open)
    {
        auto* focus = loop() ? engine::FocusManager::of(*loop()) : nullptr;
        const bool ring = focus && focus->focus_visible();
        menu->set_shown(open);
        veil->set_shown(open);
        if (!focus)
            return;
        const auto cause = ring ? engine::FocusManager::Cause::Keyboard : engine::FocusManager::Cause::Pointer;
        if (!open) {
            focus->set_focus(opener, cause);
            return;
        }
        Node* current = nullptr;
        for (auto& flag : menu->children())
            if (auto* item = flag->get_component<itemLingua>(); item && (!current || item->idLingua == chosen_language()))
                current = flag.get();
        if (current)
            focus->set_focus(current, cause);
    }
};

// A flag of the menu shows its language's name, and the chosen one is marked.
class FlagLook : public engine::Component {
public:
    FlagLook(itemLingua& item, engine::TextLabel& name, Node& mark) : m_item(item), m_name(name), m_mark(mark) { }

protected:
    void on_update() override
    {
        m_name.set_text(language_name(m_item.idLingua));
        const bool chosen = m_item.idLingua == chosen_language();
        if (m_mark.shown() != chosen)
            m_mark.set_shown(chosen);
        m_name.set_bold(chosen);
    }

private:
    itemLingua& m_item;
    engine::TextLabel& m_name;
    Node& m_mark;
};

// The language selector sits last, so its open container of flags lies over the whole home.
LingueMgr& language_selector(Node& home)
{
    // Under the selector, over everything else of the home.
    Node& veil = child(home, "pnlVeloLingue");
    fill_parent(veil);
    paint(veil, rgb(0, 0, 0, 0.35f));
    veil.set_shown(false);

    Node& selector = child(home, "pnlLingue");
    pin(selector, { 1, 1 }, { 210, 220 });
    auto& web = selector.add_component<zb_WebRequest>();
    auto& mgr = selector.add_component<LingueMgr>();
    auto& menu_control = selector.add_component<LanguageMenu>();
    LanguageMenu* control = &menu_control;

    Node& frame = child(selector, "frmLingue");
    pin(frame, { 0.5f, 1 }, { 146, 106 }, { 0, -30 });
    paint(frame, palette::card, 18).set_raycast_target(false);
    Node& flag = child(frame, "BtnLingue");
    fill_parent(flag, 8);
    auto& chosen = flag.add_component<engine::ImageView>();
    chosen.set_preserve_aspect(true);

    Node& text = child(selector, "txtLingua");
    text.set_anchors({ 0, 0 }, { 1, 0 });
    text.set_pivot({ 0.5f, 0 });
    text.set_size_delta({ 0, 56 });
    text.set_anchored_position({ 0, 24 });
    auto& cap = caption(text, 22, "Lingua", { type::small, palette::white, TextAlign::Center, false, engine::Wrap::None, TextFit::OneLine, 22 });

    Node& container = child(selector, "pnlContainerButtons");
    container.set_anchors({ 1, 0 }, { 1, 0 });
    container.set_pivot({ 1, 1 });
    container.set_size_delta({ 0, 220 });
    container.set_anchored_position({ -24, -4 });
    paint(container, palette::card, 28);
    auto& row = container.add_component<engine::StackLayout>(engine::Axis::Horizontal);
    row.set_padding({ 20, 20, 20, 90 });
    row.set_spacing(24);
    row.set_fit_content(true);
    // While open, the menu holds the keyboard focus as it covers what lies below.
    container.add_component<engine::FocusScope>();
    menu_control.menu = &container;
    menu_control.veil = &veil;
    menu_control.opener = &flag;
    // Every flag fires this after choosing its language, so a choice closes the menu.
    button(container, app_texts::CloseLanguages, [control] { control->set_open(false); });
    button(veil, app_texts::CloseLanguages, [control] { control->set_open(false); });
    container.set_shown(false);

    button(flag, cap, [control] { control->set_open(!control->menu->shown()); });

    mgr.prefabButtonLingua = [] {
        auto f = panel("Flag");
        f->set_size_delta({ 160, 110 });
        f->add_component<engine::ImageView>().set_preserve_aspect(true);
        // Below the flag, in the room the menu keeps under its row.
        Node& name = child(*f, "txtNomeLingua");
        name.set_anchors({ 0, 0 }, { 1, 0 });
        name.set_pivot({ 0.5f, 1 });
        name.set_size_delta({ 10, 48 });
        name.set_anchored_position({ 0, -6 });
        auto& name_label = label(name, "", { type::small - 6, palette::ink, TextAlign::Center, false, engine::Wrap::None, TextFit::OneLine, 20 });
        Node& mark = child(*f, "imgScelta");
        mark.set_anchors({ 0.15f, 0 }, { 0.85f, 0 });
        mark.set_pivot({ 0.5f, 1 });
        mark.set_size_delta({ 0, 8 });
        mark.set_anchored_position({ 0, -58 });
        paint(mark, palette::teal, 4).set_raycast_target(false);
        auto& item = f->add_component<itemLingua>();
        itemLingua* self = &item;
        button(*f, "", [self] { self->OnBtn_ChangeLingua(); });
        f->add_component<FlagLook>(item, name_label, mark);
        // Named by its language, as the languages document writes it, capitalised; the chosen
        // one says so.
        f->add_component<AccessibleName>().describe = [self] {
            const std::string name = language_name(self->idLingua);
            return self->idLingua == chosen_language() ? name + ", " + app_text(app_texts::Selected) : name;
        };
        return f;
    };
    mgr.pnlContainerButtons = &container;
    mgr.btnLingueSelection = &chosen;
    mgr.zb_Web = &web;
    return mgr;
}

// A band over the slideshow: the guide runs on the copies saved at an earlier start, and
// "Aggiorna" starts it again when the service answers. MANAGER shows it and keeps its date.
void offline_band(Node& home, MANAGER& manager)
{
    // In the slideshow's top right corner, clear of the controls on its left.
    Node& band = child(home, "pnlOffline");
    pin(band, { 1, 1 }, { 600, 176 }, { -24, -(HeaderHeight + 24) });
    paint(band, rgb(33, 33, 33, 0.82f), 36).set_raycast_target(false);
    glyph(band, "imgIcona", Glyph::Offline, { 0, 1 }, 40, palette::white, { 24, -16 });
    Node& text = child(band, "txtOffline");
    text.set_anchors({ 0, 1 }, { 1, 1 });
    text.set_pivot({ 0.5f, 1 });
    text.set_size_delta({ -104, 72 });
    text.set_anchored_position({ 28, 0 });
    auto& label_ = label(text, std::string(app_texts::SavedContent.italian),
        { type::small, palette::white, TextAlign::Left, false, engine::Wrap::None, TextFit::OneLine, 24 });
    Node& refresh = child(band, "BtnAggiorna");
    pin(refresh, { 1, 0 }, { 300, 84 }, { -16, 16 });
    paint(refresh, palette::white, 42);
    glyph(refresh, "imgIcona", Glyph::Scarica, { 0, 0.5f }, 40, palette::teal_dark, { 20, 0 });
    Node& refresh_text = child(refresh, "txtCaption");
    refresh_text.stretch(72, 0, 20, 0);
    auto& refresh_caption = caption(refresh_text, app_texts::Refresh,
        { type::small, palette::teal_dark, TextAlign::Left, true, engine::Wrap::None, TextFit::OneLine, 24 });
    MANAGER* owner = &manager;
    button(refresh, refresh_caption, [owner] { owner->OnBtn_Aggiorna(); });
    band.set_shown(false);
    manager.pnlOffline = &band;
    manager.txtOffline = &label_;
    manager.BtnAggiorna = &refresh;
}

}

std::unique_ptr<engine::Node> home_screen(MANAGER& manager)
{
    auto home = panel("pnlMAIN");
    home->add_component<engine::FocusScope>();
    home->add_component<SafeAreaFitter>();
    paint(*home, palette::background);

    // The home's rows scroll where the screen is shorter than the portrait layout.
    Node& content = child(*home, "pnlContenutoHome");
    content.add_component<MinimumHeight>();
    auto& scroll = home->add_component<engine::ScrollView>();
    scroll.set_content(&content);
    scroll.set_horizontal(false);
    scroll.set_vertical(true);
    scroll.set_scroll_sensitivity(wheel_step);

    search_field(header(content), manager);
    text_size_button(content);
    GalleryMgr* gallery = nullptr;
    Node& slideshow = content.add_child(gallery_view("GalleryHome", CounterCorner::BottomRight, gallery));
    band_top(slideshow, HeaderHeight, GalleryHeight);
    auto& turning = slideshow.add_component<SlideshowTimer>();
    turning.pages = gallery ? gallery->m_scroller : nullptr;
    const MANAGER* covering = &manager;
    turning.covered = [covering] {
        for (const engine::Node* n : { covering->pnlLOADING, covering->pnlVoci, covering->pnlScheda, covering->pnlWebView })
            if (n && n->shown())
                return true;
        return false;
    };
    offline_band(content, manager);
    links(content);
    Node& variant1 = categories_grid(content);
    Node& variant2 = categories_list(content);
    footer(content);
    if (auto* download = manager.node().get_component<OfflineDownload>())
        offline_control(content, *download, HeaderHeight);
    LingueMgr& selector = language_selector(content);

    manager.pnlMAIN = home.get();
    manager.galleryHome = gallery;
    manager.lingueHome = &selector;
    selector.guide = &manager;
    manager.goInterface1 = { &variant1 };
    manager.goInterface2 = { &variant2 };
    return home;
}

}
