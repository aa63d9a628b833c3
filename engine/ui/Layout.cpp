/*
 * Runs the UI's work at the end of a frame as successive walks down the node tree. late_update
 * first steps the scroll views, then lays out the tree, then tells pictures their sizes on screen;
 * each stage reads positions the one before may have changed, so the order matters. The picture
 * walk carries a transform and a clip box downwards, and skips a subtree once nothing of it can
 * show.
 */
#include "engine/ui/Layout.h"

#include "engine/core/FrameLoop.h"
#include "engine/core/Node.h"
#include "engine/media/PictureBudget.h"
#include "engine/ui/AspectFitter.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/Mask.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/TextSettings.h"

#include <algorithm>
#include <cmath>

namespace engine::ui {

namespace {

// The fitter runs before the group, because the group places children inside a rectangle the
// fitter may have resized. Children come last, so they start from the size their parent gave them.
// Only the first enabled fitter and the first enabled group on a node count.
void visit(Node& node)
{
    if (!(node.loop() ? node.active() : node.shown()))
        return;
    // Copies of the pointers: a fitter or group does not change the node's components, but
    // the component list must not be walked while something could.
    AspectFitter* fitter = nullptr;
    LayoutGroup* group = nullptr;
    for (auto& c : node.components()) {
        std::uint32_t traits = c->traits();
        if (!traits || !c->enabled() || c->destroyed())
            continue;
        if (!fitter && (traits & ui_traits::AspectFitter))
            fitter = static_cast<AspectFitter*>(c.get());
        if (!group && (traits & ui_traits::LayoutGroup))
            group = static_cast<LayoutGroup*>(c.get());
    }
    if (fitter && fitter->needs_apply())
        fitter->apply();
    if (group)
        group->apply();
    for (auto& child : node.children_in_view())
        visit(*child);
}

void collect_scroll_views(Node& node, std::vector<ScrollView*>& out)
{
    if (!node.active())
        return;
    for (auto& c : node.components())
        if (c->traits() & ui_traits::ScrollView)
            out.push_back(static_cast<ScrollView*>(c.get()));
    for (auto& child : node.children_in_view())
        collect_scroll_views(*child, out);
}

struct Box {
    float x0, y0, x1, y1;
    // Boxes that do not meet intersect to reversed edges: 0..10 with 20..30 gives 20..10, which is
    // empty. The negated tests also make a NaN edge count as empty.
    bool empty() const { return !(x1 > x0) || !(y1 > y0); }
    Box operator&(const Box& o) const { return { std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1) }; }
};

Box bounds(const Affine& m, Rect r)
{
    const Rect b = bounding_box(m, r);
    return { b.x, b.y, b.x + b.width, b.y + b.height };
}

void show_visible(Node& node, const Affine& parent, Box clip, PictureBudget* budget)
{
    if (!(node.loop() ? node.active() : node.shown()))
        return;
    const Affine m = parent * node.local_to_parent();
    for (auto& c : node.components()) {
        if (!c->enabled() || c->destroyed())
            continue;
        if (c->traits() & ui_traits::ImageView) {
            auto* image = static_cast<ImageView*>(c.get());
            const PicturePtr& picture = image->picture();
            if (!picture)
                continue;
            const Rect r = image->draw_rect();
            if (bounds(m, r).operator&(clip).empty())
                continue;
            Vec2 frame = image->decode_frame();
            // The lengths of the transformed axes give the scale whatever the rotation: a width of
            // 100 under a = 0, b = 2 asks for 200 pixels.
            if (!(frame.x > 0 && frame.y > 0))
                frame = { r.width * std::hypot(m.a, m.b), r.height * std::hypot(m.c, m.d) };
            if (budget)
                picture->show_at(frame.x, frame.y, *budget);
            else
                picture->show_at(frame.x, frame.y);
        }
    }
    // Applied after the node's own images, so a mask clips only what lies below it. A rotated mask
    // clips by its bounding box, which may keep a hidden picture but drops no visible one.
    for (auto& c : node.components())
        if (c->enabled() && !c->destroyed() && (c->traits() & ui_traits::Mask)) {
            clip = clip & bounds(m, node.rect());
            break;
        }
    if (clip.empty())
        return;
    for (auto& child : node.children_in_view())
        show_visible(*child, m, clip, budget);
}

}

void apply_layout(Node& root) { visit(root); }

void show_pictures(Node& root, Vec2 screen_pixels)
{
    PictureBudget* budget = root.loop() ? &PictureBudget::of(*root.loop()) : nullptr;
    if (budget)
        budget->new_frame();
    // Starting from the parent's transform puts a subtree's boxes in screen coordinates, like the
    // clip.
    const Affine above = root.parent() ? root.parent()->local_to_screen() : Affine {};
    show_visible(root, above, { 0, 0, screen_pixels.x, screen_pixels.y }, budget);
}

void late_update(FrameLoop& loop)
{
    TextSettings& settings = TextSettings::of(loop);
    settings.start_frame();
    // A dictionary being read on its thread: an idle loop looks again shortly, so the text is
    // hyphenated once it is there rather than at the next input.
    if (settings.dictionary_pending())
        loop.request_frame_at(loop.time() + 0.05);
    double dt = loop.delta_time();
    // Kept between frames to reuse its storage; the pointers are only good for this call, hence
    // the clear.
    static thread_local std::vector<ScrollView*> views;
    views.clear();
    collect_scroll_views(loop.root(), views);
    for (ScrollView* view : views)
        if (view->active())
            view->late_step(dt);
    apply_layout(loop.root());
    show_pictures(loop.root(), loop.screen_size());
}

void install(FrameLoop& loop)
{
    loop.set_layout_pass([&loop] { late_update(loop); });
    loop.add_revision_source([&loop] { return Picture::latest_serial() + TextSettings::of(loop).generation(); });
}

}
