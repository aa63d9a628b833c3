// make_demo_pictures DIR: draws every picture and writes every PDF that the demo's documents
// under DIR (DIR/<n>/struttura_comune.json, lingue.json, home_gallery.json) name, into DIR/DATA.
// Everything is drawn here from seeds taken from the file's path, so a run always makes the same
// files and no outside picture is ever needed.
#include "engine/media/ImageCodec.h"
#include "tools/Canvas.h"
#include "tools/PdfWriter.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using namespace tools;

namespace {

constexpr float pi = 3.14159265358979f;

// Turns a path into a 64-bit seed by xor and multiply, wrapping modulo 2^64. Changing either
// constant changes the seeds, and with them the seeded pictures.
std::uint64_t fnv1a(std::string_view text)
{
    std::uint64_t h = 1469598103934665603ull;
    // unsigned char keeps bytes above 127 positive, so accented UTF-8 names hash alike whether
    // plain char is signed or not.
    for (unsigned char c : text)
        h = (h ^ c) * 1099511628211ull;
    return h;
}

// splitmix64: the same numbers on every platform, unlike the standard distributions.
class Rng {
public:
    // One seed gives one sequence, and the scenes consume it in drawing order. An extra draw in
    // the middle of a scene therefore shifts whatever is drawn after it.
    explicit Rng(std::string_view seed) : m_state(fnv1a(seed)) { }
    // Returns a value from 0 up to but not including 1. The top 24 bits fit a float exactly, so
    // the largest result is (2^24 - 1) / 2^24 and no rounding reaches 1.
    float next()
    {
        // The state only ever steps by an odd constant, so it passes through all 2^64 values
        // before repeating; the lines below scramble a copy and leave the state alone.
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        return float(z >> 40) / float(1ull << 24);
    }
    float range(float a, float b) { return a + (b - a) * next(); }
    // Gives an index from 0 to n - 1: with n = 4, a draw of 0.74 becomes 2. n must be at least 1,
    // since 0 would give -1.
    int pick(int n) { return std::min(n - 1, int(next() * float(n))); }

private:
    std::uint64_t m_state;
};

// ---------------------------------------------------------------------------------------------
// Landscapes

enum class Daylight { Day, Golden, Sunset, Mist, Night };

// landscape() reads the same three colours to tint the hills and their rims, so the ground stays
// in the light of the sky above it.
struct Sky {
    Color top, horizon, sun;
};

Sky sky_of(Daylight light)
{
    switch (light) {
    case Daylight::Day: return { rgb(0x4f8fd0), rgb(0xd3e8f5), rgb(0xfff6d8) };
    case Daylight::Golden: return { rgb(0x4c78b0), rgb(0xf3d9a6), rgb(0xfff0c0) };
    case Daylight::Sunset: return { rgb(0x3a3f78), rgb(0xf39a64), rgb(0xffd28a) };
    case Daylight::Mist: return { rgb(0x9cbfdc), rgb(0xeef0e6), rgb(0xffffff) };
    case Daylight::Night: return { rgb(0x0c1433), rgb(0x34406e), rgb(0xf4f1d8) };
    }
    // Reached only by a value that is none of the named enumerators.
    return {};
}

// A crest line as the sum of a long wave and a smaller, quicker one. at() returns a picture y,
// which grows downwards, so a smaller result means higher ground.
struct Hill {
    float base, a1, f1, p1, a2, f2, p2;
    float at(float x) const { return base + a1 * std::sin(f1 * x + p1) + a2 * std::sin(f2 * x + p2); }
};

// The amplitudes add up to at most 1.4 times `amplitude`, so a crest stays within that distance of
// base. Across the width the first wave makes 0.75 to 1.75 turns and the second 2 to 4.5. Braces
// evaluate left to right, which fixes the order of the draws.
Hill random_hill(Rng& rng, float base, float amplitude, float width)
{
    return { base, amplitude * rng.range(0.5f, 1.0f), rng.range(1.5f, 3.5f) * pi / width, rng.range(0, 2 * pi),
        amplitude * rng.range(0.15f, 0.4f), rng.range(4, 9) * pi / width, rng.range(0, 2 * pi) };
}

// Fills from the crest down past the bottom edge, hiding whatever was painted there. Hills must
// therefore be drawn from the farthest to the nearest, with anything standing on a hill drawn
// after it.
void draw_hill(Canvas& c, const Hill& hill, Color colour, Color top_light)
{
    std::vector<Point> pts;
    float w = float(c.width()), h = float(c.height());
    // Starts and ends 8 px outside the picture, so the outline's vertical sides and the ends of
    // the rim stay out of view.
    for (float x = -8; x <= w + 8; x += 8)
        pts.push_back({ x, hill.at(x) });
    pts.push_back({ w + 8, h + 8 });
    pts.push_back({ -8, h + 8 });
    c.polygon(pts, colour);
    // a lit rim along the crest
    std::vector<Point> rim;
    // Shifted 2 px down, the rim's centre line runs inside the hill and not along its edge against
    // the sky.
    for (float x = -8; x <= w + 8; x += 8)
        rim.push_back({ x, hill.at(x) + 2 });
    c.polyline(rim, 3, top_light);
}

// Paints the sky and what hangs in it, before any hills. `horizon` is the y around which callers
// place their farthest hill or ground, and the sun and clouds are placed from it too.
void draw_sky(Canvas& c, Rng& rng, Daylight light, float horizon)
{
    Sky sky = sky_of(light);
    // The gradient runs 80 px below the horizon because crests dip under it: the far hill of
    // landscape() can reach horizon + 10 + 1.4 * 28, about 49 px down, and would otherwise uncover
    // the bare canvas.
    c.vertical_gradient(0, horizon + 80, sky.top, sky.horizon);
    float w = float(c.width());
    // Night has stars and a moon in place of sun, clouds and mist, so it returns before any of
    // those draws are made.
    if (light == Daylight::Night) {
        for (int i = 0; i < 140; ++i)
            c.circle(rng.range(0, w), rng.range(0, horizon), rng.range(0.6f, 1.8f), with_alpha(rgb(0xffffff), rng.range(0.4f, 1.0f)));
        float mx = rng.range(w * 0.6f, w * 0.85f), my = rng.range(60, 140);
        c.glow(mx, my, 120, with_alpha(sky.sun, 0.35f));
        c.circle(mx, my, 30, sky.sun);
        // Two darker patches for the moon's surface. Their farthest points lie about 17 px from
        // its centre, well inside the radius of 30.
        c.circle(mx - 8, my + 6, 7, with_alpha(rgb(0xc8c4b0), 0.6f));
        c.circle(mx + 9, my - 7, 5, with_alpha(rgb(0xc8c4b0), 0.6f));
        return;
    }
    float sx = rng.range(w * 0.15f, w * 0.85f);
    // At sunset the sun's centre sits 10 to 60 px above the horizon with a radius of 52, so hills
    // painted later can cover its lower part. In the other daylights it stays in the upper sky.
    float sy = light == Daylight::Sunset ? horizon - rng.range(10, 60) : rng.range(80, horizon * 0.6f);
    c.glow(sx, sy, light == Daylight::Sunset ? 380 : 260, with_alpha(sky.sun, 0.55f));
    c.circle(sx, sy, light == Daylight::Sunset ? 52 : 38, sky.sun);
    if (light == Daylight::Day || light == Daylight::Golden) {
        // Two to five clouds, each made of six overlapping ellipses whose centres run from -75 to
        // 75 px times the cloud's scale.
        int clouds = 2 + rng.pick(4);
        for (int i = 0; i < clouds; ++i) {
            float cx = rng.range(0, w), cy = rng.range(50, horizon * 0.55f), s = rng.range(0.6f, 1.4f);
            for (int k = 0; k < 6; ++k)
                c.ellipse(cx + (float(k) - 2.5f) * 30 * s, cy + rng.range(-12, 8) * s, 42 * s, 22 * s, 0, with_alpha(rgb(0xffffff), 0.8f));
        }
    }
    // The veil starts at zero alpha so its upper edge shows no seam in the sky. landscape() lays a
    // second one between the far and middle hills.
    if (light == Daylight::Mist)
        c.vertical_gradient(horizon - 60, horizon + 120, with_alpha(rgb(0xffffff), 0.0f), with_alpha(rgb(0xffffff), 0.6f));
}

// (x, y) is the foot of the tree and h its height upwards. The same shape serves as a small tree
// on a ridge, a large one beside a road and a charge on a coat of arms.
void cypress(Canvas& c, float x, float y, float h, float w, Color colour)
{
    std::vector<Point> pts;
    const int steps = 24;
    // Half the width at height t, where 0 is the foot and 1 the top. The 0.08 keeps the foot from
    // closing to a point: at t = 0 the half width is about 0.38 of w / 2. The last factor narrows
    // the upper part.
    auto half = [&](float t) { return w / 2 * std::pow(std::sin(pi * std::min(1.0f, t * 0.92f + 0.08f)), 0.7f) * (1 - 0.45f * t); };
    for (int i = 0; i <= steps; ++i) {
        float t = float(i) / steps;
        pts.push_back({ x - half(t), y - h * t });
    }
    // The first loop climbs the left side and this one comes down the right, so the points go once
    // around the outline. Running both upwards would make the polygon cross itself.
    for (int i = steps; i >= 0; --i) {
        float t = float(i) / steps;
        pts.push_back({ x + half(t), y - h * t });
    }
    c.polygon(pts, colour);
    // lighter side where the sun hits
    std::vector<Point> lit;
    // The band covers 15% to 90% of the right half and skips two steps at each end, so a border of
    // the darker colour remains around it.
    for (int i = 2; i <= steps - 2; ++i) {
        float t = float(i) / steps;
        lit.push_back({ x + half(t) * 0.15f, y - h * t });
    }
    for (int i = steps - 2; i >= 2; --i) {
        float t = float(i) / steps;
        lit.push_back({ x + half(t) * 0.9f, y - h * t });
    }
    c.polygon(lit, with_alpha(mix(colour, rgb(0x9fbf6a), 0.35f), 0.7f));
    c.rect(x - w * 0.06f, y - 2, w * 0.12f, 6, rgb(0x4a3322));
}

// (x, y) is the foot and s scales the whole tree: landscape() uses 0.7 to 1.1 out in the field and
// 2.2 for the one in the foreground. The leaf colour is drawn once per tree, so the lumps of its
// crown match.
void olive_tree(Canvas& c, Rng& rng, float x, float y, float s)
{
    c.line({ x, y }, { x + 2 * s, y - 22 * s }, 5 * s, rgb(0x5b4632));
    Color leaf = mix(rgb(0x8c9b6c), rgb(0x6f7f52), rng.next());
    for (int k = 0; k < 5; ++k)
        c.circle(x + rng.range(-16, 16) * s, y - rng.range(26, 44) * s, rng.range(12, 18) * s, leaf);
    c.circle(x - 6 * s, y - 40 * s, 9 * s, with_alpha(rgb(0xc7d0a8), 0.5f));
}

// house() and shop_scene() pick from these tables with the literal sizes 5 and 4, and village()
// names fixed entries for its tower and church. A change in length or order has to be carried into
// those calls.
const Color wall_colours[] = { rgb(0xe8d4b0), rgb(0xdcc08e), rgb(0xf0e2c4), rgb(0xcfa977), rgb(0xe2c9a0) };
const Color roof_colours[] = { rgb(0xb5523b), rgb(0xa4472f), rgb(0xc0643f), rgb(0x9a4a35) };

// x is the left edge and base the ground line. The walls go 4 px below base, so a slightly sloping
// ground shows no gap under them.
void house(Canvas& c, Rng& rng, float x, float base, float w, float h)
{
    Color wall = wall_colours[rng.pick(5)];
    Color roof = roof_colours[rng.pick(4)];
    c.rect(x, base - h, w, h + 4, wall);
    c.rect(x + w * 0.7f, base - h, w * 0.3f, h + 4, with_alpha(rgb(0x000000), 0.08f)); // shaded side
    c.polygon({ { x - w * 0.08f, base - h }, { x + w * 0.5f, base - h - w * 0.28f }, { x + w * 1.08f, base - h } }, roof);
    // About one row of windows per 18 px of height and one column per 16 px of width: 40 x 50
    // gives 2 rows and 2 columns. The lower bound of 1 also keeps the divisions below away from
    // zero.
    int rows = std::clamp(int(h / 18), 1, 5), cols = std::clamp(int(w / 16), 1, 4);
    for (int r = 0; r < rows; ++r)
        for (int k = 0; k < cols; ++k)
            if (rng.next() < 0.8f)
                c.rect(x + (float(k) + 0.35f) * w / float(cols), base - h + 6 + float(r) * h / float(rows), std::max(2.0f, w / float(cols) * 0.3f),
                    std::max(3.0f, h / float(rows) * 0.35f), rgb(0x4b3a2e));
}

void tower(Canvas& c, float x, float base, float w, float h, Color wall)
{
    c.rect(x, base - h, w, h + 4, wall);
    c.rect(x + w * 0.65f, base - h, w * 0.35f, h + 4, with_alpha(rgb(0x000000), 0.1f));
    // The battlement is w + 4 wide and split into sevenths, four merlons and three gaps. With w =
    // 24 each merlon is 4 wide, at x - 2, x + 6, x + 14 and x + 22, so it overhangs the wall by 2
    // px on both sides.
    for (int k = 0; k < 4; ++k)
        c.rect(x - 2 + float(k) * (w + 4) / 3.5f, base - h - w * 0.22f, (w + 4) / 7, w * 0.22f + 1, wall);
    c.rect(x + w * 0.35f, base - h + w * 0.4f, w * 0.3f, w * 0.45f, rgb(0x3b2e25));
}

// A hill town around (x, base): houses, a tower and a church front.
void village(Canvas& c, Rng& rng, const Hill& hill, float x, float s)
{
    // Feet go a little below the crest at x, so the buildings stand in the hill and not on its
    // edge.
    float base = hill.at(x) + 6 * s;
    // Five to nine houses, so xs is never empty when the church asks for its last entry.
    int n = 5 + rng.pick(5);
    std::vector<float> xs;
    for (int i = 0; i < n; ++i)
        xs.push_back(x + (float(i) - float(n) / 2) * 34 * s + rng.range(-6, 6) * s);
    // Drawn before the houses, so those in front of it hide its foot.
    tower(c, x + rng.range(-30, 30) * s, base - 4 * s, 22 * s, 120 * s, wall_colours[3]);
    for (float hx : xs) {
        // With y growing downwards, max takes the lower of the two positions: where the hill falls
        // away the house goes down with it, and where the hill rises the house stays at the level
        // of the town.
        float hb = std::max(base, hill.at(hx) + 8 * s);
        house(c, rng, hx, hb, rng.range(30, 48) * s, rng.range(28, 60) * s);
    }
    // church with a bell tower at one end
    float cx = xs.back() + 40 * s, cb = std::max(base, hill.at(cx) + 8 * s);
    // The church stands to the right of the last house and follows the slope by the same rule. Its
    // body reaches 4 * s below cb, as does the bell tower beside it.
    c.rect(cx, cb - 56 * s, 50 * s, 60 * s, wall_colours[2]);
    c.polygon({ { cx - 4 * s, cb - 56 * s }, { cx + 25 * s, cb - 78 * s }, { cx + 54 * s, cb - 56 * s } }, roof_colours[0]);
    c.circle(cx + 25 * s, cb - 40 * s, 7 * s, rgb(0x6b5a4a));
    c.rect(cx + 50 * s, cb - 92 * s, 16 * s, 96 * s, wall_colours[1]);
    c.polygon({ { cx + 48 * s, cb - 92 * s }, { cx + 58 * s, cb - 110 * s }, { cx + 68 * s, cb - 92 * s } }, roof_colours[1]);
}

// Cypresses stands for the road to the town with its two rows of trees; the few small cypresses on
// the middle ridge appear without it.
enum class Feature { Village, Cypresses, Vineyard, Walls, Olives };

struct LandscapeStyle {
    Daylight light { Daylight::Day };
    std::vector<Feature> features;
};

// Paints from back to front: sky, far hill, middle hill with the town, fields with their crops,
// near hill, road, walls. Each layer covers the foot of the one before, so moving a step changes
// what is hidden. The style says what to include, and rng decides the shapes and positions.
void landscape(Canvas& c, Rng& rng, const LandscapeStyle& style)
{
    float w = float(c.width()), h = float(c.height());
    float horizon = h * rng.range(0.42f, 0.52f);
    draw_sky(c, rng, style.light, horizon);
    Sky sky = sky_of(style.light);
    bool night = style.light == Daylight::Night;
    auto has = [&](Feature f) { return std::find(style.features.begin(), style.features.end(), f) != style.features.end(); };

    // The base lines step down the picture, from horizon + 10 to 86% of the height, which makes
    // the later hills read as nearer.
    Hill far = random_hill(rng, horizon + 10, 28, w);
    Hill mid = random_hill(rng, horizon + 70, 40, w);
    Hill fields = random_hill(rng, horizon + 150, 45, w);
    Hill near = random_hill(rng, h * 0.86f, 38, w);

    Color light_rim = with_alpha(sky.sun, night ? 0.1f : 0.35f);
    // Distance haze: the farther hill takes the larger weight of horizon colour, 0.45 against 0.2,
    // while the fields and the near hill take none.
    Color far_col = mix(rgb(0x6d8aa6), sky.horizon, 0.45f);
    Color mid_col = mix(rgb(0x7c9866), sky.horizon, 0.2f);
    Color field_col = rng.next() < 0.5f ? rgb(0xbfae62) : rgb(0x93a455);
    Color near_col = rgb(0x5d7d34);
    if (style.light == Daylight::Sunset)
        far_col = mix(far_col, rgb(0x7a5a78), 0.4f), mid_col = mix(mid_col, rgb(0x8a6a50), 0.3f), field_col = mix(field_col, rgb(0xc07a40), 0.3f);
    // At night the four hill colours are pulled strongly towards the dark top of the sky, or the
    // ground would look lit by day.
    if (night)
        far_col = mix(far_col, sky.top, 0.7f), mid_col = mix(mid_col, sky.top, 0.7f), field_col = mix(field_col, sky.top, 0.7f),
        near_col = mix(near_col, sky.top, 0.7f);

    draw_hill(c, far, far_col, light_rim);
    // This veil lies over the far hill only, because the middle hill is painted after it.
    if (style.light == Daylight::Mist)
        c.vertical_gradient(horizon, horizon + 90, with_alpha(rgb(0xffffff), 0.5f), with_alpha(rgb(0xffffff), 0.1f));
    draw_hill(c, mid, mid_col, light_rim);
    // the town sits on the middle ridge, at its highest point
    float top_x = w * 0.5f, top_y = 1e9f;
    // Looks for the smallest y, the highest ground, in steps of 4 px over the middle 60% of the
    // width, so the town does not end up cut by the border. The road uses top_x and top_y too, so
    // the search runs even without a village.
    for (float x = w * 0.2f; x < w * 0.8f; x += 4)
        if (mid.at(x) < top_y)
            top_y = mid.at(x), top_x = x;
    if (has(Feature::Village))
        village(c, rng, mid, top_x, rng.range(0.7f, 1.0f));
    for (int i = 0; i < 7; ++i) // cypresses along the middle ridge
        cypress(c, rng.range(0, w), mid.at(rng.range(0, w)) + 30, rng.range(30, 55), rng.range(8, 12), mix(rgb(0x2e4a2a), mid_col, 0.35f));

    draw_hill(c, fields, field_col, light_rim);
    if (has(Feature::Vineyard)) {
        // Thirteen rows that copy the crest of the field 13 px apart, each with a small wave of
        // its own of 4 px. The near hill is painted later and covers the rows that run into it.
        for (int k = 1; k < 14; ++k) {
            std::vector<Point> row;
            for (float x = -8; x <= w + 8; x += 10)
                row.push_back({ x, fields.at(x) + float(k) * 13 + std::sin(x * 0.004f + float(k)) * 4 });
            c.polyline(row, 3.5f, with_alpha(mix(field_col, rgb(0x3f5a22), 0.6f), 0.8f));
        }
    }
    if (has(Feature::Olives))
        for (int i = 0; i < 14; ++i) {
            // x is kept in a variable because the tree's height on the slope has to be read at
            // that same x.
            float x = rng.range(0, w);
            olive_tree(c, rng, x, fields.at(x) + rng.range(20, 90), rng.range(0.7f, 1.1f));
        }

    draw_hill(c, near, near_col, light_rim);
    if (has(Feature::Cypresses)) {
        // a white road climbing to the town, cypresses on both sides
        std::vector<Point> road;
        float sway = rng.range(80, 180);
        for (int i = 0; i <= 30; ++i) {
            float t = float(i) / 30;
            // t runs from the viewer (0) to the town (1). At 0 the road starts at the middle, 20
            // px below the picture; at 1 it ends at top_x, 30 px below the crest. The factor (1 -
            // t) makes the bends die out with distance.
            road.push_back({ w * 0.5f + std::sin(t * pi * 1.5f) * sway * (1 - t) + (top_x - w * 0.5f) * t, h + 20 - (h + 20 - top_y - 30) * t });
        }
        for (int i = 0; i + 1 < int(road.size()); ++i) {
            float t = float(i) / 30;
            // Drawn piece by piece so that each can have its own width, from 74 px at the bottom
            // to about 6 at the town. The colour moves towards that of the middle hill on the way.
            c.line(road[i], road[i + 1], 70 * (1 - t) + 4, mix(rgb(0xe6dcc4), mid_col, t * 0.6f));
        }
        // Goes from the town towards the viewer, so nearer trees cover farther ones. Heights grow
        // from 40 px at i = 28 to 248 at i = 2, while the distance from the road grows with them.
        for (int i = 28; i >= 1; i -= 2) {
            float t = float(i) / 30;
            float spread = 120 * (1 - t) + 12;
            float ch = 240 * (1 - t) + 24, cw = 46 * (1 - t) + 6;
            Color col = mix(rgb(0x2a4426), mid_col, t * 0.5f);
            cypress(c, road[i].x - spread, road[i].y, ch, cw, col);
            cypress(c, road[i].x + spread, road[i].y, ch, cw, col);
        }
    }
    // The wall fills the lowest 30% of the picture and is painted after hills and road, so it
    // hides their lower parts.
    if (has(Feature::Walls)) {
        float wall_top = h * 0.7f;
        Color stone = night ? rgb(0x5a5560) : rgb(0xb89f7a);
        c.rect(-4, wall_top, w + 8, h - wall_top + 4, stone);
        for (float x = 0; x < w; x += 64)
            c.rect(x, wall_top - 30, 36, 32, stone);
        for (float y = wall_top + 20; y < h; y += 26)
            for (float x = (int(y) / 26 % 2) * 30.0f; x < w; x += 60)
                c.rect(x, y, 56, 2, with_alpha(rgb(0x000000), 0.12f));
        c.rect(w * 0.4f, wall_top + 40, 90, h - wall_top, rgb(0x3b2e25)); // gate
        // A circle of radius 45 on the top edge of a gate 90 wide rounds it into an arch.
        c.circle(w * 0.4f + 45, wall_top + 40, 45, rgb(0x3b2e25));
    }
    // Without olives in the style, a draw decides whether this tree appears; with them, || skips
    // that draw.
    if (has(Feature::Olives) || rng.next() < 0.5f)
        olive_tree(c, rng, rng.range(w * 0.05f, w * 0.25f), h - 20, 2.2f);
}

// ---------------------------------------------------------------------------------------------
// Close-up scenes for card galleries

void table_scene(Canvas& c, Rng& rng)
{
    // A whole landscape serves as the view behind the table, and the cloth then covers it from 62%
    // of the height down.
    landscape(c, rng, { Daylight::Golden, { Feature::Village, Feature::Vineyard } });
    float w = float(c.width()), h = float(c.height());
    float top = h * 0.62f;
    Color red = rgb(0xb8322a), white = rgb(0xf6f1e7);
    // chequered cloth in perspective
    const int cols = 12, rows = 6;
    for (int r = 0; r < rows; ++r) {
        // The exponent makes the rows deeper towards the viewer: the first of six takes about 10%
        // of the table's depth and the last about 21%.
        float y0 = top + (h - top) * std::pow(float(r) / rows, 1.3f), y1 = top + (h - top) * std::pow(float(r + 1) / rows, 1.3f);
        auto xat = [&](float y, int k) {
            float t = (y - top) / (h - top);
            // The cloth is 0.8 of the picture's width at its far edge and 1.3 at the near one, so
            // its columns spread apart and the outer ones leave the picture. Both edges of a
            // square use this function, which keeps neighbours touching.
            float span = w * (0.8f + 0.5f * t);
            return w / 2 - span / 2 + span * float(k) / cols;
        };
        for (int k = 0; k < cols; ++k)
            c.polygon({ { xat(y0, k), y0 }, { xat(y0, k + 1), y0 }, { xat(y1, k + 1), y1 }, { xat(y1, k), y1 } }, (r + k) % 2 ? red : white);
    }
    // plate of pici with sauce
    float px = w * rng.range(0.35f, 0.5f), py = h * 0.82f;
    // The plate is stacked from below: shadow, rim, hollow, strands, sauce, basil. px lies between
    // 378 and 540, which leaves room for the bottle (left edge px - 370) and the glass (right edge
    // px + 354) in a width of 1080.
    c.ellipse(px + 8, py + 10, 190, 62, 0, with_alpha(rgb(0x000000), 0.2f));
    c.ellipse(px, py, 190, 62, 0, rgb(0xfbfbf8));
    c.ellipse(px, py, 130, 40, 0, rgb(0xe9e6df));
    for (int i = 0; i < 30; ++i) {
        float a = rng.range(0, 2 * pi), rr = rng.range(0, 90);
        // The height is multiplied by 0.3 to match the flattened plate, so the strands gather in
        // an ellipse and not in a circle.
        c.ellipse(px + std::cos(a) * rr, py + std::sin(a) * rr * 0.3f, 34, 6, rng.range(0, pi), rgb(0xe2b24e));
    }
    for (int i = 0; i < 9; ++i)
        c.circle(px + rng.range(-60, 60), py + rng.range(-14, 14), rng.range(6, 12), rgb(0xa8321f));
    c.circle(px + 20, py - 10, 8, rgb(0x4f8a2a)); // basil
    // glass of red wine
    float gx = px + 300, gy = py - 20;
    c.rect(gx - 4, gy - 20, 8, 110, with_alpha(rgb(0xffffff), 0.7f));
    c.ellipse(gx, gy + 92, 40, 11, 0, with_alpha(rgb(0xffffff), 0.7f));
    std::vector<Point> bowl;
    for (int i = 0; i <= 20; ++i) {
        float t = pi * float(i) / 20;
        // Follows the lower half of an ellipse from the left rim through the bottom, 63 px below
        // it, to the right rim. The polygon closes along the top, where the ellipse of wine is
        // laid afterwards.
        bowl.push_back({ gx - 52 * std::cos(t), gy - 40 + 70 * std::sin(t) * 0.9f });
    }
    c.polygon(bowl, rgb(0x6d1424));
    c.rect(gx - 54, gy - 130, 108, 90, with_alpha(rgb(0xffffff), 0.25f));
    c.ellipse(gx, gy - 40, 52, 10, 0, rgb(0x8a1f30));
    // a bottle
    float bx = px - 330;
    c.rounded_rect(bx - 40, gy - 180, 80, 270, 22, rgb(0x1f3a22));
    c.rect(bx - 14, gy - 260, 28, 90, rgb(0x1f3a22));
    c.rect(bx - 32, gy - 100, 64, 80, rgb(0xefe3c6));
    c.rect(bx - 24, gy - 80, 48, 8, rgb(0x8a2b1e));
    c.rect(bx + 18, gy - 170, 8, 240, with_alpha(rgb(0xffffff), 0.2f));
}

void shop_scene(Canvas& c, Rng& rng)
{
    float w = float(c.width()), h = float(c.height());
    Color wall = wall_colours[rng.pick(5)];
    c.fill(wall);
    c.rect(0, 0, w, 40, with_alpha(rgb(0x000000), 0.08f));
    // Each stain is almost invisible at an alpha of 0.03; the uneven plaster comes from where they
    // overlap.
    for (int i = 0; i < 40; ++i) // weathered plaster
        c.ellipse(rng.range(0, w), rng.range(0, h * 0.8f), rng.range(20, 80), rng.range(10, 30), 0, with_alpha(rgb(0x000000), 0.03f));
    float ground = h * 0.86f;
    c.rect(0, ground, w, h - ground, rgb(0x8e8a84));
    for (float x = 0; x < w; x += 70)
        c.line({ x, ground }, { x - 40, h }, 2, with_alpha(rgb(0x000000), 0.2f));
    c.rect(0, ground - 40, w, 40, rgb(0xa8a29a)); // stone plinth
    // window, door and awning
    float win_x = w * 0.12f, win_w = w * 0.5f, win_y = h * 0.38f;
    c.rect(win_x - 12, win_y - 12, win_w + 24, ground - 40 - win_y + 12, rgb(0x5a3a26));
    c.rect(win_x, win_y, win_w, ground - 52 - win_y, rgb(0x36495a));
    for (int k = 0; k < 3; ++k)
        c.polygon({ { win_x + 60 + float(k) * 140, win_y }, { win_x + 110 + float(k) * 140, win_y }, { win_x + 10 + float(k) * 140, ground - 52 },
                      { win_x - 40 + float(k) * 140, ground - 52 } },
            with_alpha(rgb(0xffffff), 0.08f));
    for (int k = 0; k < 6; ++k) { // goods on shelves
        c.rect(win_x + 20, win_y + 60 + float(k) * 36, win_w - 40, 4, rgb(0x2a2018));
        for (int j = 0; j < 8; ++j)
            c.rounded_rect(win_x + 30 + float(j) * (win_w - 60) / 8, win_y + 30 + float(k) * 36, 26, 30, 5, mix(rgb(0xc8a050), rgb(0x9a3a2a), rng.next()));
    }
    float door_x = win_x + win_w + 80;
    c.rect(door_x, win_y - 30, 190, ground - 40 - win_y + 30, rgb(0x5a3a26));
    c.rect(door_x + 16, win_y - 14, 158, ground - 56 - win_y + 14, rgb(0x2c3a44));
    c.circle(door_x + 150, win_y + 180, 6, rgb(0xd8b040));
    Color stripes[] = { rgb(0x2f6f4f), rgb(0xf2eee4) };
    if (rng.next() < 0.5f)
        stripes[0] = rgb(0x8a2b2b);
    float aw_top = win_y - 110, aw_bottom = win_y - 20;
    const int n = 14;
    for (int k = 0; k < n; ++k) {
        // The awning leans outwards: its top overhangs the window by 30 px on each side and its
        // lower edge by 70. Both edges are cut into the same number of stripes, so each stripe is
        // a slanted piece that meets its neighbour.
        float x0 = win_x - 30 + (win_w + 60) * float(k) / n, x1 = win_x - 30 + (win_w + 60) * float(k + 1) / n;
        float bx0 = win_x - 70 + (win_w + 140) * float(k) / n, bx1 = win_x - 70 + (win_w + 140) * float(k + 1) / n;
        c.polygon({ { x0, aw_top }, { x1, aw_top }, { bx1, aw_bottom }, { bx0, aw_bottom } }, stripes[k % 2]);
        // The radius is half a stripe, so the circle's upper half blends into its own stripe and
        // the lower half makes a scallop.
        c.circle((bx0 + bx1) / 2, aw_bottom, (bx1 - bx0) / 2, stripes[k % 2]);
    }
    c.rect(win_x, h * 0.08f, win_w, 70, rgb(0x2b2b2b)); // sign board with "letters"
    for (int k = 0; k < 9; ++k)
        c.rect(win_x + 30 + float(k) * (win_w - 60) / 9, h * 0.08f + 20, (win_w - 60) / 9 * 0.7f, 30, rgb(0xe8d8a8));
    for (int k = 0; k < 2; ++k) { // pots with plants
        // One pot on each side of the door, at door_x - 50 and door_x + 200. The first alone gets
        // flowers.
        float x = door_x - 50 + float(k) * 250;
        c.polygon({ { x - 34, ground - 70 }, { x + 34, ground - 70 }, { x + 24, ground }, { x - 24, ground } }, rgb(0xb0583a));
        for (int j = 0; j < 7; ++j)
            c.circle(x + rng.range(-36, 36), ground - 80 - rng.range(0, 60), rng.range(16, 26), mix(rgb(0x3f7a2f), rgb(0x6a9a3a), rng.next()));
        if (k == 0)
            for (int j = 0; j < 5; ++j)
                c.circle(x + rng.range(-30, 30), ground - 90 - rng.range(0, 50), 7, rgb(0xd8405a));
    }
}

void pitch_scene(Canvas& c, Rng& rng)
{
    float w = float(c.width()), h = float(c.height());
    float horizon = h * 0.45f;
    draw_sky(c, rng, Daylight::Day, horizon);
    Hill far = random_hill(rng, horizon + 10, 26, w);
    draw_hill(c, far, rgb(0x7f9aaa), with_alpha(rgb(0xffffff), 0.3f));
    Hill mid = random_hill(rng, horizon + 50, 30, w);
    draw_hill(c, mid, rgb(0x7c9866), with_alpha(rgb(0xffffff), 0.3f));
    village(c, rng, mid, w * rng.range(0.25f, 0.75f), 0.6f);
    // The pitch begins below the middle hill's base line, and the grass goes over whatever of the
    // hill and village lies lower.
    float top = horizon + 110;
    c.rect(0, top - 6, w, h - top + 6, rgb(0x4f8a3a));
    auto xat = [&](float y, float u) { // u from -1 (left line) to 1 (right line)
        float t = (y - top) / (h - top);
        // Half the pitch is 0.32 of the width at the far end and 1.22 at the near one, so the side
        // lines run out of the picture.
        return w / 2 + u * w * (0.32f + 0.9f * t);
    };
    for (int k = 0; k < 8; ++k) { // mowing stripes
        // The exponent makes nearer stripes deeper. They reach to u = 1.6, beyond the side lines,
        // because at the far end that is 0.512 of the width on each side, just enough to fill it.
        float y0 = top + (h - top) * std::pow(float(k) / 8, 1.4f), y1 = top + (h - top) * std::pow(float(k + 1) / 8, 1.4f);
        c.polygon({ { xat(y0, -1.6f), y0 }, { xat(y0, 1.6f), y0 }, { xat(y1, 1.6f), y1 }, { xat(y1, -1.6f), y1 } }, k % 2 ? rgb(0x5a9a42) : rgb(0x4f8c3a));
    }
    Color chalk = with_alpha(rgb(0xffffff), 0.9f);
    c.line({ xat(top, -1), top }, { xat(h, -1), h }, 5, chalk);
    c.line({ xat(top, 1), top }, { xat(h, 1), h }, 5, chalk);
    c.line({ xat(top, -1), top }, { xat(top, 1), top }, 4, chalk);
    float my = top + (h - top) * 0.55f;
    c.line({ xat(my, -1), my }, { xat(my, 1), my }, 5, chalk);
    auto ring = ellipse_points(w / 2, my, 150, 38, 0, 80);
    // The first point is repeated so that the stroke returns to where it began.
    ring.push_back(ring.front());
    c.polyline(ring, 5, chalk);
    // far goal
    float gw = 110;
    c.rect(w / 2 - gw, top - 46, 6, 46, rgb(0xffffff));
    c.rect(w / 2 + gw - 6, top - 46, 6, 46, rgb(0xffffff));
    c.rect(w / 2 - gw, top - 48, gw * 2, 6, rgb(0xffffff));
    for (float x = w / 2 - gw; x < w / 2 + gw; x += 12)
        c.line({ x, top - 44 }, { x, top }, 1, with_alpha(rgb(0xffffff), 0.4f));
    // the ball
    float bx = w * rng.range(0.3f, 0.7f), by = h * 0.88f;
    c.ellipse(bx + 10, by + 40, 50, 12, 0, with_alpha(rgb(0x000000), 0.25f));
    c.circle(bx, by, 46, rgb(0xfafafa));
    // 0.81 is close to the cosine of 36 degrees, which puts the inner points of the star on the
    // sides of a regular pentagon. The star thus looks like the ball's black patch.
    c.star(bx, by, 16, 16 * 0.81f, 5, 0, rgb(0x222222));
    for (int k = 0; k < 5; ++k) {
        float a = -pi / 2 + float(k) * 2 * pi / 5;
        c.line({ bx + std::cos(a) * 15, by + std::sin(a) * 15 }, { bx + std::cos(a) * 34, by + std::sin(a) * 34 }, 3, rgb(0x222222));
        c.star(bx + std::cos(a) * 42, by + std::sin(a) * 42, 9, 9 * 0.81f, 5, a, rgb(0x222222));
    }
}

// Words in the folder's name choose the products, and several may match. x is a cursor: each
// product but the last moves it right by the room it took, so their order in the code is their
// order on the table.
void still_life(Canvas& c, Rng& rng, std::string_view folder)
{
    float w = float(c.width()), h = float(c.height());
    c.vertical_gradient(0, h, rgb(0xe9dcc2), rgb(0xc9b08a));
    c.glow(w * 0.3f, h * 0.25f, 600, with_alpha(rgb(0xfff4dc), 0.6f));
    float table = h * 0.7f;
    c.rect(0, table, w, h - table, rgb(0x8a5a34));
    for (float y = table + 18; y < h; y += 22)
        c.line({ 0, y }, { w, y + rng.range(-6, 6) }, 2, with_alpha(rgb(0x5a3a20), 0.5f));
    bool oil = folder.find("olio") != std::string_view::npos || folder.find("frantoio") != std::string_view::npos;
    bool honey = folder.find("miele") != std::string_view::npos;
    bool cheese = folder.find("pecorino") != std::string_view::npos;
    bool wine = folder.find("vino") != std::string_view::npos || folder.find("fattoria") != std::string_view::npos;
    // A name that matches no word gets oil and cheese, so the table is never left empty.
    if (!oil && !honey && !cheese && !wine)
        oil = cheese = true;
    float x = w * 0.22f;
    if (oil) {
        c.ellipse(x + 20, table + 10, 80, 14, 0, with_alpha(rgb(0x000000), 0.2f));
        c.rounded_rect(x - 60, table - 330, 120, 340, 30, with_alpha(rgb(0x9aa830), 0.9f));
        c.rect(x - 20, table - 420, 40, 100, with_alpha(rgb(0x9aa830), 0.9f));
        c.rect(x - 24, table - 440, 48, 26, rgb(0x2a2a2a));
        c.rect(x - 50, table - 220, 100, 110, rgb(0xf3ead2));
        c.circle(x, table - 165, 30, rgb(0x5a7a2a));
        c.rect(x + 32, table - 320, 10, 300, with_alpha(rgb(0xffffff), 0.35f));
        // a sprig of olives on the table
        std::vector<Point> stem { { x + 120, table + 70 }, { x + 220, table + 40 }, { x + 330, table + 60 } };
        c.polyline(stem, 5, rgb(0x5b4632));
        for (int k = 0; k < 7; ++k) {
            float t = float(k) / 6;
            // The leaves follow an arc near the stem, and k % 2 puts them above and below it in
            // turn.
            Point p { x + 120 + 210 * t, table + 70 - 30 * std::sin(t * pi) };
            c.ellipse(p.x, p.y + (k % 2 ? 18 : -18), 30, 9, (k % 2 ? 0.5f : -0.5f), rgb(0x7a8a4a));
        }
        for (int k = 0; k < 4; ++k)
            c.ellipse(x + 160 + float(k) * 45, table + 78, 14, 18, 0, k % 2 ? rgb(0x3a2a3a) : rgb(0x5a6a2a));
        x += 430;
    }
    if (wine) {
        c.ellipse(x + 20, table + 10, 70, 12, 0, with_alpha(rgb(0x000000), 0.2f));
        c.rounded_rect(x - 50, table - 320, 100, 330, 26, rgb(0x2a1a20));
        c.rect(x - 16, table - 420, 32, 110, rgb(0x2a1a20));
        c.rect(x - 44, table - 200, 88, 110, rgb(0xefe3c6));
        c.rect(x - 36, table - 170, 72, 10, rgb(0x8a2b1e));
        for (int k = 0; k < 6; ++k) // grapes
            for (int j = 0; j <= k; ++j)
                c.circle(x + 150 + float(j) * 26 - float(k) * 13, table - 40 + float(k) * 20 - 100, 14, mix(rgb(0x4a2050), rgb(0x6a3070), rng.next()));
        x += 380;
    }
    if (cheese) {
        float cx = x + 80, cy = table + 20;
        c.ellipse(cx + 10, cy + 16, 190, 40, 0, with_alpha(rgb(0x000000), 0.2f));
        // The side of the cheese is a rectangle between two ellipses of the same half width, 180.
        // The lower ellipse has the side's colour, so it only rounds the bottom, and the upper one
        // is the lighter top.
        c.rect(cx - 180, cy - 110, 360, 110, rgb(0xc49a4a));
        c.ellipse(cx, cy, 180, 40, 0, rgb(0xc49a4a));
        c.ellipse(cx, cy - 110, 180, 40, 0, rgb(0xeadba6));
        c.polygon({ { cx, cy - 110 }, { cx + 180, cy - 110 }, { cx + 150, cy - 88 } }, rgb(0xf4e8c0)); // cut wedge
        x += 420;
    }
    if (honey) {
        // After several products the cursor can leave the picture: oil and cheese put it at about
        // 1088, and the jar would stand at 1148. The bound holds its centre at 920, where its half
        // width of 100 still fits.
        float jx = std::min(x + 60, w - 160);
        c.ellipse(jx + 10, table + 8, 110, 16, 0, with_alpha(rgb(0x000000), 0.2f));
        c.rounded_rect(jx - 100, table - 260, 200, 270, 40, with_alpha(rgb(0xd8861a), 0.95f));
        c.rect(jx - 90, table - 300, 180, 50, rgb(0xb8322a));
        for (float px = jx - 90; px < jx + 90; px += 30)
            c.rect(px, table - 300, 15, 50, rgb(0xf2eee4));
        c.rect(jx - 70, table - 180, 140, 90, rgb(0xf3ead2));
        c.star(jx, table - 135, 30, 14, 6, 0, rgb(0xd8861a));
        c.rect(jx + 60, table - 240, 12, 220, with_alpha(rgb(0xffffff), 0.35f));
    }
}

void town_hall_scene(Canvas& c, Rng& rng)
{
    float w = float(c.width()), h = float(c.height());
    draw_sky(c, rng, rng.next() < 0.5f ? Daylight::Day : Daylight::Golden, h * 0.85f);
    Color stone = rgb(0xcbb08a);
    float left = w * 0.12f, right = w * 0.88f, top = h * 0.3f, ground = h * 0.84f;
    // neighbours on both sides of the square
    house(c, rng, -40, ground, left + 60, h * 0.5f);
    house(c, rng, right - 20, ground, w - right + 60, h * 0.45f);
    // clock tower
    float tw = 120, tx = w / 2 - tw / 2;
    // The tower reaches down to 34% of the height while the palazzo begins at 30%, so the palazzo
    // hides its foot and no gap shows.
    c.rect(tx, h * 0.04f, tw, top, stone);
    for (int k = 0; k < 4; ++k)
        c.rect(tx - 6 + float(k) * (tw + 12) / 3.5f, h * 0.04f - 24, (tw + 12) / 7, 26, stone);
    c.circle(w / 2, h * 0.04f + 70, 36, rgb(0xf6f1e4));
    c.line({ w / 2, h * 0.04f + 70 }, { w / 2, h * 0.04f + 44 }, 4, rgb(0x2a2a2a));
    c.line({ w / 2, h * 0.04f + 70 }, { w / 2 + 18, h * 0.04f + 78 }, 4, rgb(0x2a2a2a));
    c.rect(tx + 40, h * 0.04f + 120, 40, 70, rgb(0x3b2e25));
    // palazzo
    c.rect(left, top, right - left, ground - top, stone);
    for (float x = left - 6; x < right; x += 46)
        c.rect(x, top - 26, 28, 28, stone);
    c.rect(left, top + 6, right - left, 8, with_alpha(rgb(0x000000), 0.1f));
    for (int k = 0; k < 6; ++k) { // arched windows on the first floor
        float x = left + 40 + float(k) * (right - left - 80) / 6;
        float ww = (right - left - 80) / 6 * 0.45f;
        c.rect(x, top + 70, ww, 80, rgb(0x3a3430));
        // A circle as wide as the opening, centred on its top edge, turns the rectangle into an
        // arch. The loggia below is built the same way.
        c.circle(x + ww / 2, top + 70, ww / 2, rgb(0x3a3430));
    }
    c.rect(left, top + 190, right - left, 10, with_alpha(rgb(0x000000), 0.12f));
    for (int k = 0; k < 5; ++k) { // loggia
        float x = left + 30 + float(k) * (right - left - 60) / 5;
        float aw = (right - left - 60) / 5 * 0.8f;
        c.rect(x, top + 260, aw, ground - top - 260, rgb(0x4a3e34));
        c.circle(x + aw / 2, top + 260, aw / 2, rgb(0x4a3e34));
    }
    // flags
    c.line({ left + 30, top - 30 }, { left + 30, top - 140 }, 4, rgb(0x555555));
    c.rect(left + 32, top - 140, 30, 40, rgb(0x009246));
    c.rect(left + 62, top - 140, 30, 40, rgb(0xffffff));
    c.rect(left + 92, top - 140, 30, 40, rgb(0xce2b37));
    // piazza
    c.rect(0, ground, w, h - ground, rgb(0xb7a58a));
    for (int k = -12; k <= 12; ++k)
        c.line({ w / 2 + float(k) * 40, ground }, { w / 2 + float(k) * 160, h }, 2, with_alpha(rgb(0x000000), 0.15f));
    // The gaps widen towards the viewer: the joints lie 12, 25.6 and 43.3 px below the ground
    // line, and so on. The + 10 makes sure y moves on.
    for (float y = ground + 12; y < h; y += (y - ground) * 0.3f + 10)
        c.line({ 0, y }, { w, y }, 2, with_alpha(rgb(0x000000), 0.12f));
}

void fair_scene(Canvas& c, Rng& rng)
{
    float w = float(c.width()), h = float(c.height());
    landscape(c, rng, { Daylight::Night, { Feature::Village } });
    float ground = h * 0.8f;
    c.rect(0, ground, w, h - ground, rgb(0x3a3440));
    int n = 4;
    for (int k = 0; k < n; ++k) { // wooden huts with lit counters
        // At 1080 wide each hut has 250 px and fills 200 of them, leaving 50 between neighbours.
        float x = 40 + float(k) * (w - 80) / float(n), hw = (w - 80) / float(n) * 0.8f;
        c.rect(x, ground - 170, hw, 170, rgb(0x6a4a30));
        c.polygon({ { x - 16, ground - 170 }, { x + hw / 2, ground - 240 }, { x + hw + 16, ground - 170 } }, rgb(0x4a3020));
        // The fourth point turns the triangle into a bent band: the snow is 10 px thick at the
        // ridge and thins out to the eaves.
        c.polygon({ { x - 10, ground - 174 }, { x + hw / 2, ground - 236 }, { x + hw + 10, ground - 174 }, { x + hw / 2, ground - 226 } },
            rgb(0xf2f2f2)); // snow on the roof
        c.rect(x + 14, ground - 130, hw - 28, 70, rgb(0xffcf7a));
        c.glow(x + hw / 2, ground - 95, 140, with_alpha(rgb(0xffc060), 0.5f));
        for (int j = 0; j < 5; ++j)
            c.circle(x + 30 + float(j) * (hw - 60) / 4, ground - 70, 10, mix(rgb(0xb8322a), rgb(0x2f6f4f), rng.next()));
    }
    for (int line = 0; line < 3; ++line) { // strings of lights
        float y0 = 40 + float(line) * 70, sag = 70 + float(line) * 20;
        std::vector<Point> wire;
        for (int i = 0; i <= 40; ++i) {
            float t = float(i) / 40;
            // 4t(1 - t) is 0 at both ends and 1 in the middle, so a wire hangs exactly `sag` px
            // lower at its centre.
            wire.push_back({ w * t, y0 + sag * 4 * t * (1 - t) });
        }
        c.polyline(wire, 2, rgb(0x222222));
        // A bulb hangs on every second point, 20 per wire, and its glow is laid first so the bulb
        // stays crisp on top.
        for (int i = 1; i < 40; i += 2) {
            c.glow(wire[i].x, wire[i].y + 6, 24, with_alpha(rgb(0xffd27a), 0.7f));
            c.circle(wire[i].x, wire[i].y + 6, 6, line % 2 ? rgb(0xffe6a0) : rgb(0xff9a6a));
        }
    }
}

// The tests run in order and the first match wins: a name with both "tramonto" and "mura" gets a
// sunset without walls. photo() passes folder and file together, so a word in the folder counts as
// well. A match makes no random draw.
LandscapeStyle style_for_name(std::string_view name, Rng& rng)
{
    if (name.find("tramonto") != std::string_view::npos)
        return { Daylight::Sunset, { Feature::Cypresses, Feature::Village } };
    if (name.find("vigneti") != std::string_view::npos)
        return { Daylight::Golden, { Feature::Vineyard, Feature::Village } };
    if (name.find("mura") != std::string_view::npos)
        return { Daylight::Day, { Feature::Walls, Feature::Village } };
    if (name.find("cipressi") != std::string_view::npos)
        return { Daylight::Mist, { Feature::Cypresses, Feature::Village } };
    if (name.find("borgo") != std::string_view::npos)
        return { Daylight::Day, { Feature::Village, Feature::Olives } };
    if (name.find("panorama") != std::string_view::npos)
        return { Daylight::Day, { Feature::Village, Feature::Vineyard, Feature::Olives } };
    const Daylight lights[] = { Daylight::Day, Daylight::Golden, Daylight::Sunset, Daylight::Mist };
    LandscapeStyle style { lights[rng.pick(4)], { Feature::Village } };
    const Feature extra[] = { Feature::Cypresses, Feature::Vineyard, Feature::Olives, Feature::Walls };
    style.features.push_back(extra[rng.pick(4)]);
    // pick(3) leaves out the last entry, Walls, so walls can come only from the draw above.
    // Picking the same feature twice changes nothing, since landscape() only asks whether a
    // feature is in the list.
    if (rng.next() < 0.4f)
        style.features.push_back(extra[rng.pick(3)]);
    return style;
}

// The first picture of a gallery shows a scene for its category and the later ones are landscapes.
// The seed is "folder/file", so a picture depends on its names, category and index, and not on
// what was drawn before it.
engine::Bitmap photo(std::string_view category, std::string_view folder, std::string_view file, int index)
{
    std::string seed = std::string(folder) + "/" + std::string(file);
    Rng rng(seed);
    Canvas c(1080, 720, rgb(0xffffff));
    // An empty category goes straight to the landscape; main() uses this for the home gallery.
    // Categories without a scene of their own, such as "servizi", get the town hall.
    if (index == 0 && !category.empty()) {
        if (category == "mangiare")
            table_scene(c, rng);
        else if (category == "shop")
            shop_scene(c, rng);
        else if (category == "sport")
            pitch_scene(c, rng);
        else if (category == "prodotti")
            still_life(c, rng, folder);
        else if (category == "eventi")
            folder.find("natale") != std::string_view::npos || folder.find("san-lorenzo") != std::string_view::npos ? fair_scene(c, rng)
                                                                                                                        : landscape(c, rng, style_for_name(seed, rng));
        else
            town_hall_scene(c, rng);
        return c.finish();
    }
    landscape(c, rng, style_for_name(seed, rng));
    return c.finish();
}

// ---------------------------------------------------------------------------------------------
// Maps

engine::Bitmap street_map(std::string_view seed)
{
    Rng rng(seed);
    const float size = 1200;
    Canvas c(1200, 1200, rgb(0xefe8d8));
    // drawn bottom up: blocks, streets, park, river, main road, walls, pin
    float angle = rng.range(-0.3f, 0.3f);
    float ca = std::cos(angle), sa = std::sin(angle);
    // Turns a point around the centre, (600, 600). The street grid goes through it, while the
    // park, the river and the main road are placed without it.
    auto rot = [&](float x, float y) { return Point { 600 + (x - 600) * ca - (y - 600) * sa, 600 + (x - 600) * sa + (y - 600) * ca }; };
    // blocks of houses
    float step = rng.range(110, 150);
    // The grid reaches 1200 px from the centre along both axes, while the canvas corners are only
    // 849 away, so no turn uncovers an empty corner.
    for (float gx = -600; gx < 1800; gx += step)
        for (float gy = -600; gy < 1800; gy += step) {
            float m = 16;
            Point a = rot(gx + m, gy + m), b = rot(gx + step - m, gy + m), d = rot(gx + step - m, gy + step - m), e = rot(gx + m, gy + step - m);
            c.polygon({ a, b, d, e }, rgb(0xe0d5c0));
            for (int k = 0; k < 3; ++k) {
                // The range leaves room for the house: its right side comes to at most gx + step -
                // m - 4, inside the block. Even the smallest step, 110, leaves a range of 38.
                float bx = gx + m + 6 + rng.range(0, step - 2 * m - 40), by = gy + m + 6 + rng.range(0, step - 2 * m - 40);
                c.polygon({ rot(bx, by), rot(bx + 30, by), rot(bx + 30, by + 26), rot(bx, by + 26) }, rgb(0xd2c4aa));
            }
        }
    // streets
    for (float g = -600; g < 1800; g += step) {
        Point a = rot(g, -600), b = rot(g, 1800), d = rot(-600, g), e = rot(1800, g);
        c.line(a, b, 20, rgb(0xcfc6b4));
        c.line(d, e, 20, rgb(0xcfc6b4));
    }
    for (float g = -600; g < 1800; g += step) {
        Point a = rot(g, -600), b = rot(g, 1800), d = rot(-600, g), e = rot(1800, g);
        c.line(a, b, 15, rgb(0xffffff));
        c.line(d, e, 15, rgb(0xffffff));
    }
    // park
    float px = rng.range(150, 750), py = rng.range(150, 750);
    c.rounded_rect(px, py, rng.range(220, 320), rng.range(180, 280), 40, rgb(0xb9dba0));
    for (int k = 0; k < 18; ++k)
        c.circle(px + rng.range(20, 200), py + rng.range(20, 160), rng.range(8, 14), rgb(0x8fc07a));
    // river
    float ry = rng.range(300, 900), amp = rng.range(40, 120), ph = rng.range(0, 2 * pi);
    std::vector<Point> river;
    for (float x = -20; x <= size + 20; x += 20)
        river.push_back({ x, ry + amp * std::sin(x / size * 2.2f * pi + ph) });
    c.polyline(river, 64, rgb(0x7fb0d6));
    c.polyline(river, 50, rgb(0x9cc8ea));
    // a main road and its bridge
    float mx = rng.range(300, 900);
    // Drawn after the river, so where the two meet the road passes over it like a bridge.
    c.line({ mx - 200, -20 }, { mx + 200, size + 20 }, 34, rgb(0xd9b25a));
    c.line({ mx - 200, -20 }, { mx + 200, size + 20 }, 26, rgb(0xf6d98a));
    // old town walls
    auto walls = ellipse_points(600, 600, rng.range(230, 300), rng.range(200, 280), rng.range(0, pi), 40);
    walls.push_back(walls.front());
    c.polyline(walls, 10, rgb(0xa0764a));
    // piazza and pin
    float pin_x = rng.range(480, 720), pin_y = rng.range(520, 720);
    c.rounded_rect(pin_x - 70, pin_y - 50, 140, 100, 10, rgb(0xf4efe2));
    c.ellipse(pin_x + 6, pin_y + 6, 26, 9, 0, with_alpha(rgb(0x000000), 0.3f));
    // The triangle's lower point is the place being marked, (pin_x, pin_y), which is also the
    // centre of the piazza. The round head sits 92 px higher and overlaps the triangle's upper
    // edge.
    c.polygon({ { pin_x - 34, pin_y - 84 }, { pin_x + 34, pin_y - 84 }, { pin_x, pin_y } }, rgb(0xd0312d));
    c.circle(pin_x, pin_y - 92, 40, rgb(0xd0312d));
    c.circle(pin_x, pin_y - 92, 16, rgb(0xffffff));
    // compass
    c.circle(1110, 90, 44, with_alpha(rgb(0xffffff), 0.85f));
    c.polygon({ { 1110, 54 }, { 1124, 94 }, { 1096, 94 } }, rgb(0xd0312d));
    c.polygon({ { 1110, 126 }, { 1124, 86 }, { 1096, 86 } }, rgb(0x555555));
    return c.finish();
}

// ---------------------------------------------------------------------------------------------
// Icons

struct CategoryLook {
    const char* name;
    std::uint32_t colour;
};
// The names must match the category keys that main() reads from the content. One that is missing
// here falls back to grey.
constexpr CategoryLook looks[] = {
    { "notizie", 0x2d6fb0 }, { "mangiare", 0xc8512e }, { "shop", 0x8e4fa8 }, { "sport", 0x2f9a52 },
    { "servizi", 0x4b5d73 }, { "prodotti", 0x7a8f2e }, { "eventi", 0xd08a1e }, { "news", 0x1f8a95 },
};

Color category_colour(std::string_view category)
{
    for (auto& l : looks)
        if (category == l.name)
            return rgb(l.colour);
    return rgb(0x666666);
}

struct Frame { // maps the 256-unit pictogram box onto the icon
    float ox, oy, s;
    Point operator()(float x, float y) const { return { ox + x * s, oy + y * s }; }
};

// Details such as eyes and windows are painted in bg and not cut out, so bg must be the colour of
// the tile beneath. A category without a branch gets the newspaper.
void pictogram(Canvas& c, std::string_view category, const Frame& f, Color bg)
{
    Color white = rgb(0xffffff);
    auto rect = [&](float x, float y, float w, float h, Color col) { c.rect(f.ox + x * f.s, f.oy + y * f.s, w * f.s, h * f.s, col); };
    auto rrect = [&](float x, float y, float w, float h, float r, Color col) {
        c.rounded_rect(f.ox + x * f.s, f.oy + y * f.s, w * f.s, h * f.s, r * f.s, col);
    };
    auto poly = [&](std::vector<Point> pts, Color col) {
        for (auto& p : pts)
            p = f(p.x, p.y);
        c.polygon(pts, col);
    };
    if (category == "mangiare") {
        for (int k = 0; k < 4; ++k)
            rrect(70 + float(k) * 12, 50, 7, 62, 3, white);
        rrect(70, 100, 43, 26, 10, white);
        rrect(84, 118, 16, 92, 7, white);
        poly({ { 158, 48 }, { 176, 66 }, { 180, 134 }, { 158, 138 } }, white);
        rrect(157, 128, 18, 82, 8, white);
    } else if (category == "shop") {
        Point cc = f(128, 104);
        // From pi to 2 pi is the upper half of the circle, since y grows downwards; it becomes the
        // handle of the bag.
        c.arc_band(cc.x, cc.y, 40 * f.s, 29 * f.s, pi, 2 * pi, white);
        poly({ { 62, 100 }, { 194, 100 }, { 204, 208 }, { 52, 208 } }, white);
        Point d1 = f(98, 124), d2 = f(158, 124);
        c.circle(d1.x, d1.y, 7 * f.s, bg);
        c.circle(d2.x, d2.y, 7 * f.s, bg);
    } else if (category == "sport") {
        Point o = f(128, 128);
        c.circle(o.x, o.y, 78 * f.s, white);
        c.star(o.x, o.y, 24 * f.s, 24 * 0.81f * f.s, 5, 0, bg);
        for (int k = 0; k < 5; ++k) {
            float a = -pi / 2 + float(k) * 2 * pi / 5;
            c.line({ o.x + std::cos(a) * 22 * f.s, o.y + std::sin(a) * 22 * f.s }, { o.x + std::cos(a) * 56 * f.s, o.y + std::sin(a) * 56 * f.s }, 6 * f.s, bg);
            c.star(o.x + std::cos(a) * 70 * f.s, o.y + std::sin(a) * 70 * f.s, 15 * f.s, 15 * 0.81f * f.s, 5, a, bg);
        }
        // The outer patches reach 70 + 15 = 85 units from the centre, past the ball's 78. A ring
        // in the tile's colour from 78 to 90 removes the excess, so it has to come last.
        c.arc_band(o.x, o.y, 90 * f.s, 78 * f.s, 0, 2 * pi, bg); // trims the outer pentagons
    } else if (category == "servizi") {
        poly({ { 56, 102 }, { 128, 54 }, { 200, 102 } }, white);
        rect(64, 104, 128, 14, white);
        for (int k = 0; k < 4; ++k)
            rect(74 + float(k) * 30, 124, 18, 64, white);
        rect(58, 192, 140, 16, white);
        Point o = f(128, 86);
        c.circle(o.x, o.y, 9 * f.s, bg);
    } else if (category == "prodotti") {
        std::vector<Point> stem;
        for (int i = 0; i <= 12; ++i) {
            float t = float(i) / 12;
            stem.push_back(f(64 + 130 * t, 200 - 140 * t + 30 * std::sin(t * pi)));
        }
        c.polyline(stem, 7 * f.s, white);
        for (int k = 1; k < 6; ++k) {
            // k runs from 1 to 5, so the indexes are 2 to 10 of the 13 stem points, which leaves
            // both ends of the twig without leaves.
            Point p = stem[std::size_t(k * 2)];
            float side = k % 2 ? 1.0f : -1.0f;
            c.ellipse(p.x + side * 20 * f.s, p.y - 14 * f.s, 30 * f.s, 10 * f.s, side * 0.6f - 0.6f, white);
        }
        Point o1 = f(104, 176), o2 = f(130, 190);
        c.ellipse(o1.x, o1.y, 15 * f.s, 19 * f.s, 0.3f, rgb(0xe8f0c8));
        c.ellipse(o2.x, o2.y, 15 * f.s, 19 * f.s, 0.3f, rgb(0xe8f0c8));
    } else if (category == "eventi") {
        rrect(58, 72, 140, 130, 16, white);
        rect(58, 104, 140, 6, bg);
        rrect(86, 52, 14, 38, 7, white);
        rrect(156, 52, 14, 38, 7, white);
        Point o = f(128, 156);
        c.star(o.x, o.y, 36 * f.s, 15 * f.s, 5, 0, bg);
    } else { // notizie, news
        rrect(56, 64, 144, 132, 12, white);
        rect(70, 80, 116, 16, bg);
        rect(70, 108, 50, 42, with_alpha(bg, 0.7f));
        for (int k = 0; k < 4; ++k)
            rect(130, 110 + float(k) * 11, 56, 5, bg);
        for (int k = 0; k < 3; ++k)
            rect(70, 160 + float(k) * 11, 116, 5, bg);
    }
}

// A list gets a second, paler tile behind the first, so it looks like a stack, while a single
// entry gets one larger tile. The canvas is created without a fill colour.
engine::Bitmap icon(std::string_view category, std::string_view seed, bool list)
{
    Rng rng(seed);
    Color base = category_colour(category);
    // Shifts the category colour by up to 12% towards white or black, so neighbouring icons differ
    // a little but still belong together.
    base = mix(base, rng.next() < 0.5f ? rgb(0xffffff) : rgb(0x000000), rng.range(0.0f, 0.12f));
    Canvas c(256, 256);
    if (list) {
        // Two tiles of 208, at (40, 8) and (8, 40), together fill the 256 canvas up to a margin of
        // 8.
        c.rounded_rect(40, 8, 208, 208, 44, with_alpha(mix(base, rgb(0xffffff), 0.35f), 0.9f));
        c.rounded_rect(8, 40, 208, 208, 44, base);
        c.rounded_rect(8, 40, 208, 104, 44, with_alpha(rgb(0xffffff), 0.08f));
        // The pictogram gets 82% of the tile with 9% left on each side. The last number is the
        // scale from 256 units, here about 0.67.
        pictogram(c, category, { 8 + 208 * 0.09f, 40 + 208 * 0.09f, 208 * 0.82f / 256 }, base);
    } else {
        c.rounded_rect(8, 8, 240, 240, 52, base);
        c.rounded_rect(8, 8, 240, 120, 52, with_alpha(rgb(0xffffff), 0.08f));
        pictogram(c, category, { 8 + 240 * 0.08f, 8 + 240 * 0.08f, 240 * 0.84f / 256 }, base);
    }
    return c.finish();
}

// ---------------------------------------------------------------------------------------------
// Coats of arms

std::vector<Point> shield_outline(float left, float top, float right, float bottom)
{
    float mid = (left + right) / 2, shoulder = top + (bottom - top) * 0.5f;
    std::vector<Point> pts { { left, top }, { right, top } };
    auto curve = [&](Point a, Point ctrl, Point b) {
        // Starts at 1 because the curve's first point is already in the list.
        for (int i = 1; i <= 24; ++i) {
            float t = float(i) / 24;
            pts.push_back({ (1 - t) * (1 - t) * a.x + 2 * (1 - t) * t * ctrl.x + t * t * b.x, (1 - t) * (1 - t) * a.y + 2 * (1 - t) * t * ctrl.y + t * t * b.y });
        }
    };
    pts.push_back({ right, shoulder });
    curve({ right, shoulder }, { right, bottom - 30 }, { mid, bottom });
    curve({ mid, bottom }, { left, bottom - 30 }, { left, shoulder });
    return pts;
}

// The part of a convex outline on one side of a line through it (clamping is exact for convex shapes).
std::vector<Point> clamp_x(std::vector<Point> pts, float lo, float hi)
{
    for (auto& p : pts)
        p.x = std::clamp(p.x, lo, hi);
    return pts;
}
// Points beyond a limit slide onto it and form the straight cut. As y grows downwards, a range of
// 0 to 190 keeps the upper part of the shield and 190 to 400 the lower.
std::vector<Point> clamp_y(std::vector<Point> pts, float lo, float hi)
{
    for (auto& p : pts)
        p.y = std::clamp(p.y, lo, hi);
    return pts;
}

// The door and the window are painted in `field`, so the caller has to pass a colour that suits
// what lies behind the tower.
void tower_charge(Canvas& c, float cx, float cy, float s, Color col, Color field)
{
    c.rect(cx - 40 * s, cy - 60 * s, 80 * s, 130 * s, col);
    for (int k = 0; k < 4; ++k)
        c.rect(cx - 46 * s + float(k) * 28 * s, cy - 82 * s, 16 * s, 24 * s, col);
    c.rect(cx - 14 * s, cy + 30 * s, 28 * s, 40 * s, field);
    c.circle(cx, cy + 30 * s, 14 * s, field);
    c.rect(cx - 6 * s, cy - 30 * s, 12 * s, 22 * s, field);
}

// The draws choose colours, the division of the shield and the charge on it. draw_entry() seeds it
// with the entry's folder, so an entry keeps its arms from run to run.
engine::Bitmap coat_of_arms(std::string_view seed)
{
    Rng rng(seed);
    const Color tinctures[] = { rgb(0xb8322a), rgb(0x2a5caa), rgb(0x2f7a3a), rgb(0x6a2a6a), rgb(0x1e1e1e) };
    const Color metals[] = { rgb(0xe0b640), rgb(0xf2f2ee) };
    Canvas c(400, 400);
    auto outer = shield_outline(52, 42, 348, 378);
    c.polygon(outer, rgb(0x6b4f1e));
    auto field = shield_outline(64, 54, 336, 362);
    // One colour comes from the dark list and the other from the light one, so the two parts of a
    // divided shield always contrast.
    Color a = tinctures[rng.pick(5)], b = metals[rng.pick(2)];
    int division = rng.pick(4);
    c.polygon(field, a);
    // 0 leaves the shield whole, 1 paints the right half, 2 the lower part, and 3 the upper right
    // and lower left quarters. The outer limits of 0 and 400 lie beyond the shield, so they cut
    // nothing.
    if (division == 1)
        c.polygon(clamp_x(field, 200, 400), b);
    else if (division == 2)
        c.polygon(clamp_y(field, 190, 400), b);
    else if (division == 3) {
        c.polygon(clamp_y(clamp_x(field, 200, 400), 0, 190), b);
        c.polygon(clamp_y(clamp_x(field, 0, 200), 190, 400), b);
    }
    // On a whole shield the charge takes the second colour. On a divided one it lies across both,
    // so it is gold or near black instead.
    Color charge = division == 0 ? b : (rng.next() < 0.5f ? metals[0] : rgb(0x1e1e1e));
    // Serves as the colour of the openings in the tower charge. On a divided shield no single
    // background fits, so it is a mixture of the two.
    Color outline = division == 0 ? a : mix(a, b, 0.5f);
    switch (rng.pick(5)) {
    case 0: c.star(200, 190, 84, 36, 5, 0, charge); break;
    case 1: tower_charge(c, 200, 200, 1.1f, charge, outline); break;
    case 2:
        cypress(c, 200, 320, 230, 80, charge);
        break;
    case 3:
        for (auto [x, y] : { std::pair { 150.0f, 150.0f }, { 250.0f, 150.0f }, { 200.0f, 240.0f } })
            c.circle(x, y, 38, charge);
        break;
    default:
        // Two bars crossing at (200, 180) make the cross.
        c.rect(180, 92, 40, 220, charge);
        c.rect(110, 160, 180, 40, charge);
    }
    return c.finish();
}

// Uses no random numbers, so each municipality in the demo gets the same logo.
engine::Bitmap municipality_logo()
{
    Canvas c(400, 400);
    Color gold = rgb(0xd9a93a), dark_gold = rgb(0x9a7420);
    // mural crown
    c.rect(96, 44, 208, 40, gold);
    for (int k = 0; k < 5; ++k)
        c.rect(100 + float(k) * 44, 18, 24, 30, gold);
    for (int k = 0; k < 4; ++k)
        c.line({ 100 + float(k) * 52, 64 }, { 148 + float(k) * 52, 64 }, 2, dark_gold);
    for (int k = 0; k < 5; ++k)
        c.rect(104 + float(k) * 44, 52, 14, 20, rgb(0x3a2a10));
    auto outer = shield_outline(58, 92, 342, 390);
    c.polygon(outer, dark_gold);
    auto field = shield_outline(70, 104, 330, 376);
    // The same outline is clamped twice at y = 262, so sky and ground meet without a gap and both
    // keep the shield's edge.
    c.polygon(clamp_y(field, 0, 262), rgb(0x2a5caa));
    c.polygon(clamp_y(field, 262, 400), rgb(0x2f7a3a));
    // silver tower in the wind
    tower_charge(c, 232, 196, 0.8f, rgb(0xf2f2ee), rgb(0x2a5caa));
    for (int k = 0; k < 3; ++k) {
        std::vector<Point> gust;
        for (int i = 0; i <= 16; ++i) {
            float t = float(i) / 16;
            gust.push_back({ 92 + 80 * t, 150 + float(k) * 34 + 8 * std::sin(t * 2 * pi) });
        }
        c.polyline(gust, 6, rgb(0xf2f2ee));
        Point end = gust.back();
        // The curl is centred 8 px above the end of the gust, and 8 is the middle between its
        // radii of 5 and 11, so its lower end joins the stroke.
        c.arc_band(end.x, end.y - 8, 11, 5, -pi / 2, pi / 2, rgb(0xf2f2ee));
    }
    // three golden hills, the middle one behind
    for (auto [x, y] : { std::pair { 200.0f, 292.0f }, { 158.0f, 322.0f }, { 242.0f, 322.0f } }) {
        // The larger dark disc under the golden one leaves an edge of 5 px, which the two narrow
        // bars continue down the sides.
        c.circle(x, y, 36, dark_gold);
        c.circle(x, y, 31, gold);
        c.rect(x - 31, y, 62, 40, gold);
        c.rect(x - 36, y, 5, 40, dark_gold);
        c.rect(x + 31, y, 5, 40, dark_gold);
    }
    c.polygon(clamp_y(shield_outline(70, 104, 330, 376), 352, 400), rgb(0x2f7a3a)); // the hills stand on the green
    return c.finish();
}

// ---------------------------------------------------------------------------------------------
// Flags

engine::Bitmap flag(std::string_view language)
{
    Canvas c(96, 64, rgb(0xffffff));
    // The white middle band is the canvas itself.
    if (language == "italiano") {
        c.rect(0, 0, 32, 64, rgb(0x009246));
        c.rect(64, 0, 32, 64, rgb(0xce2b37));
    } else if (language == "english") {
        Color blue = rgb(0x012169), red = rgb(0xc8102e), white = rgb(0xffffff);
        // The order builds the pattern: the white diagonals, the red ones, then the white cross
        // and the red cross, which cover the diagonals where they meet in the middle.
        c.fill(blue);
        c.line({ 0, 0 }, { 96, 64 }, 13, white);
        c.line({ 96, 0 }, { 0, 64 }, 13, white);
        // the red diagonals sit off-centre, as on the real pattern
        c.line({ 0, -2 }, { 48, 30 }, 4.5f, red);
        c.line({ 48, 34 }, { 96, 66 }, 4.5f, red);
        c.line({ 96, 2 }, { 50, 32 }, 4.5f, red);
        c.line({ 46, 32 }, { 0, 62 }, 4.5f, red);
        c.rect(38, 0, 20, 64, white);
        c.rect(0, 22, 96, 20, white);
        c.rect(42, 0, 12, 64, red);
        c.rect(0, 26, 96, 12, red);
    } else if (language == "deutsch") {
        // Each band is 22 high and starts 21 below the last, so they overlap by 1 px and fill 64
        // without a seam.
        c.rect(0, 0, 96, 22, rgb(0x000000));
        c.rect(0, 21, 96, 22, rgb(0xdd0000));
        c.rect(0, 42, 96, 22, rgb(0xffce00));
    } else {
        Rng rng(language);
        for (int k = 0; k < 3; ++k)
            c.rect(0, float(k) * 64 / 3, 96, 64 / 3.0f + 1, mix(rgb(0x2a5caa), rgb(0xe0b640), rng.next()));
    }
    // a faint frame so white parts do not melt into a white screen
    c.rect(0, 0, 96, 1, with_alpha(rgb(0x000000), 0.15f));
    c.rect(0, 63, 96, 1, with_alpha(rgb(0x000000), 0.15f));
    c.rect(0, 0, 1, 64, with_alpha(rgb(0x000000), 0.15f));
    c.rect(95, 0, 1, 64, with_alpha(rgb(0x000000), 0.15f));
    return c.finish();
}

// ---------------------------------------------------------------------------------------------
// Output

struct Writer {
    fs::path data;
    std::size_t files { 0 };
    std::size_t bytes { 0 };
    bool failed { false };

