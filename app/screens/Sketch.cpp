/*
 * Draws each shape by measuring, at pixel centres, a signed distance to the shape's edge and
 * turning it into coverage. The shape methods hand paint() a bounding box and a distance function;
 * paint() passes covered pixels to blend(), which applies the current ink and colour. Both
 * settings persist between calls, so they must be set before the shape they are meant for. fill()
 * and vertical_gradient() bypass this path and overwrite pixels whatever the ink.
 */
#include "app/screens/Sketch.h"

#include <algorithm>
#include <cmath>

namespace guida::screens {

using engine::Vec2;

namespace {

constexpr float Pi = 3.14159265358979f;

float dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }

float segment_distance(Vec2 p, Vec2 a, Vec2 b)
{
    Vec2 ab = b - a, ap = p - a;
    float len2 = dot(ab, ab);
    // The nearest point is held between the two ends, which gives strokes their round caps. With a
    // equal to b, t stays 0 and the result is the distance to that point.
    float t = len2 > 0 ? std::clamp(dot(ap, ab) / len2, 0.f, 1.f) : 0.f;
    return (ap - ab * t).length();
}

float rounded_box_distance(Vec2 p, Vec2 min, Vec2 max, float corner)
{
    Vec2 centre { (min.x + max.x) / 2, (min.y + max.y) / 2 };
    Vec2 half { (max.x - min.x) / 2, (max.y - min.y) / 2 };
    corner = std::clamp(corner, 0.f, std::min(half.x, half.y));
    // Measured from the centre of the corner's arc, using symmetry to treat the four quadrants as
    // one. For a box 0..10 with corner 2, the point (5, 5) gives q = (-3, -3) and a distance of -3
    // - 2 = -5, its depth below the nearest side.
    Vec2 q { std::fabs(p.x - centre.x) - half.x + corner, std::fabs(p.y - centre.y) - half.y + corner };
    Vec2 outside { std::max(q.x, 0.f), std::max(q.y, 0.f) };
    return outside.length() + std::min(std::max(q.x, q.y), 0.f) - corner;
}

std::uint8_t to_byte(float v) { return std::uint8_t(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); }

}

Sketch::Sketch(int width, int height) : m_bitmap(std::max(width, 1), std::max(height, 1)) { }

void Sketch::fill(engine::Color c)
{
    for (int y = 0; y < m_bitmap.height; ++y)
        for (int x = 0; x < m_bitmap.width; ++x) {
            auto* p = m_bitmap.pixel(x, y);
            p[0] = to_byte(c.r), p[1] = to_byte(c.g), p[2] = to_byte(c.b), p[3] = to_byte(c.a);
        }
}

void Sketch::vertical_gradient(engine::Color top, engine::Color bottom)
{
    for (int y = 0; y < m_bitmap.height; ++y) {
        // The first row gets exactly `top` and the last exactly `bottom`; with three rows t is 0,
        // 0.5 and 1. A single row would divide by zero, so it takes `top`.
        float t = m_bitmap.height > 1 ? float(y) / float(m_bitmap.height - 1) : 0.f;
        engine::Color c { top.r + (bottom.r - top.r) * t, top.g + (bottom.g - top.g) * t, top.b + (bottom.b - top.b) * t,
            top.a + (bottom.a - top.a) * t };
        for (int x = 0; x < m_bitmap.width; ++x) {
            auto* p = m_bitmap.pixel(x, y);
            p[0] = to_byte(c.r), p[1] = to_byte(c.g), p[2] = to_byte(c.b), p[3] = to_byte(c.a);
        }
    }
}

void Sketch::blend(int x, int y, float coverage)
{
    auto* p = m_bitmap.pixel(x, y);
    float da = float(p[3]) / 255.f;
    // Only alpha drops and the colour bytes stay; half coverage takes an alpha of 255 to 128. The
    // ink colour plays no part here.
    if (m_ink == Ink::Erase) {
        p[3] = to_byte(da * (1 - coverage));
        return;
    }
    float sa = m_color.a * coverage;
    // Source-over with straight alpha: the colours are weighted by their alphas, then divided by
    // the resulting alpha. Where both alphas are 0 that division has no meaning, so the pixel is
    // left alone.
    float out_a = sa + da * (1 - sa);
    if (out_a <= 0)
        return;
    auto mix = [&](float s, std::uint8_t d) { return (s * sa + float(d) / 255.f * da * (1 - sa)) / out_a; };
    p[0] = to_byte(mix(m_color.r, p[0]));
    p[1] = to_byte(mix(m_color.g, p[1]));
    p[2] = to_byte(mix(m_color.b, p[2]));
    p[3] = to_byte(out_a);
}

// `distance` is the signed distance in pixels from a pixel centre to the shape's edge (negative
// inside); a pixel is covered by the share of it that lies inside, which smooths the edges.
template<class Distance>
void Sketch::paint(float x0, float y0, float x1, float y1, Distance distance)
{
    // One pixel of margin keeps the soft edge that falls just outside the box. Clipping to the
    // bitmap lets shapes hang over its border, and a shape wholly outside gives an empty loop.
    int ix0 = std::max(0, int(std::floor(x0 - 1))), iy0 = std::max(0, int(std::floor(y0 - 1)));
    int ix1 = std::min(m_bitmap.width - 1, int(std::ceil(x1 + 1))), iy1 = std::min(m_bitmap.height - 1, int(std::ceil(y1 + 1)));
    for (int y = iy0; y <= iy1; ++y)
        for (int x = ix0; x <= ix1; ++x) {
            // An edge through the pixel centre gives 0.5; half a pixel further in gives 1, half a
            // pixel out gives 0.
            float coverage = std::clamp(0.5f - distance(Vec2 { float(x) + 0.5f, float(y) + 0.5f }), 0.f, 1.f);
            if (coverage > 0)
                blend(x, y, coverage);
        }
}

