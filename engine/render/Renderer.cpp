/*
 * Draws a node tree through SDL, with a focus ring on top. draw clears the target and hands the
 * root to draw_tree, which sets up the transform to target pixels and the text metrics; draw_node
 * then recurses, narrowing the clip at masks, and sends images and labels to draw_image and
 * draw_label. Most of their rectangles end in put, which picks the SDL call that suits the
 * transform. draw_tree also stores the output size that the clipping and the focus ring rely on,
 * so it has to run before them. Label layouts are cached by label and stamped with the draw
 * counter, which lets release_unused drop the idle ones.
 */
#include "engine/render/Renderer.h"

#include "engine/core/FrameLoop.h"
#include "engine/core/Log.h"
#include "engine/media/PictureMemory.h"
#include "engine/ui/FocusManager.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Mask.h"
#include "engine/ui/TextLabel.h"
#include "engine/ui/TextSettings.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// Label layouts not drawn for this many frames are dropped by the periodic sweep.
constexpr std::uint64_t sweep_every = 300;

// How an upright rectangle is rounded to pixels. Edges rounds both sides, so neighbours that share
// an edge still meet; Origin rounds position and size apart, so the size does not depend on the
// position. From 10.4 with a width of 5.3, Edges covers 10 to 16 (6 pixels) and Origin starts at
// 10 with 5 pixels.
enum class Snap { Edges, Origin };

Uint8 to_u8(float v) { return Uint8(std::clamp(std::lround(v * 255.f), 0l, 255l)); }
SDL_Color to_sdl(Color c) { return { to_u8(c.r), to_u8(c.g), to_u8(c.b), to_u8(c.a) }; }

// Leaves out the translation, as it is meant for edges and directions rather than points.
Vec2 linear(const Affine& m, Vec2 v) { return { m.a * v.x + m.c * v.y, m.b * v.x + m.d * v.y }; }

// Pixels per local unit of a transform (its area scale, shear and rotation aside).
float pixel_scale(const Affine& m) { return std::sqrt(std::fabs(m.a * m.d - m.b * m.c)); }

