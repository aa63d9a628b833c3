/*
 * Builds the node tree of the card screen: a photo band with the logo and the close button over
 * it, and below it a scrolling column of texts, actions, hours, buttons and contacts. The helpers
 * each make one part and leave pointers to its nodes in the SchedaMgr or the CardExtras, so
 * several parts start empty or hidden here. Parts that the map's sheet repeats take their column
 * and their extras as parameters. card_screen calls the helpers in display order and binds the
 * remaining pointers at its end.
 */
#include "app/screens/CardScreen.h"

#include "app/card/CardExtras.h"
#include "app/card/SchedaMgr.h"
#include "app/languages/AutoUpdateContent.h"
#include "app/network/zb_WebRequest.h"
#include "app/access/AccessibleName.h"
#include "app/access/AccessibleRole.h"
#include "app/screens/GalleryView.h"
#include "app/screens/MapView.h"
#include "app/screens/SafeAreaFitter.h"
#include "app/screens/ScreenKit.h"
#include "app/shell/MANAGER.h"
#include "engine/core/Text.h"
#include "engine/ui/AspectFitter.h"
#include "engine/ui/Button.h"
#include "engine/ui/FitToText.h"
#include "engine/ui/WidthToText.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/StackLayout.h"
#include "engine/ui/FocusScope.h"
#include "engine/ui/TextLabel.h"

