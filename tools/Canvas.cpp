/*
 * Draws shapes into a bitmap twice the output size in each direction and averages it down at the
 * end. Most outlines become a list of points for the polygon filler, which turns each row into
 * spans, and the spans blend pixel by pixel. Gradients and glows blend their pixels directly.
 * Callers give output pixels; the scaling happens in the filler, the gradient and the glow, while
 * the blending and span helpers already expect big-bitmap pixels. Later shapes lie over earlier
 * ones, so the order of calls matters.
 */
#include "tools/Canvas.h"

#include <algorithm>
#include <cmath>

namespace tools {

namespace {
constexpr float pi = 3.14159265358979f;
}

// The casts keep the low byte of each shift: 0x8C2B1F gives 140, 43, 31. Bits above the lowest 24
// are dropped, so alpha has to come as its own argument.
Color rgb(std::uint32_t hex, std::uint8_t alpha)
{
    return { std::uint8_t(hex >> 16), std::uint8_t(hex >> 8), std::uint8_t(hex), alpha };
}

Color mix(Color a, Color b, float t)
{
    t = std::clamp(t, 0.0f, 1.0f);
    // Works in float so that a falling channel gives a negative difference instead of wrapping.
    // Halfway from 0 to 255 is 127.5, rounded to 128.
    auto m = [t](std::uint8_t x, std::uint8_t y) { return std::uint8_t(std::lround(float(x) + (float(y) - float(x)) * t)); };
    return { m(a.r, b.r), m(a.g, b.g), m(a.b, b.b), m(a.a, b.a) };
}

// Replaces the old alpha and does not multiply by it.
Color with_alpha(Color c, float alpha)
{
    c.a = std::uint8_t(std::lround(std::clamp(alpha, 0.0f, 1.0f) * 255));
    return c;
}

// The angle is in radians and, with y pointing down, turns the shape clockwise on screen. The
// first point is not repeated at the end, because the filler joins last to first.
std::vector<Point> ellipse_points(float cx, float cy, float rx, float ry, float angle, int steps)
{
    std::vector<Point> pts;
    float ca = std::cos(angle), sa = std::sin(angle);
    for (int i = 0; i < steps; ++i) {
        float t = 2 * pi * float(i) / float(steps);
        float x = rx * std::cos(t), y = ry * std::sin(t);
        pts.push_back({ cx + x * ca - y * sa, cy + x * sa + y * ca });
    }
    return pts;
}

Canvas::Canvas(int width, int height, Color background)
    : m_width(width)
    , m_height(height)
    , m_big(width * scale, height * scale)
{
    fill(background);
}

// Overwrites alpha as well as colour, so a transparent colour clears the canvas, which blending
// could not do.
void Canvas::fill(Color c)
{
    for (std::size_t i = 0; i < m_big.rgba.size(); i += 4) {
        m_big.rgba[i] = c.r;
        m_big.rgba[i + 1] = c.g;
        m_big.rgba[i + 2] = c.b;
        m_big.rgba[i + 3] = c.a;
    }
}

// Puts the colour over what is there, with colour channels not multiplied by alpha. Pixels outside
// the bitmap are dropped, so callers need not clip.
void Canvas::blend(int x, int y, Color c)
{
    if (x < 0 || y < 0 || x >= m_big.width || y >= m_big.height || c.a == 0)
        return;
    std::uint8_t* p = m_big.pixel(x, y);
    if (c.a == 255) {
        p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = 255;
        return;
    }
    float sa = c.a / 255.0f, da = p[3] / 255.0f;
    // Cannot be zero, since a source alpha of 0 has already returned. Red with alpha 128 over
    // opaque white gives green 255 x (1 - 128/255) = 127; over an empty pixel the source colour
    // stays as it is.
    float oa = sa + da * (1 - sa);
    auto ch = [&](std::uint8_t s, std::uint8_t d) { return std::uint8_t(std::lround((s * sa + d * da * (1 - sa)) / oa)); };
    p[0] = ch(c.r, p[0]);
    p[1] = ch(c.g, p[1]);
    p[2] = ch(c.b, p[2]);
    p[3] = std::uint8_t(std::lround(oa * 255));
}

// Covers pixels whose centres lie between x0 and x1, ends included: 1.2 to 3.5 paints 1, 2 and 3.
// Clamping first keeps the loop within the bitmap however wide the shape is.
void Canvas::span(int y, float x0, float x1, Color c)
{
    int a = std::max(0, int(std::ceil(x0 - 0.5f)));
    int b = std::min(m_big.width - 1, int(std::floor(x1 - 0.5f)));
    for (int x = a; x <= b; ++x)
        blend(x, y, c);
}

void Canvas::vertical_gradient(float y0, float y1, Color top, Color bottom)
{
    int a = std::max(0, int(y0 * scale));
    int b = std::min(m_big.height, int(y1 * scale));
    for (int y = a; y < b; ++y) {
        // Dividing by one less than the row count makes the last row exactly the bottom colour:
        // four rows give t = 0, 1/3, 2/3, 1. The maximum guards against dividing by zero for a
        // single row.
        Color c = mix(top, bottom, float(y - a) / float(std::max(1, b - a - 1)));
        for (int x = 0; x < m_big.width; ++x)
            blend(x, y, c);
    }
}

void Canvas::polygon(const std::vector<Point>& pts, Color c)
{
    if (pts.size() < 3)
        return;
    float min_y = pts[0].y, max_y = pts[0].y;
    for (auto& p : pts)
        min_y = std::min(min_y, p.y), max_y = std::max(max_y, p.y);
    int y_start = std::max(0, int(std::floor(min_y * scale)));
    int y_end = std::min(m_big.height - 1, int(std::ceil(max_y * scale)));
    struct Crossing {
        float x;
        int dir;
    };
    std::vector<Crossing> xs;
    for (int y = y_start; y <= y_end; ++y) {
        // Samples at the centre of the row, in the units of the points: row 3 lies at 1.75.
        float sy = (float(y) + 0.5f) / scale;
        xs.clear();
        for (std::size_t i = 0; i < pts.size(); ++i) {
            Point a = pts[i], b = pts[(i + 1) % pts.size()];
            // One end is included and the other is not, so a vertex lying exactly on the row is
            // not counted twice where an outline passes through it. Horizontal edges never match,
            // so the division below cannot be by zero.
            if ((a.y <= sy && b.y > sy) || (b.y <= sy && a.y > sy)) {
                float t = (sy - a.y) / (b.y - a.y);
                xs.push_back({ (a.x + t * (b.x - a.x)) * scale, a.y < b.y ? 1 : -1 });
            }
        }
        std::sort(xs.begin(), xs.end(), [](auto& l, auto& r) { return l.x < r.x; });
        int winding = 0;
        for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
            winding += xs[i].dir;
            // Directions +1, +1, -1, -1 give windings 1, 2, 1, so an area where the outline
            // overlaps itself stays filled.
            if (winding != 0)
                span(y, xs[i].x, xs[i + 1].x, c);
        }
    }
}

