// Shows a Picture (or, without one, a plain rectangle of its colour) over its node's rectangle.
// The renderer draws it while the component is enabled and its node active; the event system
// treats it as something that catches presses while its raycast target is on.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Node.h"
#include "engine/media/Picture.h"
#include "engine/ui/UiTraits.h"

namespace engine {

class ImageView : public Component {
public:
    ImageView() { add_traits(ui_traits::ImageView); }
    explicit ImageView(PicturePtr picture) : m_picture(std::move(picture)) { add_traits(ui_traits::ImageView); }

    // --- what is drawn ---
    // Null draws the plain rectangle of the colour.
    void set_picture(PicturePtr picture)
    {
        if (picture == m_picture)
            return;
        m_picture = std::move(picture);
        mark_changed();
    }
    const PicturePtr& picture() const { return m_picture; }
    // Tints the picture (multiplied), or is the rectangle's colour. Default white.
    void set_color(Color c)
    {
        if (c == m_color)
            return;
        m_color = c;
        mark_changed();
    }
    Color color() const { return m_color; }
    // Horizontal fill from the left: only the left share of the rectangle (and of the picture)
    // is drawn. Clamped to 0..1; default 1.
    void set_fill_amount(float amount);
    float fill_amount() const { return m_fill_amount; }
    // Rounded corners, in layout units (0: square). Limited when drawn to half the shorter side.
    void set_corner_radius(float radius)
    {
        m_corner_radius = radius < 0 ? 0 : radius;
        mark_changed();
    }
    float corner_radius() const { return m_corner_radius; }
    // Draws the picture letter-boxed (centred, whole, keeping its proportions) inside the rectangle.
    void set_preserve_aspect(bool on)
    {
        m_preserve_aspect = on;
        mark_changed();
    }
    bool preserve_aspect() const { return m_preserve_aspect; }

    // --- the size its picture is decoded for ---
    // By default the size it is drawn at on screen, in screen pixels, told to the picture by the
    // layout pass while it is on screen (Picture::show_at). A view that zooms its picture sets
    // the largest frame it can show instead, so zooming in does not decode again and again.
    // Zero on a side: back to the drawn size.
    void set_decode_frame(Vec2 pixels) { m_decode_frame = pixels; }
    Vec2 decode_frame() const { return m_decode_frame; }

    // --- presses ---
    // On (the default): the node catches presses, so it blocks whatever lies below it.
    void set_raycast_target(bool on) { m_raycast_target = on; }
    bool raycast_target() const { return m_raycast_target; }

    // Where the picture goes in the node's own coordinates, before the fill is applied: the
    // node's rectangle, or with preserve_aspect and a picture the centred letter-boxed part of it.
    Rect draw_rect() const;

private:
    PicturePtr m_picture;
    Color m_color {};
    float m_fill_amount { 1 };
    float m_corner_radius { 0 };
    bool m_preserve_aspect { false };
    bool m_raycast_target { true };
    Vec2 m_decode_frame {};
};

}
