/*
 * Builds the map view in layers, each later child lying over the earlier ones: the zoom area, the
 * title bar, the directions button and last the pull-up sheet. Presses go out through captured
 * pointers to the card, its extras and the sheet component, so the first two must outlive the
 * tree. The parts that change are stored as raw pointers in the card and the extras, while the
 * caller owns the returned root. The root, the sheet and the directions button all start hidden.
 */
#include "app/screens/MapView.h"

#include "app/card/CardExtras.h"
#include "app/card/SchedaMgr.h"
#include "app/access/AccessibleName.h"
#include "app/access/AccessibleRole.h"
#include "app/screens/MapSheet.h"
#include "app/screens/ScreenKit.h"
#include "app/views/PinchableScrollrect.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Mask.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/StackLayout.h"
#include "engine/ui/FocusScope.h"
#include "engine/ui/WidthToText.h"

namespace guida::screens {

using engine::Node;
using engine::TextAlign;

namespace {
// Shared by the bar, the zoom area's top inset and the sheet's clearance, so that the three keep
// in step.
constexpr float BarHeight = 180;
// The back pill widens with larger text up to this; the title starts after it.
constexpr float BackMaxWidth = 460;
}

namespace {

// The sheet: a handle with the card's title, and under it a scrolling column with the
// description between what the card screen puts around it.
void sheet(Node& view, SchedaMgr& card, const std::function<void(Node&)>& before_text, const std::function<void(Node&)>& after_text)
{
    Node& panel_node = child(view, "pnlSchedaMappa");
    // Anchored and pivoted on the parent's bottom edge, the panel grows upwards as MapSheet
    // changes its height. The anchors span the full width, which MapSheet counts on when it writes
    // a width delta of 0.
    panel_node.set_anchors({ 0, 0 }, { 1, 0 });
    panel_node.set_pivot({ 0.5f, 0 });
    panel_node.set_size_delta({ 0, 250 });
    paint(panel_node, palette::background, 40);
    auto& sheet = panel_node.add_component<MapSheet>();
    // Must equal the handle's height and the scroller's top inset, both 250 below: closed, the
    // sheet is then exactly its handle, and the body begins right under it.
    sheet.closed_height = 250;
    // Open, the map still shows above it.
    sheet.top_clearance = BarHeight + 480;

    Node& handle = child(panel_node, "BtnManiglia");
    band_top(handle, 0, 250);
    Node& grip = child(handle, "imgManiglia");
    pin(grip, { 0.5f, 1 }, { 120, 14 }, { 0, -22 });
    paint(grip, palette::muted, 7).set_raycast_target(false);
    Node& title = child(handle, "txtTitoloSchedaMappa");
    title.stretch(48, 20, 48, 50);
    auto& title_label = label(title, "", { type::large, palette::teal_dark, TextAlign::Left, true, engine::Wrap::Words, TextFit::Shrink, 30 });
    MapSheet* owner = &sheet;
    button(handle, title_label, [owner] { owner->handle_pressed(); });
    // "Informazioni: <title>": pressed, it opens or closes the sheet.
    const engine::TextLabel* title_text = &title_label;
    // Set after button(), which has to have given the handle its AccessibleName, as the result is
    // used without a check. The title is still empty at this point, so the name is put together
    // when asked for and not stored as text.
    handle.get_component<AccessibleName>()->describe = [title_text] {
        return app_text(app_texts::Details) + ": " + AccessibleName::label_for(*title_text);
    };

    Node& scroller = child(panel_node, "scrSchedaMappa");
    scroller.stretch(0, 0, 0, 250);
    Node& column = scrolling_column(scroller, "pnlContenutoSchedaMappa", { 48, 48, 0, 80 }, 20);
    scroller.add_component<engine::Mask>().set_show_graphic(false);

    // The column stacks its children in the order they are added, so these two calls on either
    // side of the description fix the reading order.
    before_text(column);
    Node& description = child(column, "txtDescrizioneSchedaMappa");
    auto& description_label = label(description, "", { type::body, palette::ink, TextAlign::TopLeft, false, engine::Wrap::Words, TextFit::Grow, 30 });
    description_label.set_line_spacing(1.1f);
    readable(description, description_label, std::string(AccessibleRole::Text));
    after_text(column);

    // MapSheet skips a null handle or body, so both can be set this late, once the nodes exist.
    sheet.handle = &handle;
    sheet.body = &scroller;
    panel_node.set_shown(false);
    card.pnlSheet = &panel_node;
    card.txtTitoloSheet = &title_label;
    card.txtDescrizioneSheet = &description_label;
}

}

// Both callbacks run once, during this call, and are not kept, so they may refer to the caller's
// locals. Neither may be empty: calling an empty std::function throws.
std::unique_ptr<engine::Node> map_view(SchedaMgr& card, CardExtras& extras, std::function<void(engine::Node&)> before_text,
    std::function<void(engine::Node&)> after_text)
{
    auto view = panel("pnlMAPPA");
    view->add_component<engine::FocusScope>();
    fill_parent(*view);
    paint(*view, rgb(27, 38, 41));

    // The zoom view first, so the bar stays on top of a zoomed map.
    Node& zoom_node = child(*view, "MapBig");
    zoom_node.stretch(0, 0, 0, BarHeight);
    Node& content = child(zoom_node, "pnlContenutoMappa");
    fill_parent(content);
    Node& map_node = child(content, "imgMappa");
    fill_parent(map_node, 24);
    auto& map_image = map_node.add_component<engine::ImageView>();
    map_image.set_preserve_aspect(true);
    map_image.set_raycast_target(false);
    const SchedaMgr* owner_of_map = &card;
    // The title is looked up when the description is asked for, so the card may bind or change
    // txtTitolo after this view is built. Until it is bound, the map is described with an empty
    // title.
    describe(map_node, std::string(AccessibleRole::Image), [owner_of_map] {
        std::string title = owner_of_map->txtTitolo ? AccessibleName::label_for(*owner_of_map->txtTitolo) : std::string();
        return app_text(app_texts::MapOf, { title });
    });
    // Its name carries "Map" (the larger zoom) and "Big" (the glide back when left alone).
    auto& zoom = zoom_node.add_component<PinchableScrollrect>();
    zoom.set_content(&content);
    zoom.set_horizontal(true);
    zoom.set_vertical(true);

    Node& bar = child(*view, "pnlBarraMappa");
    band_top(bar, 0, BarHeight);
    paint(bar, palette::teal);
    Node& back = child(bar, "BtnBackFromMap");
    pin(back, { 0, 0.5f }, { 300, 100 }, { 24, 0 });
    paint(back, rgb(255, 255, 255, 0.16f), 50);
    glyph(back, "imgIcona", Glyph::Indietro, { 0, 0.5f }, 48, palette::white, { 26, 0 });
    Node& back_text = child(back, "txtCaption");
    back_text.stretch(86, 0, 24, 0);
    auto& back_caption = caption(back_text, 8, "Indietro", { type::body, palette::white, TextAlign::Left, true, engine::Wrap::None, TextFit::OneLine, 24 });
    auto& widen = back.add_component<engine::WidthToText>();
    // The padding repeats the caption's left and right insets, 86 for the icon's side and 24 at
    // the end; change them together. A caption 250 wide asks for 360, within the range of 300 to
    // 460.
    widen.set_label(&back_caption, 86 + 24);
    widen.set_width_range(300, BackMaxWidth);
    SchedaMgr* owner = &card;
    button(back, back_caption, [owner] { owner->OnBtn_BackFromMap(); });

    Node& title = child(bar, "txtTitoloMappa");
    // 24 + 460 + 20 = 504: the pill's offset, its greatest width and a gap, so even the widest
    // pill stays clear of the title.
    title.stretch(24 + BackMaxWidth + 20, 0, 60, 0);
    auto& title_text = caption(title, 12, "Mappa", { type::title, palette::white, TextAlign::Left, true, engine::Wrap::None, TextFit::OneLine, 30 });
    readable(title, title_text, std::string(AccessibleRole::Heading));

    // Directions from the map too, at the foot of the view.
    Node& directions = child(*view, "BtnIndicazioniMappa");
    pin(directions, { 0.5f, 0 }, { 420, 100 }, { 0, 48 });
    paint(directions, palette::go, 50);
    glyph(directions, "imgIcona", Glyph::Indicazioni, { 0, 0.5f }, 52, palette::white, { 28, 0 });
    Node& directions_text = child(directions, "txtCaption");
    directions_text.stretch(96, 0, 28, 0);
    auto& directions_caption = caption(directions_text, app_texts::Directions,
        { type::body, palette::white, TextAlign::Left, true, engine::Wrap::None, TextFit::OneLine, 24 });
    auto& directions_widen = directions.add_component<engine::WidthToText>();
    // As with the back pill, the padding is the sum of the caption's own side insets, here 96 and
    // 28.
    directions_widen.set_label(&directions_caption, 96 + 28);
    directions_widen.set_width_range(360, 700);
    CardExtras* extras_owner = &extras;
    button(directions, directions_caption, [extras_owner] { extras_owner->OnBtn_Indicazioni(); });
    directions.set_shown(false);
    extras.BtnIndicazioniMappa = &directions;

    // Added last, so it lies over the directions button: that button takes 48 to 148 above the
    // bottom edge, and the closed sheet fills the lowest 250.
    sheet(*view, card, before_text, after_text);

    view->set_shown(false);
    card.pnlMAPPA = view.get();
    card.imgMappa = &map_image;
    card.scrMappa = &zoom;
    return view;
}

}