void Canvas::rect(float x, float y, float w, float h, Color c) { polygon({ { x, y }, { x + w, y }, { x + w, y + h }, { x, y + h } }, c); }

void Canvas::rounded_rect(float x, float y, float w, float h, float r, Color c)
{
    r = std::min({ r, w / 2, h / 2 });
    std::vector<Point> pts;
    const Point centres[] = { { x + w - r, y + r }, { x + w - r, y + h - r }, { x + r, y + h - r }, { x + r, y + r } };
    for (int corner = 0; corner < 4; ++corner) {
        for (int i = 0; i <= 12; ++i) {
            // Each corner sweeps a quarter turn, starting from straight up at the top right and
            // going clockwise. The filler's edges between neighbouring arcs form the straight
            // sides.
            float t = (float(corner) - 1 + float(i) / 12) * pi / 2;
            pts.push_back({ centres[corner].x + r * std::cos(t), centres[corner].y + r * std::sin(t) });
        }
    }
    polygon(pts, c);
}

void Canvas::circle(float cx, float cy, float r, Color c) { polygon(ellipse_points(cx, cy, r, r, 0, std::max(24, int(r))), c); }

void Canvas::ellipse(float cx, float cy, float rx, float ry, float angle, Color c)
{
    polygon(ellipse_points(cx, cy, rx, ry, angle, std::max(24, int(std::max(rx, ry)))), c);
}

void Canvas::line(Point a, Point b, float width, Color c)
{
    float dx = b.x - a.x, dy = b.y - a.y;
    float len = std::sqrt(dx * dx + dy * dy);
    // Points this close give no usable direction, so the line becomes a dot.
    if (len < 1e-4f) {
        circle(a.x, a.y, width / 2, c);
        return;
    }
    // One polygon (a stadium) so a translucent line is not drawn twice where caps overlap.
    float angle = std::atan2(dy, dx);
    float r = width / 2;
    std::vector<Point> pts;
    // Half a turn around the back of a, then half a turn around the front of b. The long sides
    // come from joining the two arcs.
    for (int i = 0; i <= 12; ++i) {
        float t = angle + pi / 2 + pi * float(i) / 12;
        pts.push_back({ a.x + r * std::cos(t), a.y + r * std::sin(t) });
    }
    for (int i = 0; i <= 12; ++i) {
        float t = angle - pi / 2 + pi * float(i) / 12;
        pts.push_back({ b.x + r * std::cos(t), b.y + r * std::sin(t) });
    }
    polygon(pts, c);
}

