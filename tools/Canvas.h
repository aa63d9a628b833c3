// A small rasteriser for the demo's pictures: filled polygons, circles, thick lines and
// gradients with alpha blending, drawn at twice the size and averaged down on finish() so edges
// come out smooth. make_demo_pictures drives it; nothing in the app uses it.
#pragma once

#include "engine/media/Bitmap.h"

#include <cstdint>
#include <vector>

namespace tools {

struct Color {
    std::uint8_t r { 0 }, g { 0 }, b { 0 }, a { 255 };
};

Color rgb(std::uint32_t hex, std::uint8_t alpha = 255);
Color mix(Color a, Color b, float t); // t = 0 gives a
Color with_alpha(Color, float alpha);

struct Point {
    float x { 0 }, y { 0 };
};

class Canvas {
public:
    // Coordinates are in output pixels; (0, 0) is the top-left corner.
    Canvas(int width, int height, Color background = { 0, 0, 0, 0 });

    int width() const { return m_width; }
    int height() const { return m_height; }

    void fill(Color);
    void vertical_gradient(float y0, float y1, Color top, Color bottom);
    void polygon(const std::vector<Point>&, Color); // nonzero winding
    void rect(float x, float y, float w, float h, Color);
    void rounded_rect(float x, float y, float w, float h, float radius, Color);
    void circle(float cx, float cy, float r, Color);
    void ellipse(float cx, float cy, float rx, float ry, float angle, Color);
    void line(Point a, Point b, float width, Color); // round caps
    void polyline(const std::vector<Point>&, float width, Color);
    void arc_band(float cx, float cy, float r_outer, float r_inner, float a0, float a1, Color);
    void glow(float cx, float cy, float radius, Color); // alpha falls off from the centre
    void star(float cx, float cy, float r_outer, float r_inner, int points, float angle, Color);

    // The picture at its output size.
    engine::Bitmap finish() const;

private:
    static constexpr int scale = 2;
    int m_width;
    int m_height;
    engine::Bitmap m_big;

    void blend(int x, int y, Color);
    void span(int y, float x0, float x1, Color);
};

// Points of an ellipse outline, for shapes built from curves.
std::vector<Point> ellipse_points(float cx, float cy, float rx, float ry, float angle = 0, int steps = 64);

}