namespace guida::screens {

using engine::Node;
using engine::TextAlign;

namespace {

// The photo band's height, which also places the logo and the top of the scrolling text; changing
// it here moves all three together.
constexpr float GalleryHeight = 640;

// The card's title as the screen shows it, for the descriptions of its pictures.
std::string shown_title(const SchedaMgr& card)
{
    // The title label is bound near the end of card_screen, so a description asked for before that
    // gets an empty title instead of a null access.
    return card.txtTitolo ? AccessibleName::label_for(*card.txtTitolo) : std::string();
}

// One line of the contact block. `text` is the caption's position among the interface texts,
// `layout_text` the words given with it. `tap` is a plain function pointer, so its lambda can
// capture nothing and gets the card as an argument; one table thus serves both places that show
// contacts.
struct ContactLine {
    const char* name;
    int text;
    const char* layout_text;
    Glyph glyph;
    void (*tap)(SchedaMgr&);
};

// In the order of SchedaMgr::list_of_info_elements.
const ContactLine Lines[] = {
    { "Info-luogo", 15, "Dove siamo", Glyph::Luogo, [](SchedaMgr& c) { c.OnBtn_LuogoClick(); } },
    { "Info-telefono", 16, "Telefono", Glyph::Telefono, [](SchedaMgr& c) { c.OnBtn_TelefonoClick(false); } },
    { "Info-cellulare", 17, "Cellulare", Glyph::Cellulare, [](SchedaMgr& c) { c.OnBtn_TelefonoClick(true); } },
    { "Info-facebook", 18, "Facebook", Glyph::Facebook, [](SchedaMgr& c) { c.OnBtn_OpenLink("facebook"); } },
    { "Info-instagram", 19, "Instagram", Glyph::Instagram, [](SchedaMgr& c) { c.OnBtn_OpenLink("instagram"); } },
    { "Info-sitoweb", 20, "Sito web", Glyph::SitoWeb, [](SchedaMgr& c) { c.OnBtn_OpenLink("sito web"); } },
    { "Info-email", 21, "E-mail", Glyph::Email, [](SchedaMgr& c) { c.OnBtn_OpenLink("email"); } },
};

// The logo sits on the photo's lower-left corner. The frame is the logo's parent: the card
// hides it when there is no logo, and the logo hides it when its picture cannot be had.
void logo(Node& screen, SchedaMgr& card)
{
    Node& frame = child(screen, "pnlLogoScheda");
    // The anchor is the screen's top-left corner, and the pivot, set next, is the frame's
    // lower-left one. The offset of -640 + 52 = -588 therefore puts the frame's lower edge 52
    // above the photo's, and its top 588 - 168 = 420 below the screen's.
    pin(frame, { 0, 1 }, { 168, 168 }, { 52, -GalleryHeight + 52 });
    frame.set_pivot({ 0, 0 });
    Node& backing = child(frame, "imgSfondoLogo");
    fill_parent(backing, -16);
    paint(backing, palette::card, 32).set_raycast_target(false);
    Node& image_node = child(frame, "LogoScheda");
    fill_parent(image_node);
    auto& image = image_node.add_component<engine::ImageView>();
    image.set_preserve_aspect(true);
    image.set_raycast_target(false);
    image_node.add_component<engine::AspectFitter>(engine::AspectMode::FitInParent, 1.f);
    auto& updater = image_node.add_component<AutoUpdateContent>();
    updater.tipo = AutoUpdateContent::Type::image;
    updater.m_aspetMode = engine::AspectMode::FitInParent;
    card.imgLogo = &image;
    card.au_logo = &updater;
    // The description is a function, not a finished text: the title label is not bound yet when
    // this runs, and its text depends on the card shown.
    const SchedaMgr* owner = &card;
    describe(image_node, std::string(AccessibleRole::Image), [owner] { return app_text(app_texts::LogoOf, { shown_title(*owner) }); });
}

void close_button(Node& screen, Node* card_screen)
{
    Node& b = child(screen, "BtnCloseScheda");
    pin(b, { 0, 1 }, { 260, 96 }, { 28, -28 });
    paint(b, palette::scrim, 48);
    glyph(b, "imgIcona", Glyph::Chiudi, { 0, 0.5f }, 44, palette::white, { 26, 0 });
    Node& t = child(b, "txtCaption");
    t.stretch(84, 0, 20, 0);
    auto& cap = caption(t, 28, "Chiudi", { type::body, palette::white, TextAlign::Left, true, engine::Wrap::None, TextFit::OneLine, 24 });
    auto& widen = b.add_component<engine::WidthToText>();
    widen.set_label(&cap, 84 + 20);
    widen.set_width_range(260, 600);
    button(b, cap, [card_screen] { card_screen->set_shown(false); });
}

Node& action_button(Node& column, const char* name, engine::Color color, Glyph g, int text, const char* layout_text,
    std::function<void()> action)
{
    Node& b = child(column, name);
    b.set_size_delta({ 984, 110 });
    paint(b, color, 55);
    // Shown instead of the colour while the button's content cannot be had: grey, under the
    // white icon and caption, so they keep their contrast.
    Node& unavailable = child(b, "imgNonDisponibile");
    // Made before the icon and the caption so that it lies beneath them; created after them it
    // would cover both.
    fill_parent(unavailable);
    paint(unavailable, palette::muted, 55).set_raycast_target(false);
    unavailable.set_shown(false);
    glyph(b, "imgIcona", g, { 0, 0.5f }, 56, palette::white, { 36, 0 });
    Node& t = child(b, "txtCaption");
    t.stretch(110, 0, 24, 0);
    auto& cap = caption(t, text, layout_text, { type::body, palette::white, TextAlign::Left, true, engine::Wrap::None, TextFit::OneLine, 24 });
    button(b, cap, std::move(action));
    return b;
}

// Runs for the column and again for the map's sheet, each time with vectors of its own. It appends
// one entry to both vectors per table row and clears nothing, so they have to come in empty; index
// i then means the same line in `lines`, `values` and the table.
Node& contact_block(Node& column, SchedaMgr& card, std::vector<Node*>& lines, std::vector<engine::TextLabel*>& values)
{
    Node& block = child(column, "pnlContatti");
    paint(block, palette::card, 32);
    auto& stack = block.add_component<engine::StackLayout>(engine::Axis::Vertical);
    stack.set_padding({ 28, 28, 24, 24 });
    stack.set_spacing(6);
    stack.set_fit_content(true);
    stack.set_fit_labels(true);

    Node& heading = child(block, "txtContatti");
    auto& heading_text = caption(heading, 14, "Contatti", { type::large, palette::teal, TextAlign::Left, true, engine::Wrap::Words, TextFit::Grow, 30 });
    readable(heading, heading_text, std::string(AccessibleRole::Heading));

    SchedaMgr* owner = &card;
    for (const ContactLine& l : Lines) {
        // Caption, then what the line opens; the line grows to hold both.
        Node& line = child(block, l.name);
        line.set_size_delta({ 900, 112 });
        auto& rows = line.add_component<engine::StackLayout>(engine::Axis::Vertical);
        // The left padding of 112 is the room for the icon tile: a child of the caption, it is
        // pinned 112 to the left, back at the line's edge, and with its width of 84 leaves 28
        // before the text. The right padding of 70 holds the arrow, which ends 62 past the
        // caption.
        rows.set_padding({ 112, 70, 16, 16 });
        rows.set_spacing(2);
        rows.set_fit_content(true);
        rows.set_fit_labels(true);
        Node& t = child(line, "txtCaption");
        t.set_size_delta({ 0, 60 });
        auto& cap = caption(t, l.text, l.layout_text, { type::body, palette::ink, TextAlign::Left, false, engine::Wrap::Words, TextFit::Grow, 28 });
        // The icon and the arrow keep to the caption's row, outside the stacked texts.
        Node& tile = child(t, "imgTile");
        pin(tile, { 0, 0.5f }, { 84, 84 }, { -112, 0 });
        paint(tile, palette::teal_light, 22).set_raycast_target(false);
        glyph(tile, "imgIcona", l.glyph, { 0.5f, 0.5f }, 56, palette::teal);
        glyph(t, "imgFreccia", Glyph::Avanti, { 1, 0.5f }, 40, palette::muted, { 62, 0 });
        Node& v = child(line, "txtValore");
        auto& value = label(v, "", { type::small, palette::muted, TextAlign::TopLeft, false, engine::Wrap::Words, TextFit::Grow, 28 });
        // Server text is shown as written, tags and all; an address gets no hyphen but wraps
        // where addresses do, so a long e-mail keeps the size and place of the other lines.
        value.set_rich_text(false);
        value.set_hyphenation(false);
        value.set_address_breaks(true);
        v.set_shown(false);
        auto tap = l.tap;
        button(line, cap, [owner, tap] { tap(*owner); });
        // Named by its caption and, while it is shown, what the line opens.
        const engine::TextLabel* caption_label = &cap;
        const engine::TextLabel* value_label = &value;
        const Node* value_node = &v;
        // The result of get_component is used unchecked, so an AccessibleName has to be on the
        // line already; keep this after `button`, which makes the line a control. The captured
        // pointers lead to nodes in the line's own subtree.
        line.get_component<AccessibleName>()->describe = [caption_label, value_label, value_node] {
            std::string name = AccessibleName::label_for(*caption_label);
            // Two places are said as two, not run together.
            std::string opens = value_node->shown() ? AccessibleName::label_for(*value_label) : std::string();
            // label_for would turn the line break into a space. With the caption "Dove siamo" and
            // a value of two lines, "Via Roma 1" and "Via Po 2", the whole name reads "Dove siamo,
            // Via Roma 1, Via Po 2".
            if (value_node->shown())
                opens = std::string(engine::text::trim(engine::text::replace_all(value_label->plain_text(), "\n", ", ")));
            return opens.empty() ? name : name + ", " + opens;
        };
        lines.push_back(&line);
        values.push_back(&value);
    }
    return block;
}

// Under the title: the date of the news or event.
void date_line(Node& column, CardExtras& extras)
{
    Node& n = child(column, "txtDataScheda");
    auto& l = label(n, "", { type::body, palette::terracotta_deep, engine::TextAlign::TopLeft, true, engine::Wrap::Words, TextFit::Grow, 28 });
    readable(n, l, std::string(AccessibleRole::Text));
    n.set_shown(false);
    extras.txtData = &l;
}

// A light pill with a pictogram and a caption that widens with it.
Node& pill(Node& row, const char* name, Glyph g, const AppText& word, std::function<void()> action, engine::TextLabel*& caption_out)
{
    Node& b = child(row, name);
    b.set_size_delta({ 300, 96 });
    paint(b, palette::teal_light, 48);
    glyph(b, "imgIcona", g, { 0, 0.5f }, 48, palette::teal, { 28, 0 });
    Node& t = child(b, "txtCaption");
    t.stretch(90, 0, 28, 0);
    auto& cap = caption(t, word, { type::body, palette::teal_dark, TextAlign::Left, true, engine::Wrap::None, TextFit::OneLine, 24 });
    auto& widen = b.add_component<engine::WidthToText>();
    // 90 + 28 = 118 repeats the caption's left and right insets, so change them together. A
    // caption 200 wide makes a pill of 318, one of 100 is raised to 240, and 600 is the limit.
    widen.set_label(&cap, 90 + 28);
    widen.set_width_range(240, 600);
    button(b, cap, std::move(action));
    caption_out = &cap;
    return b;
}

// The star of the favourites and "Condividi", side by side on every card.
void action_row(Node& column, CardExtras& extras)
{
    Node& row = child(column, "pnlAzioniScheda");
    row.set_size_delta({ 984, 96 });
    auto& stack = row.add_component<engine::StackLayout>(engine::Axis::Horizontal);
    stack.set_spacing(20);
    CardExtras* owner = &extras;
    engine::TextLabel* star_caption = nullptr;
    Node& star = pill(row, "BtnPreferito", Glyph::StellaVuota, app_texts::AddFavourite, [owner] { owner->OnBtn_Preferito(); }, star_caption);
    // The filled star over the outline one, shown while the card is starred.
    Node& filled = glyph(star, "imgStella", Glyph::Stella, { 0, 0.5f }, 48, palette::terracotta, { 28, 0 });
    extras.imgStella = &filled;
    // Both stars have the same place and size, so showing one and hiding the other swaps them
    // without a shift. The outline one is looked up by the name that `pill` gives its icon; a
    // rename there has to be made here too.
    extras.imgStellaVuota = star.find_child("imgIcona");
    extras.txtPreferito = star_caption;
    engine::TextLabel* share_caption = nullptr;
    pill(row, "BtnCondividi", Glyph::Condividi, app_texts::Share, [owner] { owner->OnBtn_Condividi(); }, share_caption);
}

// The opening hours: whether it is open now and until when, and the week's hours on request.
void hours_block(Node& column, CardExtras& extras)
{
    Node& block = child(column, "pnlOrari");
    paint(block, palette::card, 32);
    auto& stack = block.add_component<engine::StackLayout>(engine::Axis::Vertical);
    stack.set_padding({ 28, 28, 24, 24 });
    stack.set_spacing(10);
    stack.set_fit_content(true);
    stack.set_fit_labels(true);

    Node& heading = child(block, "txtOrari");
    auto& heading_text = caption(heading, app_texts::Hours, { type::large, palette::teal, TextAlign::Left, true, engine::Wrap::Words, TextFit::Grow, 30 });
    readable(heading, heading_text, std::string(AccessibleRole::Heading));

    Node& status = child(block, "txtStatoOrari");
    status.set_size_delta({ 0, 60 });
    auto& status_text = label(status, "", { type::body, palette::ink, TextAlign::Left, true, engine::Wrap::Words, TextFit::Grow, 28 });
    readable(status, status_text, std::string(AccessibleRole::Text));

    CardExtras* owner = &extras;
    Node& toggle = child(block, "BtnSettimana");
    toggle.set_size_delta({ 900, 72 });
    Node& toggle_text = child(toggle, "txtCaption");
    // The 60 kept free on the right holds the arrow: 36 wide and 18 from the edge, it takes 54 and
    // leaves 6 beside the caption.
    toggle_text.stretch(0, 0, 60, 0);
    auto& toggle_caption = caption(toggle_text, app_texts::WeekHours, { type::small, palette::teal, TextAlign::Left, true, engine::Wrap::None, TextFit::OneLine, 22 });
    glyph(toggle, "imgFreccia", Glyph::Avanti, { 1, 0.5f }, 36, palette::teal, { -18, 0 });
    button(toggle, toggle_caption, [owner] { owner->OnBtn_Settimana(); });

    Node& week = child(block, "txtSettimana");
    auto& week_text = label(week, "", { type::small, palette::ink, TextAlign::Left, false, engine::Wrap::Words, TextFit::Grow, 22 });
    week_text.set_rich_text(false);
    week_text.set_line_spacing(1.15f);
    readable(week, week_text, std::string(AccessibleRole::Text));
    // Hidden separately from the block, so showing the block does not open the week's hours along
    // with it.
    week.set_shown(false);

    block.set_shown(false);
    extras.pnlOrari = &block;
    extras.txtStatoOrari = &status_text;
    extras.BtnSettimana = &toggle;
    extras.txtSettimana = &week_text;
}

// A full-width button straight in the column: hidden, it leaves no gap.
void directions_button(Node& column, CardExtras& extras)
{
    CardExtras* owner = &extras;
    Node& directions = action_button(column, "BtnIndicazioni", palette::go, Glyph::Indicazioni, app_texts::Directions.position,
        app_texts::Directions.italian.data(), [owner] { owner->OnBtn_Indicazioni(); });
    directions.set_shown(false);
    extras.BtnIndicazioni = &directions;
}

}

// Builds the tree and returns it detached; the caller owns it and has to attach it. Manager, card
// and extras keep plain pointers into it, so it must live as long as they use them. The handlers
// in turn hold a pointer to the manager, which has to outlive their use.
std::unique_ptr<engine::Node> card_screen(MANAGER& manager)
{
    auto screen = panel("pnlScheda");
    screen->add_component<engine::FocusScope>();
    screen->add_component<SafeAreaFitter>();
    paint(*screen, palette::background);
    auto& card = screen->add_component<SchedaMgr>();
    auto& extras = screen->add_component<CardExtras>();
    extras.card = &card;
    MANAGER* navigator = &manager;
    extras.onFavouritesChanged = [navigator] { navigator->RefreshFavourites(); };
    auto& web = screen->add_component<zb_WebRequest>();

    GalleryMgr* gallery = nullptr;
    const SchedaMgr* owner_of_photos = &card;
    Node& photos = screen->add_child(
        gallery_view("GalleryScheda", CounterCorner::TopRight, gallery, [owner_of_photos] { return shown_title(*owner_of_photos); }));
    // Photo band first, then logo, then close button: later children lie over earlier ones, so
    // another order would put them behind the photos.
    band_top(photos, 0, GalleryHeight);
    logo(*screen, card);
    close_button(*screen, screen.get());

    Node& scroller = child(*screen, "scrDescrizione");
    // The last value keeps the top 640 free, so the text scrolls below the photos, not under them.
    scroller.stretch(0, 0, 0, GalleryHeight);
    Node& column = scrolling_column(scroller, "pnlContenutoScheda", { 48, 48, 40, 80 }, 20);
    auto& scroll = *scroller.get_component<engine::ScrollView>();

    Node& title = child(column, "txtTitolo");
    auto& title_label = label(title, "", { type::title, palette::teal_dark, engine::TextAlign::TopLeft, true, engine::Wrap::Words, TextFit::Grow, 40 });
    readable(title, title_label, std::string(AccessibleRole::Heading));
    date_line(column, extras);
    Node& description = child(column, "txtDescrizione");
    auto& description_label = label(description, "", { type::body, palette::ink, engine::TextAlign::TopLeft, false, engine::Wrap::Words, TextFit::Grow, 30 });
    description_label.set_line_spacing(1.1f);
    readable(description, description_label, std::string(AccessibleRole::Text));
    action_row(column, extras);

    hours_block(column, extras);

    // Full-width buttons straight in the column: a hidden one leaves no gap.
    SchedaMgr* owner = &card;
    directions_button(column, extras);
    Node& map_button = action_button(column, "BtnMappa", palette::teal, Glyph::Mappa, 12, "Mappa", [owner] { owner->OnBtn_ShowMappa(); });
    // Grey while the map could not be had; a tap still answers.
    Node& veil = *map_button.find_child("imgNonDisponibile");
    Node& pdf_button = action_button(column, "BtnPDF", palette::terracotta_deep, Glyph::Pdf, 13, "Scheda PDF", [owner] { owner->OnBtn_OpenPDF(); });

    contact_block(column, card, card.list_of_info_elements, card.list_of_info_values);

    // A card without photos shows its text in the map's sheet: the same extras there, on a
    // CardExtras of the sheet's own that follows the same card.
    SchedaMgr* sheet_owner = &card;
    // Shared by the two lambdas through a reference: before_text sets it and after_text
    // dereferences it. map_view therefore has to call them in that order, and before card_screen
    // returns, because the reference is dead afterwards.
    CardExtras* sheet_extras = nullptr;
    auto before_text = [sheet_owner, navigator, &sheet_extras, &extras](Node& sheet_column) {
        sheet_extras = &sheet_column.add_component<CardExtras>();
        sheet_extras->card = sheet_owner;
        sheet_extras->onFavouritesChanged = [navigator] { navigator->RefreshFavourites(); };
        sheet_extras->twin = &extras;
        extras.twin = sheet_extras;
        date_line(sheet_column, *sheet_extras);
    };
    // Same sequence as in the main column, without the map and PDF buttons. The contacts go into
    // the sheet's own vectors; appended to the column's, they would break the match between index
    // and table row.
    auto after_text = [sheet_owner, &sheet_extras](Node& sheet_column) {
        action_row(sheet_column, *sheet_extras);
        hours_block(sheet_column, *sheet_extras);
        directions_button(sheet_column, *sheet_extras);
        contact_block(sheet_column, *sheet_owner, sheet_owner->sheet_info_elements, sheet_owner->sheet_info_values);
    };
    screen->add_child(map_view(card, extras, before_text, after_text));

    // The card is bound here because its labels and buttons exist only now. Until then these
    // members are not set, which is why the descriptions above read the title when called.
    card.m_gallery = gallery;
    card.txtTitolo = &title_label;
    card.txtDescrizione = &description_label;
    card.scrDescrizione = &scroll;
    card.pnlBtnMappa = &map_button;
    card.goMappaNonDisponibile = &veil;
    card.pnlBtnPDF = &pdf_button;
    card.zb_Web = &web;

    screen->set_shown(false);
    // `get()` leaves ownership with `screen`. Returning moves the unique_ptr but not the node, so
    // the manager's pointer stays valid.
    manager.pnlScheda = screen.get();
    manager.mgrScheda = &card;
    return screen;
}

}