void Sketch::circle(Vec2 c, float r)
{
    paint(c.x - r, c.y - r, c.x + r, c.y + r, [&](Vec2 p) { return (p - c).length() - r; });
}

void Sketch::ring(Vec2 c, float r, float w)
{
    // The stroke straddles the radius: r = 10 and w = 4 cover distances 8 to 12 from the centre.
    float outer = r + w / 2;
    paint(c.x - outer, c.y - outer, c.x + outer, c.y + outer, [&](Vec2 p) { return std::fabs((p - c).length() - r) - w / 2; });
}

void Sketch::ellipse(Vec2 c, Vec2 radii)
{
    // Distance in the unit circle's space, scaled back by the shorter radius. It is exact along
    // the shorter axis and too small along the longer one, so the edge is softer there.
    float k = std::min(radii.x, radii.y);
    paint(c.x - radii.x, c.y - radii.y, c.x + radii.x, c.y + radii.y, [&](Vec2 p) {
        Vec2 q { (p.x - c.x) / radii.x, (p.y - c.y) / radii.y };
        return (q.length() - 1) * k;
    });
}

void Sketch::ellipse_ring(Vec2 c, Vec2 radii, float w)
{
    float k = std::min(radii.x, radii.y);
    paint(c.x - radii.x - w, c.y - radii.y - w, c.x + radii.x + w, c.y + radii.y + w, [&](Vec2 p) {
        Vec2 q { (p.x - c.x) / radii.x, (p.y - c.y) / radii.y };
        return std::fabs((q.length() - 1) * k) - w / 2;
    });
}

void Sketch::box(Vec2 min, Vec2 max, float corner)
{
    paint(min.x, min.y, max.x, max.y, [&](Vec2 p) { return rounded_box_distance(p, min, max, corner); });
}

void Sketch::frame(Vec2 min, Vec2 max, float corner, float w)
{
    // The stroke is centred on the box inset by half its width, so it stays inside min..max.
    Vec2 in_min { min.x + w / 2, min.y + w / 2 }, in_max { max.x - w / 2, max.y - w / 2 };
    // The corner shrinks with the inset so that the stroke's outer edge keeps the requested
    // `corner`.
    float r = std::max(corner - w / 2, 0.f);
    paint(min.x, min.y, max.x, max.y, [&](Vec2 p) { return std::fabs(rounded_box_distance(p, in_min, in_max, r)) - w / 2; });
}

void Sketch::line(Vec2 a, Vec2 b, float w)
{
    float h = w / 2;
    paint(std::min(a.x, b.x) - h, std::min(a.y, b.y) - h, std::max(a.x, b.x) + h, std::max(a.y, b.y) + h,
        [&](Vec2 p) { return segment_distance(p, a, b) - h; });
}

void Sketch::capsule_ring(Vec2 a, Vec2 b, float r, float w)
{
    float e = r + w;
    paint(std::min(a.x, b.x) - e, std::min(a.y, b.y) - e, std::max(a.x, b.x) + e, std::max(a.y, b.y) + e,
        [&](Vec2 p) { return std::fabs(segment_distance(p, a, b) - r) - w / 2; });
}

void Sketch::arc(Vec2 c, float r, float w, float from_degrees, float to_degrees)
{
    float from = from_degrees * Pi / 180, to = to_degrees * Pi / 180;
    Vec2 a { c.x + r * std::cos(from), c.y + r * std::sin(from) };
    Vec2 b { c.x + r * std::cos(to), c.y + r * std::sin(to) };
    float outer = r + w;
    paint(c.x - outer, c.y - outer, c.x + outer, c.y + outer, [&](Vec2 p) {
        float angle = std::atan2(p.y - c.y, p.x - c.x);
        // atan2 answers within -180..180 degrees, so whole turns are added until the angle reaches
        // `from`. For an arc from 270 to 360, a point at -45 becomes 315 and counts as inside.
        while (angle < from)
            angle += 2 * Pi;
        if (angle <= to)
            return std::fabs((p - c).length() - r) - w / 2;
        // Outside the span the nearest end point decides, which draws the round ends.
        return std::min((p - a).length(), (p - b).length()) - w / 2;
    });
}

void Sketch::polygon(const std::vector<Vec2>& points)
{
    if (points.size() < 3)
        return;
    float x0 = points[0].x, y0 = points[0].y, x1 = x0, y1 = y0;
    float area = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Vec2& p = points[i];
        const Vec2& q = points[(i + 1) % points.size()];
        x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
        area += p.x * q.y - q.x * p.y;
    }
    // The sign of the shoelace sum tells the vertex order. Multiplying by it makes `outside`
    // negative inside the polygon for either winding.
    const float winding = area >= 0 ? 1.f : -1.f;
    paint(x0, y0, x1, y1, [&](Vec2 p) {
        // The largest distance outside any edge's line: exact inside and along the edges,
        // slightly short near the corners, which only softens them.
        float d = -1e9f;
        for (std::size_t i = 0; i < points.size(); ++i) {
            Vec2 a = points[i], b = points[(i + 1) % points.size()];
            Vec2 e = b - a;
            float len = e.length();
            // A repeated vertex makes an edge without direction; skipping it avoids a division by
            // zero.
            if (len <= 0)
                continue;
            float outside = winding * ((p.x - a.x) * e.y - (p.y - a.y) * e.x) / len;
            d = std::max(d, outside);
        }
        return d;
    });
}

engine::PicturePtr Sketch::picture() const { return engine::Picture::from_bitmap(m_bitmap); }

}