void Canvas::polyline(const std::vector<Point>& pts, float width, Color c)
{
    if (pts.size() < 2) {
        if (!pts.empty())
            circle(pts[0].x, pts[0].y, width / 2, c);
        return;
    }
    // One outline for the whole band, so a translucent line has no darker joints.
    auto direction = [](Point a, Point b) {
        float dx = b.x - a.x, dy = b.y - a.y, len = std::sqrt(dx * dx + dy * dy);
        return len < 1e-6f ? Point { 1, 0 } : Point { dx / len, dy / len };
    };
    float r = width / 2;
    std::size_t n = pts.size();
    std::vector<Point> normals(n);
    for (std::size_t i = 0; i < n; ++i) {
        // An end point has one segment, so both directions are taken from it; a point in between
        // averages its two neighbours.
        Point d0 = direction(pts[i > 0 ? i - 1 : 0], pts[i > 0 ? i : 1]);
        Point d1 = direction(pts[i + 1 < n ? i : n - 2], pts[i + 1 < n ? i + 1 : n - 1]);
        Point d = { d0.x + d1.x, d0.y + d1.y };
        float len = std::sqrt(d.x * d.x + d.y * d.y);
        // When the path doubles back the two directions cancel, and the outgoing one is used
        // instead of dividing by zero.
        d = len < 1e-6f ? d1 : Point { d.x / len, d.y / len };
        normals[i] = { -d.y, d.x };
    }
    std::vector<Point> outline;
    for (std::size_t i = 0; i < n; ++i)
        outline.push_back({ pts[i].x + normals[i].x * r, pts[i].y + normals[i].y * r });
    auto cap = [&](Point centre, Point normal) { // half circle from +normal to -normal, bulging forward
        float a0 = std::atan2(normal.y, normal.x);
        // Leaves out steps 0 and 12, which are the side points already in the outline.
        for (int k = 1; k < 12; ++k) {
            float t = a0 - pi * float(k) / 12;
            outline.push_back({ centre.x + r * std::cos(t), centre.y + r * std::sin(t) });
        }
    };
    cap(pts[n - 1], normals[n - 1]);
    for (std::size_t i = n; i-- > 0;)
        outline.push_back({ pts[i].x - normals[i].x * r, pts[i].y - normals[i].y * r });
    // The reversed normal makes this cap bulge backwards, away from the line.
    cap(pts[0], { -normals[0].x, -normals[0].y });
    polygon(outline, c);
}

void Canvas::arc_band(float cx, float cy, float r_outer, float r_inner, float a0, float a1, Color c)
{
    std::vector<Point> pts;
    const int steps = 32;
    for (int i = 0; i <= steps; ++i) {
        float t = a0 + (a1 - a0) * float(i) / steps;
        pts.push_back({ cx + r_outer * std::cos(t), cy + r_outer * std::sin(t) });
    }
    // Walks the inner arc backwards, so that its winding cancels the outer one and the middle of a
    // full ring stays empty.
    for (int i = steps; i >= 0; --i) {
        float t = a0 + (a1 - a0) * float(i) / steps;
        pts.push_back({ cx + r_inner * std::cos(t), cy + r_inner * std::sin(t) });
    }
    polygon(pts, c);
}

void Canvas::glow(float cx, float cy, float radius, Color c)
{
    int x0 = std::max(0, int((cx - radius) * scale)), x1 = std::min(m_big.width - 1, int((cx + radius) * scale));
    int y0 = std::max(0, int((cy - radius) * scale)), y1 = std::min(m_big.height - 1, int((cy + radius) * scale));
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            float dx = (float(x) + 0.5f) / scale - cx, dy = (float(y) + 0.5f) / scale - cy;
            float d = std::sqrt(dx * dx + dy * dy) / radius;
            if (d >= 1)
                continue;
            // The falloff is squared: halfway out, a quarter of the colour's own alpha remains, so
            // 200 becomes 50.
            float k = (1 - d) * (1 - d);
            blend(x, y, with_alpha(c, k * float(c.a) / 255.0f));
        }
    }
}

void Canvas::star(float cx, float cy, float r_outer, float r_inner, int points, float angle, Color c)
{
    std::vector<Point> pts;
    for (int i = 0; i < points * 2; ++i) {
        float r = i % 2 ? r_inner : r_outer;
        // The quarter turn back makes the first outer tip point up at angle 0. Five points give
        // ten vertices 36 degrees apart.
        float t = angle - pi / 2 + pi * float(i) / float(points);
        pts.push_back({ cx + r * std::cos(t), cy + r * std::sin(t) });
    }
    polygon(pts, c);
}

engine::Bitmap Canvas::finish() const
{
    engine::Bitmap out(m_width, m_height);
    for (int y = 0; y < m_height; ++y) {
        for (int x = 0; x < m_width; ++x) {
            float r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < scale; ++sy) {
                for (int sx = 0; sx < scale; ++sx) {
                    const std::uint8_t* p = m_big.pixel(x * scale + sx, y * scale + sy);
                    float pa = p[3] / 255.0f;
                    // Weights colour by alpha so that empty pixels do not darken edges. One opaque
                    // red pixel and three empty ones give pure red with alpha 64.
                    r += p[0] * pa, g += p[1] * pa, b += p[2] * pa, a += pa;
                }
            }
            std::uint8_t* o = out.pixel(x, y);
            if (a > 0) {
                o[0] = std::uint8_t(std::lround(r / a));
                o[1] = std::uint8_t(std::lround(g / a));
                o[2] = std::uint8_t(std::lround(b / a));
            }
            o[3] = std::uint8_t(std::lround(a / (scale * scale) * 255));
        }
    }
    return out;
}

}
