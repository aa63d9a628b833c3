#include "engine/ui/Layout.h"

#include "engine/core/FrameLoop.h"
#include "engine/core/Node.h"
#include "engine/ui/AspectFitter.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/ScrollView.h"

namespace engine::ui {

namespace {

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
    for (auto& child : node.children())
        visit(*child);
}

void collect_scroll_views(Node& node, std::vector<ScrollView*>& out)
{
    if (!node.active())
        return;
    for (auto& c : node.components())
        if (c->traits() & ui_traits::ScrollView)
            out.push_back(static_cast<ScrollView*>(c.get()));
    for (auto& child : node.children())
        collect_scroll_views(*child, out);
}

}

void apply_layout(Node& root) { visit(root); }

void late_update(FrameLoop& loop)
{
    double dt = loop.delta_time();
    static thread_local std::vector<ScrollView*> views;
    views.clear();
    collect_scroll_views(loop.root(), views);
    for (ScrollView* view : views)
        if (view->active())
            view->late_step(dt);
    apply_layout(loop.root());
}

void install(FrameLoop& loop)
{
    loop.set_layout_pass([&loop] { late_update(loop); });
}

}
