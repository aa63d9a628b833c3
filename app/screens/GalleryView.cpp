/*
 * Assembles a gallery as one node tree and connects its parts. GalleryMgr receives the row, the
 * paged scroller, the web service and two templates, one producing a slide and one a page pin. The
 * arrows call the same scroller that PageIndicator is given along with the counter, arrows and
 * row. The parts refer to each other by bare pointers into the tree, so they have to live and go
 * together under the returned window.
 */
#include "app/screens/GalleryView.h"

#include "app/gallery/GalleryMgr.h"
#include "app/gallery/ScrollRectHelper.h"
#include "app/gallery/galleryItemMgr.h"
#include "app/network/zb_WebRequest.h"
#include "app/access/AccessibleName.h"
#include "app/access/AccessibleRole.h"
#include "app/screens/PageIndicator.h"
#include "app/screens/ScreenKit.h"
#include "app/views/zb_imgFitParent.h"
#include "engine/ui/AspectFitter.h"
#include "engine/ui/Focusable.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Mask.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/StackLayout.h"
#include "engine/ui/Toggle.h"

namespace guida::screens {

namespace {

// One slide: it clips its picture, which covers it whatever the photo's proportions; the
// slide's width follows the window two levels up (galleryItemMgr), its height the row's.
engine::Template slide_template(std::function<std::string()> title)
{
    return [title] {
        auto slide = panel("Slide");
        slide->set_size_delta({ 1080, 580 });
        slide->add_component<engine::Mask>().set_show_graphic(false);
        auto& item = slide->add_component<galleryItemMgr>();
        engine::Node& photo = child(*slide, "imgSlide");
        fill_parent(photo);
        auto& image = photo.add_component<engine::ImageView>(slide_placeholder());
        image.set_raycast_target(false);
        // The 16:9 ratio is the starting value, matching the placeholder stage before a real photo
        // is in place.
        photo.add_component<engine::AspectFitter>(engine::AspectMode::EnvelopeParent, 16.f / 9.f);
        photo.add_component<zb_imgFitParent>();
        item.m_image = &image;
        photo.set_role(std::string(AccessibleRole::Decorative));
        // "Foto 2 di 6", and the card's title where the gallery belongs to a card.
        engine::Node* self = slide.get();
        describe(*slide, std::string(AccessibleRole::Image), [self, title] {
            // Position and total are counted from the row whenever the description is asked for,
            // so they follow slides added or removed later. Slides awaiting removal are skipped:
            // with one outgoing slide followed by two new ones, the last is 2 of 2, not 3 of 3. A
            // slide without a parent yields 0 of 0.
            std::size_t k = 0, n = 0;
            if (engine::Node* row = self->parent())
                for (auto& s : row->children()) {
                    if (s->removal_pending())
                        continue;
                    ++n;
                    if (s.get() == self)
                        k = n;
                }
            std::string label = app_text(app_texts::PhotoOf, { std::to_string(k), std::to_string(n) });
            if (std::string t = title ? title() : std::string(); !t.empty())
                label += ", " + t;
            return label;
        });
        return slide;
    };
}

// One page pin: a pale dot, filled with the accent colour while its page is on show.
engine::Template pin_template()
{
    return [] {
        auto pin_node = panel("Pin");
        // The pins repeat what each slide's description says; they are no control.
        pin_node->set_role(std::string(AccessibleRole::Decorative));
        pin_node->add_component<engine::Focusable>(false);
        pin_node->set_size_delta({ 26, 26 });
        paint(*pin_node, rgb(255, 255, 255, 0.6f), 13).set_raycast_target(false);
        engine::Node& on = child(*pin_node, "imgPinOn");
        fill_parent(on);
        auto& dot = paint(on, palette::terracotta, 13);
        dot.set_raycast_target(false);
        auto& toggle = pin_node->add_component<engine::Toggle>();
        // The pins only show the page; the gallery sets them every frame.
        toggle.set_interactable(false);
        // The toggle drives only the inner dot, so the pale disc under it remains on pins whose
        // page is not on show.
        toggle.set_graphic(&dot);
        return pin_node;
    };
}

engine::Node& arrow(engine::Node& window, std::string name, bool next, ScrollRectHelper& pages)
{
    engine::Node& n = child(window, std::move(name));
    // The offset changes sign with the side, so both arrows sit 24 units inward from their own
    // edge.
    pin(n, { next ? 1.f : 0.f, 0.5f }, { 96, 96 }, { next ? -24.f : 24.f, 0 });
    paint(n, palette::scrim, 48);
    glyph(n, "imgFreccia", next ? Glyph::Avanti : Glyph::Indietro, { 0.5f, 0.5f }, 52, palette::white);
    ScrollRectHelper* helper = &pages;
    button(n, next ? app_texts::NextPicture : app_texts::PreviousPicture, [helper, next] {
        if (next)
            helper->PressRight();
        else
            helper->PressLeft();
    });
    // Starts hidden, as the window is built with no slides to page through; PageIndicator gets
    // both arrow nodes.
    n.set_shown(false);
    return n;
}

}

// Children are added in drawing order: the empty-gallery glyph, the slides, the shade, then pins,
// arrows and counter on top.
std::unique_ptr<engine::Node> gallery_view(std::string name, CounterCorner corner, GalleryMgr*& gallery,
    std::function<std::string()> title)
{
    auto window = panel(std::move(name));
    paint(*window, rgb(36, 52, 56));
    // Seen only when there are no slides over it: a card without pictures.
    glyph(*window, "imgNessunaFoto", Glyph::Galleria, { 0.5f, 0.5f }, 220, rgb(255, 255, 255, 0.18f));

    engine::Node& row = child(*window, "pnlContainerImages");
    // Held to the window's left edge at full height. The width starts at 0 and, with the pivot on
    // the left, grows rightwards as the stack fits its slides.
    row.set_anchors({ 0, 0 }, { 0, 1 });
    row.set_pivot({ 0, 0.5f });
    row.set_size_delta({ 0, 0 });
    auto& stack = row.add_component<engine::StackLayout>(engine::Axis::Horizontal);
    stack.set_fit_content(true);

    auto& scroll = window->add_component<engine::ScrollView>();
    scroll.set_content(&row);
    scroll.set_horizontal(true);
    scroll.set_vertical(false);
    // The paged scroller eases to a page after every drag; coasting would fight it.
    scroll.set_inertia(false);
    auto& pages = window->add_component<ScrollRectHelper>();
    auto& web = window->add_component<zb_WebRequest>();
    auto& mgr = window->add_component<GalleryMgr>();

    engine::Node& shade = child(*window, "imgOmbra");
    shade.set_anchors({ 0, 0 }, { 1, 0 });
    shade.set_pivot({ 0.5f, 0 });
    shade.set_size_delta({ 0, 140 });
    // Lets the shade stretch to the window's width while staying 140 high.
    picture(shade, shade_picture()).set_preserve_aspect(false);

    engine::Node& pins = child(*window, "pnlPins");
    pin(pins, { 0.5f, 0 }, { 0, 26 }, { 0, 28 });
    auto& pin_row = pins.add_component<engine::StackLayout>(engine::Axis::Horizontal);
    pin_row.set_spacing(16);
    pin_row.set_fit_content(true);

    engine::Node& prev = arrow(*window, "BtnPrev", false, pages);
    engine::Node& next = arrow(*window, "BtnNext", true, pages);

    engine::Node& counter = child(*window, "pnlPagina");
    const bool bottom = corner == CounterCorner::BottomRight;
    // At the bottom the offset is +20, at the top -28: both move the counter inward from its
    // corner.
    pin(counter, { 1, bottom ? 0.f : 1.f }, { 136, 64 }, { -24, bottom ? 20.f : -28.f });
    auto& backdrop = paint(counter, palette::scrim, 32);
    backdrop.set_raycast_target(false);
    engine::Node& counter_text = child(counter, "txtPagina");
    fill_parent(counter_text);
    auto& text = label(counter_text, "", { type::small, palette::white, engine::TextAlign::Center, true, engine::Wrap::None, TextFit::OneLine, 20 });
    auto& indicator = counter.add_component<PageIndicator>();
    indicator.pages = &pages;
    indicator.counter = &text;
    indicator.backdrop = &backdrop;
    indicator.previous = &prev;
    indicator.next = &next;
    indicator.slides = &row;

    // Filled in before the window is returned, so the manager has its references by the time a
    // caller can attach the tree.
    mgr.prefabImageItem = slide_template(std::move(title));
    mgr.pnlContainerImages = &row;
    mgr.m_scroller = &pages;
    mgr.zb_Web = &web;
    mgr.goContainerPins = &pins;
    mgr.pinPrefab = pin_template();
    // The window owns the manager, so the caller's pointer is good only while that node exists.
    gallery = &mgr;
    return window;
}

}
