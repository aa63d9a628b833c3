// A small canvas for the pictures the screens draw themselves (icons, the spinner, the
// no-image picture, backdrops): anti-aliased shapes painted onto a Bitmap. Coordinates are
// pixels from the top-left corner, y down, as the Bitmap's rows; angles are degrees, 0 along +x,
// 90 along +y. Used only while the layouts are built.
#pragma once

#include "engine/core/Math.h"
#include "engine/media/Bitmap.h"
#include "engine/media/Picture.h"

#include <string>
#include <vector>

namespace guida::screens {

enum class Ink { Paint, Erase };

class Sketch {
public:
    Sketch(int width, int height);

    int width() const { return m_bitmap.width; }
    int height() const { return m_bitmap.height; }

    // Paint lays colour over what is there; Erase makes the covered pixels transparent.
    void set_ink(Ink ink) { m_ink = ink; }
    void set_color(engine::Color c) { m_color = c; }

    void fill(engine::Color c);
    // A top-to-bottom blend from `top` to `bottom` over the whole canvas (replaces the pixels).
    void vertical_gradient(engine::Color top, engine::Color bottom);

    void circle(engine::Vec2 centre, float radius);
    void ring(engine::Vec2 centre, float radius, float width);
    void ellipse_ring(engine::Vec2 centre, engine::Vec2 radii, float width);
    void ellipse(engine::Vec2 centre, engine::Vec2 radii);
    void box(engine::Vec2 min, engine::Vec2 max, float corner = 0);
    void frame(engine::Vec2 min, engine::Vec2 max, float corner, float width);
    // A straight stroke with round ends.
    void line(engine::Vec2 a, engine::Vec2 b, float width);
    // An outlined capsule around the segment a-b.
    void capsule_ring(engine::Vec2 a, engine::Vec2 b, float radius, float width);
    // A stroke along the circle from one angle to the other (increasing), round ends.
    void arc(engine::Vec2 centre, float radius, float width, float from_degrees, float to_degrees);
    // A filled convex polygon, vertices in either winding.
    void polygon(const std::vector<engine::Vec2>& points);

    const engine::Bitmap& bitmap() const { return m_bitmap; }
    // The finished picture (the Picture rule; empty source, so it reads as a template picture).
    engine::PicturePtr picture() const;

private:
    template<class Distance>
    void paint(float x0, float y0, float x1, float y1, Distance distance);
    void blend(int x, int y, float coverage);

    engine::Bitmap m_bitmap;
    engine::Color m_color {};
    Ink m_ink { Ink::Paint };
};

}