struct Box {
    float x0, y0, x1, y1;
    // The comparisons are strict, so boxes that only share an edge do not meet.
    bool meets(const Box& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};

Box bounds(const Affine& m, Rect r)
{
    const Rect b = bounding_box(m, r);
    return { b.x, b.y, b.x + b.width, b.y + b.height };
}

// SDL keeps these values on the texture until they are set again, so a shared texture has to be
// tinted before each use.
void tint(SDL_Texture* t, SDL_Color c)
{
    SDL_SetTextureColorMod(t, c.r, c.g, c.b);
    SDL_SetTextureAlphaMod(t, c.a);
}

// Opaque pixels are copied rather than blended: the software renderer's blending is its
// slowest path, and the result is the same.
void blend_texture(SDL_Texture* t, bool opaque_pixels, SDL_Color c)
{
    SDL_SetTextureBlendMode(t, opaque_pixels && c.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
}

// Draws a rectangle given in local coordinates (y up) through `m` (local to target pixels,
// y down): the texture's `src` part, or a plain fill when `texture` is null. Axis-aligned
// rectangles snap to whole pixels; others go through SDL's rotation, about their centre,
// which lands where the node's pivot puts it.
void put(SDL_Renderer* r, SDL_Texture* texture, const SDL_Rect* src, Rect local, const Affine& m, SDL_Color color,
    SDL_RendererFlip flip = SDL_FLIP_NONE, Snap snap = Snap::Edges, Swatches* swatches = nullptr)
{
    if (local.width <= 0 || local.height <= 0)
        return;
    // The top-left corner and the two edges leaving it, in target pixels. The local y axis points
    // up, so the left edge runs down by -height; with m.d = -2 a height of 10 gives ey.y = 20.
    Vec2 tl = m.apply({ local.x, local.y + local.height });
    Vec2 ex = linear(m, { local.width, 0 });
    Vec2 ey = linear(m, { 0, -local.height });
    if (texture) {
        tint(texture, color);
    } else {
        SDL_SetRenderDrawColor(r, color.r, color.g, color.b, color.a);
        SDL_SetRenderDrawBlendMode(r, color.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    }

    const float eps = 1e-4f;
    // The tolerance is relative to the edge's length: a 100 pixel edge may drift by 0.01 pixel.
    // Mirrored and turned rectangles fail the sign tests and take the paths further down.
    bool axis_aligned = std::fabs(ex.y) <= eps * std::fabs(ex.x) && std::fabs(ey.x) <= eps * std::fabs(ey.y) && ex.x > 0 && ey.y > 0;
    if (axis_aligned) {
        SDL_Rect d;
        d.x = int(std::lround(tl.x));
        d.y = int(std::lround(tl.y));
        if (snap == Snap::Origin) {
            d.w = int(std::lround(ex.x));
            d.h = int(std::lround(ey.y));
        } else {
            d.w = int(std::lround(tl.x + ex.x)) - d.x;
            d.h = int(std::lround(tl.y + ey.y)) - d.y;
        }
        if (d.w <= 0 || d.h <= 0)
            return;
        if (!texture) {
            // Narrow rectangles are copied from a swatch (see Swatches); SDL would clip the
            // one-pixel source away, so the clip is applied here.
            SDL_Texture* swatch = swatches && d.w < 512 ? swatches->get(color.r, color.g, color.b, color.a) : nullptr;
            SDL_Rect clip;
            if (swatch && SDL_RenderIsClipEnabled(r)) {
                SDL_RenderGetClipRect(r, &clip);
                // Cutting the destination alone is fine here because the swatch is a single
                // colour, so no matching source part is needed.
                if (!SDL_IntersectRect(&d, &clip, &d))
                    return;
            }
            if (swatch)
                SDL_RenderCopy(r, swatch, nullptr, &d);
            else
                SDL_RenderFillRect(r, &d);
        } else if (flip == SDL_FLIP_NONE)
            SDL_RenderCopy(r, texture, src, &d);
        else
            SDL_RenderCopyEx(r, texture, src, &d, 0, nullptr, flip);
        return;
    }

    if (!texture) {
        SDL_Vertex v[4];
        // Corners in order around the shape, so the two triangles share the diagonal from 0 to 2.
        // Unlike the textured path below, this keeps any shear.
        Vec2 p[4] = { tl, tl + ex, tl + ex + ey, tl + ey };
        for (int i = 0; i < 4; ++i)
            v[i] = { { p[i].x, p[i].y }, color, { 0, 0 } };
        const int idx[6] = { 0, 1, 2, 0, 2, 3 };
        SDL_RenderGeometry(r, nullptr, v, 4, idx, 6);
        return;
    }
    float w = ex.length();
    if (w <= 0)
        return;
    // Unit direction of the top edge; h is the left edge measured at right angles to it, so shear
    // is dropped. For ex = (0, 10) and ey = (-5, 0), sn is 1 and h is 5, a quarter turn.
    float cs = ex.x / w, sn = ex.y / w;
    float h = -sn * ey.x + cs * ey.y;
    // A negative height means the transform mirrors. SDL's rotation cannot express that, so the
    // texture is flipped vertically: ex = (-10, 0) with ey = (0, 5) becomes half a turn plus the
    // flip, which is a left-right mirror.
    if (h < 0) {
        flip = SDL_RendererFlip(flip ^ SDL_FLIP_VERTICAL);
        h = -h;
    }
    Vec2 c = tl + ex * 0.5f + ey * 0.5f;
    SDL_FRect d { c.x - w * 0.5f, c.y - h * 0.5f, w, h };
    // Target y points down, so a positive angle is clockwise, the same sense SDL uses.
    double degrees = std::atan2(ex.y, ex.x) * 180.0 / 3.14159265358979;
    SDL_RenderCopyExF(r, texture, src, &d, degrees, nullptr, flip);
}

// Keeps the part of `local` left of x = limit, and the matching part of the source.
bool clip_left(Rect& local, SDL_Rect& src, float limit, bool mirrored)
{
    // False tells the caller that nothing is left to draw.
    if (local.x >= limit)
        return false;
    if (local.x + local.width <= limit)
        return true;
    float share = (limit - local.x) / local.width;
    local.width = limit - local.x;
    // At least one source pixel stays, so a thin sliver still has something to sample.
    int w = std::max(1, int(std::lround(float(src.w) * share)));
    // A mirrored piece shows the source's right side at its left, so that is the side to keep.
    // With local from 10 to 30, a limit of 15 and a source 8 wide, the share is 0.25: 2 pixels are
    // kept, and src.x moves by 6 when mirrored.
    if (mirrored)
        src.x += src.w - w;
    src.w = w;
    return true;
}

}

float Renderer::fit_scale(Vec2 screen)
{
    // The smaller ratio fits the whole reference size on the screen. A landscape screen may go
    // above it, up to landscape_scale, but not past the width's ratio: with ratios of 2 across and
    // 0.5 down, the result is landscape_scale held within 0.5..2.
    float s = std::min(screen.x / reference_size.x, screen.y / reference_size.y);
    if (screen.x > screen.y)
        s = std::max(s, std::min(screen.x / reference_size.x, landscape_scale));
    return s > 0 && std::isfinite(s) ? s : 1.f;
}

Renderer::Renderer(SDL_Renderer* target)
    : m_target(target)
    , m_pictures(target)
    , m_corners(target)
    , m_swatches(target)
{
    // Fonts, metrics and text textures exist together or not at all, which is why other methods
    // test just one of them before using text.
    if (auto fonts = Fonts::open()) {
        m_fonts = std::move(fonts).value();
        m_metrics = std::make_unique<FontMetrics>(*m_fonts);
        m_text = std::make_unique<TextTextures>(target, *m_fonts);
    } else {
        log::error("the renderer draws no text: " + fonts.error());
    }
    m_release_hook = picture_memory::add_release_hook([this] { release_unused(); });
}

Renderer::~Renderer()
{
    // The hook calls into this object, so it is removed before anything is torn down.
    picture_memory::remove_release_hook(m_release_hook);
    // Takes the metrics out of the loop's settings while they still exist.
    follow(nullptr);
    // Textures go before the fonts and before the SDL renderer their owner destroys.
    m_text.reset();
}

void Renderer::follow(FrameLoop* loop)
{
    if (m_loop && m_metrics) {
        TextSettings& left = TextSettings::of(*m_loop);
        // Another renderer may have installed its own metrics on that loop since; those are left
        // in place.
        if (left.installed_metrics() == m_metrics.get())
            left.set_metrics(nullptr);
    }
    m_loop = loop;
    if (!m_metrics)
        return;
    if (loop)
        TextSettings::of(*loop).set_metrics(m_metrics.get());
    if (!loop) {
        m_metrics->set_scale_source({});
        return;
    }
    // Read on every measurement, so a resized output or a changed canvas scale takes effect
    // without another follow. The 0 returned without a loop is rejected by FontMetrics::scale,
    // which then uses its stored scale.
    m_metrics->set_scale_source([this] {
        if (!m_loop)
            return 0.f;
        int w = 0, h = 0;
        Vec2 screen = m_loop->screen_size();
        if (SDL_GetRendererOutputSize(m_target, &w, &h) != 0 || w <= 0 || screen.x <= 0)
            return m_loop->canvas_scale();
        // Canvas units to screen units to output pixels: a canvas scale of 2 on a screen 800 wide
        // with an output of 1600 gives 4 pixels per unit.
        return m_loop->canvas_scale() * float(w) / screen.x;
    });
}

void Renderer::set_text_cache_capacity(std::size_t lines, std::size_t bytes)
{
    if (m_text)
        m_text->set_capacity(lines, bytes);
}

void Renderer::release_unused()
{
    m_pictures.purge_expired();
    // The label's address is only a key here and is not followed, as the label may be gone. A
    // layout last used at draw 100 survives draw 400 and can go from 401 on.
    std::erase_if(m_layouts, [this](auto& kv) { return kv.second.used + sweep_every < m_draws; });
}

// Label layouts and fonts are kept, since neither lives on the rendering device.
void Renderer::reset_textures()
{
    m_pictures.clear();
    if (m_text)
        m_text->clear();
    m_corners.clear();
    m_swatches.clear();
}

void Renderer::draw(FrameLoop& loop)
{
    if (m_loop != &loop)
        follow(&loop);
    // Advanced before drawing, so layouts used in this frame carry its number and the sweep below
    // keeps them.
    ++m_draws;
    SDL_RenderSetClipRect(m_target, nullptr);
    SDL_Color c = to_sdl(m_clear);
    SDL_SetRenderDrawColor(m_target, c.r, c.g, c.b, c.a);
    SDL_RenderClear(m_target);
    draw_tree(loop.root(), loop.screen_size());
    // Comes after the tree, both to lie above it and to use the output size stored by draw_tree.
    draw_focus_ring(loop);
    if (m_draws % sweep_every == 0)
        release_unused();
}

void Renderer::draw_tree(const Node& root, Vec2 screen)
{
    m_stats = {};
    if (SDL_GetRendererOutputSize(m_target, &m_out_w, &m_out_h) != 0 || m_out_w <= 0 || m_out_h <= 0)
        return;
    // Without a usable screen size, one screen unit is taken as one target pixel.
    if (screen.x <= 0 || screen.y <= 0)
        screen = { float(m_out_w), float(m_out_h) };
    SDL_SetRenderDrawBlendMode(m_target, SDL_BLENDMODE_BLEND);
    // Labels lay out through their loop's metrics; while drawing they must be this renderer's,
    // even when another renderer follows that loop since, or the tree is on no loop.
    TextSettings& settings = TextSettings::of(root);
    // Remembered so that the metrics found here are put back once the tree is drawn.
    TextMetrics* installed = settings.installed_metrics();
    if (m_metrics)
        settings.set_metrics(m_metrics.get());
    // With no loop there is no scale source, so the stored scale is set from the root's own
    // transform.
    if (m_metrics && !m_loop && !root.parent())
        m_metrics->set_scale(pixel_scale(Affine::scale({ float(m_out_w) / screen.x, float(m_out_h) / screen.y }) * root.local_to_parent()));
    // Screen pixels (y up) to target pixels (y down).
    Affine to_target { float(m_out_w) / screen.x, 0, 0, -float(m_out_h) / screen.y, 0, float(m_out_h) };
    // draw_node applies the root's own transform, so only its ancestors' are added here; a subtree
    // then lands where it would in the full tree.
    if (root.parent())
        to_target = to_target * root.parent()->local_to_screen();
    SDL_RenderSetClipRect(m_target, nullptr);
    draw_node(root, to_target, {});
    SDL_RenderSetClipRect(m_target, nullptr);
    if (m_metrics)
        settings.set_metrics(installed);
}

void Renderer::draw_focus_ring(FrameLoop& loop)
{
    FocusManager* focus = FocusManager::of(loop);
    Node* node = focus && focus->focus_visible() ? focus->focused() : nullptr;
    Vec2 screen = loop.screen_size();
    if (!node || screen.x <= 0 || screen.y <= 0 || m_out_w <= 0 || m_out_h <= 0)
        return;
    Rect r = node->bounds_in(nullptr);
    float sx = float(m_out_w) / screen.x, sy = float(m_out_h) / screen.y;
    // Two bands of one thickness outside the control, dark then light: whatever the colour
    // around, one of them stands out from it by 3:1 or more.
    const float t = std::max(2.f, std::round(4 * loop.canvas_scale() * sx));
    // Whole-pixel edges keep the bands sharp. Rows are counted from the top: with a screen height
    // of 600, r.y = 100, a height of 50 and sy = 2, the control spans rows 900 to 1000.
    const float x0 = std::round(r.x * sx), x1 = std::round((r.x + r.width) * sx);
    const float y0 = std::round((screen.y - r.y - r.height) * sy), y1 = std::round((screen.y - r.y) * sy);
    // The control's own rounding, so the ring follows its corners.
    float radius = 0;
    if (const auto* image = node->get_component<ImageView>(); image && image->enabled()) {
        const Rect d = image->draw_rect();
        // Held to half of each side, as draw_image does, so the corner arcs cannot cross.
        const float local = std::min({ image->corner_radius(), d.width * 0.5f, d.height * 0.5f });
        radius = std::min({ local * pixel_scale(Affine::scale({ sx, sy }) * node->local_to_screen()), (x1 - x0) / 2, (y1 - y0) / 2 });
    }
    // The outline grown by `grow` pixels, clockwise from the top-left corner's left end.
    const int steps = radius >= 1 ? std::clamp(int(radius * 0.5f), 3, 24) : 1;
    // The number of points, 4 x (steps + 1), does not depend on grow, so band can pair two
    // outlines index by index. For square corners the points of one corner coincide.
    auto outline = [&](float grow) {
        const float k = radius >= 1 ? radius + grow : 0;
        const Vec2 centres[4] = { { x0 + radius, y0 + radius }, { x1 - radius, y0 + radius }, { x1 - radius, y1 - radius },
            { x0 + radius, y1 - radius } };
        const Vec2 square[4] = { { x0 - grow, y0 - grow }, { x1 + grow, y0 - grow }, { x1 + grow, y1 + grow }, { x0 - grow, y1 + grow } };
        std::vector<Vec2> points;
        for (int corner = 0; corner < 4; ++corner)
            for (int i = 0; i <= steps; ++i) {
                if (k == 0) {
                    points.push_back(square[corner]);
                    continue;
                }
                // Corner 0 sweeps from 180 to 270 degrees, which with y down runs from its left
                // end to its top; each later corner starts a quarter turn further on.
                const float a = (float(corner) + 2 + float(i) / float(steps)) * 1.57079632679f;
                points.push_back({ centres[corner].x + k * std::cos(a), centres[corner].y + k * std::sin(a) });
            }
        return points;
    };
    auto band = [&](float from, float to, SDL_Color c) {
        const std::vector<Vec2> inner = outline(from), outer = outline(to);
        std::vector<SDL_Vertex> v;
        std::vector<int> idx;
        const int n = int(inner.size());
        for (int i = 0; i < n; ++i) {
            v.push_back({ { inner[std::size_t(i)].x, inner[std::size_t(i)].y }, c, { 0, 0 } });
            v.push_back({ { outer[std::size_t(i)].x, outer[std::size_t(i)].y }, c, { 0, 0 } });
        }
        for (int i = 0; i < n; ++i) {
            // Vertices alternate inner and outer, so point i sits at 2i and 2i + 1. The modulo
            // closes the ring: with 8 points, the last quad joins 14 and 15 to 0 and 1.
            const int a = 2 * i, b = 2 * ((i + 1) % n);
            idx.insert(idx.end(), { a, a + 1, b + 1, a, b + 1, b });
        }
        SDL_RenderGeometry(m_target, nullptr, v.data(), int(v.size()), idx.data(), int(idx.size()));
    };
    SDL_RenderSetClipRect(m_target, nullptr);
    band(0, t, to_sdl(focus->ring_color()));
    // Starts where the first band ends, so the two do not cover each other.
    band(t, 2 * t, SDL_Color { 255, 255, 255, 255 });
}

void Renderer::set_clip(const Clip& clip)
{
    if (!clip.on) {
        SDL_RenderSetClipRect(m_target, nullptr);
        return;
    }
    SDL_Rect r { clip.x, clip.y, clip.w, clip.h };
    SDL_RenderSetClipRect(m_target, &r);
}

void Renderer::draw_node(const Node& node, const Affine& parent, Clip clip)
{
    if (!node.shown())
        return;
    ++m_stats.nodes;
    const Affine m = parent * node.local_to_parent();

    // If several enabled masks sit on one node, the last one counts. The casts here and below rely
    // on the trait bit to tell the component's type.
    const Mask* mask = nullptr;
    for (auto& c : node.components())
        if ((c->traits() & ui_traits::Mask) && c->enabled())
            mask = static_cast<const Mask*>(c.get());

    const Rect rect = node.rect();
    const Box visible = clip.on ? Box { float(clip.x), float(clip.y), float(clip.x + clip.w), float(clip.y + clip.h) }
                                : Box { 0, 0, float(m_out_w), float(m_out_h) };
    // The node's own components are drawn in their order and before its children, which therefore
    // lie on top.
    for (auto& c : node.components()) {
        if (!c->enabled())
            continue;
        const std::uint32_t traits = c->traits();
        if (traits & ui_traits::ImageView) {
            auto* image = static_cast<const ImageView*>(c.get());
            // A mask with its graphic hidden still clips the children; only the node's images are
            // left out.
            if (mask && !mask->show_graphic())
                continue;
            if (bounds(m, image->draw_rect()).meets(visible))
                draw_image(*image, m);
        } else if ((traits & ui_traits::TextLabel) && m_draw_text) {
            auto* label = static_cast<const TextLabel*>(c.get());
            // Text may run past its rectangle; only labels far outside the view are skipped.
            float margin_y = std::max(rect.height, 3 * label->scaled_font_size());
            // One extra width on each side and margin_y above and below: a 100 x 30 label with a
            // font size of 20 is tested as 300 x 150.
            Rect around { rect.x - rect.width, rect.y - margin_y, rect.width * 3, rect.height + 2 * margin_y };
            if (bounds(m, around).meets(visible))
                draw_label(*label, m);
        }
    }
    if (node.child_count() == 0)
        return;

    Clip inner = clip;
    if (mask) {
        // The clip is upright, so a turned mask clips to its bounding box.
        Box b = bounds(m, rect);
        int x0 = int(std::lround(b.x0)), y0 = int(std::lround(b.y0)), x1 = int(std::lround(b.x1)), y1 = int(std::lround(b.y1));
        // Intersected with the clip already in force, so a nested mask can only narrow it.
        x0 = std::max(x0, int(visible.x0));
        y0 = std::max(y0, int(visible.y0));
        x1 = std::min(x1, int(visible.x1));
        y1 = std::min(y1, int(visible.y1));
        if (x1 <= x0 || y1 <= y0) {
            ++m_stats.culled;
            return;
        }
        inner = { x0, y0, x1 - x0, y1 - y0, true };
        set_clip(inner);
    }
    for (auto& child : node.children_in_view())
        draw_node(*child, m, inner);
    // The node's siblings are drawn next and need the clip that held before this mask.
    if (mask)
        set_clip(clip);
}

void Renderer::draw_image(const ImageView& image, const Affine& m)
{
    const Rect r = image.draw_rect();
    const float fill = image.fill_amount();
    const SDL_Color color = to_sdl(image.color());
    if (r.width <= 0 || r.height <= 0 || fill <= 0 || color.a == 0)
        return;
    const float s = pixel_scale(m);
    const float radius = std::min({ image.corner_radius(), r.width * 0.5f, r.height * 0.5f });
    // A radius below half a drawn pixel would not show, so such images take the cheaper square
    // path.
    const bool rounded = radius * s >= 0.5f;
    // Local x where the fill stops: from x = 10 with a width of 200 and a fill of 0.25 it is 60.
    const float fill_edge = r.x + r.width * fill;
    Rect shown = r;
    shown.width *= fill;

    if (const PicturePtr& picture = image.picture()) {
        auto t = m_pictures.get(picture);
        // A picture without a texture draws nothing; it does not fall back to a plain rectangle.
        if (!t.texture)
            return;
        ++m_stats.images;
        // The rectangle is in the image's own pixels; the texture holds the pixels as decoded.
        const PictureRect pr = picture->rect();
        const float image_w = picture->width(), image_h = picture->height();
        // Image pixels to texture pixels, which differ when the texture is a reduced copy: for an
        // image 400 wide on a texture of 200, fx is 0.5 and pr.x = 100 becomes 50.
        const float fx = float(t.width) / image_w, fy = float(t.height) / image_h;
        // Picture rectangles count rows from the bottom, textures from the top.
        SDL_Rect src { int(std::lround(pr.x * fx)), int(std::lround((image_h - pr.y - pr.height) * fy)),
            int(std::lround(pr.width * fx)), int(std::lround(pr.height * fy)) };
        if (!rounded) {
            Rect local = r;
            blend_texture(t.texture, t.opaque, color);
            if (clip_left(local, src, fill_edge, false))
                put(m_target, t.texture, &src, local, m, color);
            return;
        }
        // A rounded picture: a fan over the rounded outline, cut at the fill edge, with the
        // texture mapped across the whole rectangle.
        std::vector<Vec2> outline;
        // About one segment per two drawn pixels of radius, from 3 to 24: a radius of 20 pixels
        // gets 10.
        const int steps = std::clamp(int(radius * s * 0.5f), 3, 24);
        const Vec2 centres[4] = { { r.x + r.width - radius, r.y + radius }, { r.x + r.width - radius, r.y + r.height - radius },
            { r.x + radius, r.y + r.height - radius }, { r.x + radius, r.y + radius } };
        for (int corner = 0; corner < 4; ++corner)
            for (int i = 0; i <= steps; ++i) {
                // Local y points up here: corner 0, the bottom right, sweeps from -90 to 0 degrees
                // and the others follow counterclockwise.
                float a = (float(corner) - 1 + float(i) / float(steps)) * 1.57079632679f;
                outline.push_back({ centres[corner].x + radius * std::cos(a), centres[corner].y + radius * std::sin(a) });
            }
        if (fill < 1) {
            std::vector<Vec2> cut;
            for (std::size_t i = 0; i < outline.size(); ++i) {
                Vec2 p = outline[i], q = outline[(i + 1) % outline.size()];
                bool pin = p.x <= fill_edge, qin = q.x <= fill_edge;
                if (pin)
                    cut.push_back(p);
                // The edge crosses the fill limit, so its crossing point is added. One end is
                // inside and the other outside, so q.x - p.x is not zero; from 40 to 80 with the
                // limit at 50, k is 0.25.
                if (pin != qin) {
                    float k = (fill_edge - p.x) / (q.x - p.x);
                    cut.push_back({ fill_edge, p.y + (q.y - p.y) * k });
                }
            }
            outline = std::move(cut);
        }
        if (outline.size() < 3)
            return;
        std::vector<SDL_Vertex> v;
        v.reserve(outline.size());
        const float u0 = float(src.x) / float(t.width), v0 = float(src.y) / float(t.height);
        const float du = float(src.w) / float(t.width), dv = float(src.h) / float(t.height);
        for (Vec2 p : outline) {
            // Texture coordinates are taken from the full rectangle, not the cut outline, so a
            // partial fill uncovers the picture instead of squeezing it.
            Vec2 q = m.apply(p);
            v.push_back({ { q.x, q.y }, color,
                { u0 + du * (p.x - r.x) / r.width, v0 + dv * (r.y + r.height - p.y) / r.height } });
        }
        std::vector<int> idx;
        // A fan from point 0 is enough because the outline is convex, and cutting it along a line
        // keeps it so.
        for (int i = 1; i + 1 < int(v.size()); ++i)
            idx.insert(idx.end(), { 0, i, i + 1 });
        // The vertices already carry the colour; a tint left by an earlier draw of this texture
        // would be multiplied in as well.
        tint(t.texture, { 255, 255, 255, 255 });
        blend_texture(t.texture, t.opaque, color);
        SDL_RenderGeometry(m_target, t.texture, v.data(), int(v.size()), idx.data(), int(idx.size()));
        return;
    }

    ++m_stats.images;
    if (!rounded) {
        put(m_target, nullptr, nullptr, shown, m, color, SDL_FLIP_NONE, Snap::Edges, &m_swatches);
        return;
    }
    // A rounded plain rectangle: four anti-aliased corners and three bands between them.
    const int rp = std::max(1, int(std::lround(radius * s)));
    SDL_Texture* corner = m_corners.get(rp);
    const float top = r.y + r.height, right = r.x + r.width;
    struct Piece {
        Rect local;
        SDL_RendererFlip flip;
        bool corner;
    };
    // The pieces meet without overlapping, so a translucent colour is not blended twice along the
    // seams. The middle band has the full width, the upper and lower ones only the space between
    // the corners.
    const Piece pieces[] = {
        { { r.x, top - radius, radius, radius }, SDL_FLIP_NONE, true },
        { { right - radius, top - radius, radius, radius }, SDL_FLIP_HORIZONTAL, true },
        { { r.x, r.y, radius, radius }, SDL_FLIP_VERTICAL, true },
        { { right - radius, r.y, radius, radius }, SDL_RendererFlip(SDL_FLIP_HORIZONTAL | SDL_FLIP_VERTICAL), true },
        { { r.x + radius, top - radius, r.width - 2 * radius, radius }, SDL_FLIP_NONE, false },
        { { r.x + radius, r.y, r.width - 2 * radius, radius }, SDL_FLIP_NONE, false },
        { { r.x, r.y + radius, r.width, r.height - 2 * radius }, SDL_FLIP_NONE, false },
    };
    for (const Piece& p : pieces) {
        Rect local = p.local;
        SDL_Rect src { 0, 0, rp, rp };
        if (!clip_left(local, src, fill_edge, p.flip & SDL_FLIP_HORIZONTAL))
            continue;
        // Without a corner texture the bands are still drawn and the corners stay empty.
        if (p.corner && corner)
            put(m_target, corner, &src, local, m, color, p.flip);
        else if (!p.corner)
            put(m_target, nullptr, nullptr, local, m, color, SDL_FLIP_NONE, Snap::Edges, &m_swatches);
    }
}

const Renderer::LabelLayout& Renderer::layout_of(const TextLabel& label, int pixel_size)
{
    LabelLayout& l = m_layouts[&label];
    // Fetched before the serial is read, so the serial stored below is no older than these runs.
    const auto& runs = label.line_runs();
    l.used = m_draws;
    // The offsets are in pixels, so a new pixel size makes them stale just as a new layout does.
    if (l.serial == label.layout_serial() && l.pixel_size == pixel_size)
        return l;

    l.serial = label.layout_serial();
    l.pixel_size = pixel_size;
    l.lines.clear();
    const FontFace face = label.bold() ? FontFace::Bold : FontFace::Regular;
    for (auto& line_runs : runs) {
        DrawnLine line;
        std::string prefix;
        for (auto& run : line_runs) {
            // Offsets measure the whole prefix, so kerning across a colour change counts.
            int x = m_fonts->line_width(prefix, pixel_size, face);
            prefix += run.text;
            line.runs.push_back({ run.text, run.color, x });
        }
        // For runs "ab" and "c" the offsets are 0 and the width of "ab", and the line's width is
        // that of "abc".
        line.width = m_fonts->line_width(prefix, pixel_size, face);
        l.lines.push_back(std::move(line));
    }
    return l;
}

void Renderer::draw_label(const TextLabel& label, const Affine& m)
{
    if (!m_text || label.text().empty())
        return;
    const float s = pixel_scale(m);
    if (s <= 0)
        return;
    const TextLayout& fitted = label.layout();
    // The same rounding as in measuring, so the glyphs are drawn at the size the layout was
    // computed for.
    const int px = FontMetrics::pixel_size(fitted.font_size, s);
    const LabelLayout& layout = layout_of(label, px);
    const std::size_t n = layout.lines.size();
    if (n == 0)
        return;
    const FontFace face = label.bold() ? FontFace::Bold : FontFace::Regular;
    const Rect r = label.node().rect();
    const float line_h = fitted.line_height;
    const float step = fitted.line_step;
    // One line height plus a step for each further line: 3 lines with a height of 20 and a step of
    // 24 take 68.
    const float block = line_h + step * float(n - 1);

    const int align = int(label.alignment());
    // The alignment's value is read as a 3 x 3 grid, row by row from the top left: 5 is the middle
    // row, right column.
    const int row = align / 3, column = align % 3;
    // Upper edge of the first line, y up. Centred in a height of 100, a block of 68 starts 84
    // above r.y, leaving 16 on either side.
    float top = row == 0 ? r.y + r.height : row == 1 ? r.y + (r.height + block) * 0.5f : r.y + block;
    for (const DrawnLine& line : layout.lines) {
        const float line_w = float(line.width) / s;
        float x = column == 0 ? r.x : column == 1 ? r.x + (r.width - line_w) * 0.5f : r.x + r.width - line_w;
        for (const LineRun& run : line.runs) {
            const SDL_Color color = to_sdl(run.color);
            // Skipping a run does not move the ones after it, as their offsets are already fixed.
            if (color.a == 0)
                continue;
            auto t = m_text->get(run.text, px, face, run.color);
            if (!t.texture)
                continue;
            // Pixel sizes are divided by s because put scales them up again; with Snap::Origin an
            // upright, evenly scaled run then comes out at its texture's own size. The colour went
            // into the texture request, so the tint is white and carries only the alpha.
            const float w = float(t.width) / s, h = float(t.height) / s;
            put(m_target, t.texture, nullptr, { x + float(run.x) / s, top - h, w, h }, m, { 255, 255, 255, color.a },
                SDL_FLIP_NONE, Snap::Origin);
            ++m_stats.text_runs;
        }
        top -= step;
    }
}

}