    void bytes_to(const std::string& relative, const std::string& content)
    {
        fs::path file = data / relative;
        // The names come from the content and may lie in folders that do not exist yet.
        fs::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary);
        out.write(content.data(), std::streamsize(content.size()));
        if (!out) {
            std::cerr << "cannot write " << file << "\n";
            failed = true;
            return;
        }
        ++files;
        bytes += content.size();
    }

    void picture(const std::string& relative, const engine::Bitmap& bitmap)
    {
        // The ending of the name decides the format, and it is compared with case; a name that
        // ends in neither form is encoded as PNG.
        bool jpg = relative.ends_with(".jpg") || relative.ends_with(".jpeg");
        auto encoded = jpg ? engine::image::encode_jpg(bitmap, 75) : engine::image::encode_png(bitmap);
        if (!encoded) {
            std::cerr << relative << ": " << encoded.error() << "\n";
            failed = true;
            return;
        }
        bytes_to(relative, std::string(encoded->begin(), encoded->end()));
    }
};

// A missing key, a value that is not a string, or a j that is not an object gives an empty string,
// which the callers treat as "not there".
std::string text_at(const Json& j, const char* key)
{
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Reads the first string of an array, where text_at() reads a plain string. Anything else, an
// empty array included, gives an empty string.
std::string first_text(const Json& j, const char* key)
{
    auto it = j.find(key);
    if (it != j.end() && it->is_array() && !it->empty() && it->front().is_string())
        return it->front().get<std::string>();
    return {};
}

// Writes the files that one entry names. A list gets its icon and then passes its cards back to
// this function with the same id and category, so lists may be nested; other entries get logo,
// gallery, map and PDF, as far as they are named.
void draw_entry(Writer& out, const std::string& id, const std::string& category, const Json& entry)
{
    std::string folder = text_at(entry, "local_folder_path");
    bool list = text_at(entry, "tipo") == "lista";
    std::string icona = text_at(entry, "icona");
    if (!icona.empty())
        out.picture(id + "/" + folder + "/" + icona, icon(category, folder, list));
    if (list) {
        if (auto voci = entry.find("voci"); voci != entry.end() && voci->is_array())
            for (auto& card : *voci)
                draw_entry(out, id, category, card);
        // A list ends here, so a logo, gallery, map or pdf named on the list itself is not drawn.
        return;
    }
    if (std::string logo = text_at(entry, "logo"); !logo.empty())
        out.picture(id + "/" + folder + "/" + logo, coat_of_arms(folder));
    if (auto gallery = entry.find("gallery"); gallery != entry.end() && gallery->is_array()) {
        int index = 0;
        for (auto& item : *gallery) {
            std::string text = item.is_string() ? item.get<std::string>() : "";
            // The file name is what follows the first bar: "Piazza|1.jpg" gives "1.jpg". Items
            // without a bar are skipped before index++, so the first usable one has index 0 and
            // gets the category's scene.
            auto bar = text.find('|');
            if (bar == std::string::npos)
                continue;
            std::string file = text.substr(bar + 1);
            out.picture(id + "/" + folder + "/gallery/" + file, photo(category, folder, file, index++));
        }
    }
    if (auto map = entry.find("map"); map != entry.end() && map->is_object()) {
        // Both parts are needed to form the path. The map is seeded by remote_url alone, so
        // entries that share it share the same map.
        std::string remote = text_at(*map, "remote_url"), filename = text_at(*map, "filename");
        if (!remote.empty() && !filename.empty())
            out.picture(id + "/" + remote + "/" + filename, street_map(remote));
    }
    if (std::string pdf = text_at(entry, "pdf"); !pdf.empty()) {
        PdfText text;
        text.title = first_text(entry, "titolo");
        text.subtitle = "Comune di Castelvento - documento dimostrativo";
        text.paragraphs.push_back(first_text(entry, "descrizione"));
        text.paragraphs.push_back("Questo documento fa parte dei contenuti di esempio della guida e non ha valore ufficiale.");
        // Unlike the pictures, the PDF's path is taken from the municipality's folder and not from
        // the entry's own.
        out.bytes_to(id + "/" + pdf, make_text_pdf(text));
    }
}

// A file that cannot be opened gives nullopt without a message, while one that does not parse is
// reported. main() skips the step in both cases.
std::optional<Json> load(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    // The false turns exceptions off, so broken JSON comes back as a discarded value, tested next.
    auto doc = Json::parse(text.str(), nullptr, false);
    if (doc.is_discarded()) {
        std::cerr << file << ": does not parse\n";
        return std::nullopt;
    }
    return doc;
}

}

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: make_demo_pictures CONTENT_DIR   (pictures and PDFs go to CONTENT_DIR/DATA)\n";
        return 2;
    }
    fs::path dir = argv[1];
    Writer out { dir / "DATA" };
    const char* categories[] = { "notizie", "mangiare", "shop", "sport", "servizi", "prodotti", "eventi", "news" };
    std::error_code ec;
    for (auto& entry : fs::directory_iterator(dir, ec)) {
        std::string id = entry.path().filename().string();
        // Only folders named in digits hold content, which also passes over the DATA folder that
        // this run fills in the same directory. The empty test is needed because all_of is true
        // for an empty name.
        if (!entry.is_directory() || id.empty() || !std::all_of(id.begin(), id.end(), ::isdigit))
            continue;
        if (auto doc = load(entry.path() / "struttura_comune.json")) {
            for (auto category : categories)
                if (auto list = doc->find(category); list != doc->end() && list->is_array())
                    for (auto& item : *list)
                        draw_entry(out, id, category, item);
            // The logo is tied to struttura_comune.json: without a readable one the municipality
            // gets none.
            out.picture(id + "/home/Logo.png", municipality_logo());
        }
        if (auto doc = load(entry.path() / "home_gallery.json"); doc && doc->is_array())
            for (auto& item : *doc)
                if (std::string name = text_at(item, "filename"); !name.empty())
                    out.picture(id + "/gallery/" + name, photo("", id + "/gallery", name, 1));
        if (auto doc = load(entry.path() / "lingue.json"); doc && doc->is_array())
            for (auto& item : *doc)
                if (std::string lingua = text_at(item, "lingua"); !lingua.empty())
                    out.picture("lingue/" + lingua + ".png", flag(lingua));
    }
    std::cout << out.files << " files, " << out.bytes / 1024 << " KiB in " << out.data.string() << "\n";
    return out.failed ? 1 : 0;
}
