// Scenes for the render tests: a frame loop with an offscreen surface of its screen's size,
// builders for boxes placed from the top-left corner (so layout units read like image
// coordinates at scale 1), pictures made through the real codecs, and pixel probes.
#pragma once

#include "engine/core/FrameLoop.h"
#include "engine/media/ImageCodec.h"
#include "engine/media/Picture.h"
#include "engine/render/Offscreen.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/TextLabel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

namespace render_test {

using namespace engine;

struct Rgba {
    int r { 0 }, g { 0 }, b { 0 }, a { 255 };
    friend bool operator==(Rgba, Rgba) = default;
    friend std::ostream& operator<<(std::ostream& os, Rgba c)
    {
        return os << "(" << c.r << "," << c.g << "," << c.b << "," << c.a << ")";
    }
};

inline Rgba rgba(Color c)
{
    auto u = [](float v) { return int(v * 255.f + 0.5f); };
    return { u(c.r), u(c.g), u(c.b), u(c.a) };
}

inline bool close_to(Rgba x, Rgba y, int tolerance = 3)
{
    return std::abs(x.r - y.r) <= tolerance && std::abs(x.g - y.g) <= tolerance && std::abs(x.b - y.b) <= tolerance;
}

inline Rgba at(const Bitmap& b, int x, int y)
{
    const std::uint8_t* p = b.pixel(x, y);
    return { p[0], p[1], p[2], p[3] };
}

// The bounding box of the pixels that match, inside [x0, x1) x [y0, y1) (whole image by default).
struct Ink {
    int x0 { 1 << 30 }, y0 { 1 << 30 }, x1 { -1 }, y1 { -1 }; // x1, y1 inclusive
    int count { 0 };
    bool empty() const { return count == 0; }
    int width() const { return empty() ? 0 : x1 - x0 + 1; }
    int height() const { return empty() ? 0 : y1 - y0 + 1; }
    float cx() const { return (float(x0) + float(x1) + 1) * 0.5f; }
    float cy() const { return (float(y0) + float(y1) + 1) * 0.5f; }
};

inline Ink find(const Bitmap& b, const std::function<bool(Rgba)>& match, int x0 = 0, int y0 = 0, int x1 = -1, int y1 = -1)
{
    if (x1 < 0)
        x1 = b.width;
    if (y1 < 0)
        y1 = b.height;
    Ink ink;
    for (int y = std::max(0, y0); y < std::min(y1, b.height); ++y)
        for (int x = std::max(0, x0); x < std::min(x1, b.width); ++x)
            if (match(at(b, x, y))) {
                ++ink.count;
                ink.x0 = std::min(ink.x0, x);
                ink.y0 = std::min(ink.y0, y);
                ink.x1 = std::max(ink.x1, x);
                ink.y1 = std::max(ink.y1, y);
            }
    return ink;
}

inline std::function<bool(Rgba)> differs_from(Rgba background, int tolerance = 24)
{
    return [=](Rgba c) { return !close_to(c, background, tolerance); };
}

// Mostly red, green, ... with room for anti-aliasing.
inline bool reddish(Rgba c) { return c.r > 120 && c.r > 2 * c.g && c.r > 2 * c.b; }
inline bool greenish(Rgba c) { return c.g > 120 && c.g > 2 * c.r && c.g > 2 * c.b; }

// A box of `w` x `h` whose top-left corner is `x`, `y` units right of and below the parent's.
inline Node& box(Node& parent, const std::string& name, float x, float y, float w, float h)
{
    Node& n = parent.add_child(name);
    n.place({ 0, 1 }, { w, h }, { x, -y });
    return n;
}

// A box centred on `cx`, `cy` (from the parent's top-left corner), pivot at its centre.
inline Node& centred(Node& parent, const std::string& name, float cx, float cy, float w, float h)
{
    Node& n = parent.add_child(name);
    n.set_anchors({ 0, 1 }, { 0, 1 });
    n.set_pivot({ 0.5f, 0.5f });
    n.set_size_delta({ w, h });
    n.set_anchored_position({ cx, -cy });
    return n;
}

inline ImageView& panel(Node& parent, const std::string& name, float x, float y, float w, float h, Color c)
{
    auto& image = box(parent, name, x, y, w, h).add_component<ImageView>();
    image.set_color(c);
    return image;
}

// A picture whose pixels come from `fill`, through a real PNG round trip.
inline PicturePtr make_picture(int w, int h, const std::function<Rgba(int, int)>& fill)
{
    Bitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Rgba c = fill(x, y);
            std::uint8_t* p = b.pixel(x, y);
            p[0] = std::uint8_t(c.r), p[1] = std::uint8_t(c.g), p[2] = std::uint8_t(c.b), p[3] = std::uint8_t(c.a);
        }
    auto png = image::encode_png(b);
    EXPECT_TRUE(png.ok()) << png.error();
    auto decoded = image::decode(png.value());
    EXPECT_TRUE(decoded.ok()) << decoded.error();
    return Picture::from_bitmap(std::move(decoded).value(), "test.png");
}

inline PicturePtr solid_picture(int w, int h, Rgba c)
{
    return make_picture(w, h, [c](int, int) { return c; });
}

// Quadrants: top-left red, top-right green, bottom-left blue, bottom-right white.
inline PicturePtr quadrant_picture(int size)
{
    return make_picture(size, size, [size](int x, int y) {
        bool right = x >= size / 2, bottom = y >= size / 2;
        if (!bottom)
            return right ? Rgba { 0, 255, 0 } : Rgba { 255, 0, 0 };
        return right ? Rgba { 255, 255, 255 } : Rgba { 0, 0, 255 };
    });
}

inline const Rgba black { 0, 0, 0 };

// A frame loop whose screen is `w` x `h` pixels at `scale`, drawn pixel for pixel offscreen.
struct Scene {
    FrameLoop loop;
    std::unique_ptr<Offscreen> out;

    Scene(int w, int h, float scale = 1)
    {
        loop.set_screen({ float(w), float(h) }, scale);
        auto created = Offscreen::create(w, h);
        if (!created.ok())
            ADD_FAILURE() << created.error();
        else
            out = std::move(created).value();
        if (out)
            out->follow(loop);
    }
    Node& root() { return loop.root(); }
    Bitmap render()
    {
        if (!out)
            return {};
        out->render(loop);
        return out->capture();
    }
};

}
