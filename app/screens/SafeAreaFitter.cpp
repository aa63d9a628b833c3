/*
 * Each frame takes over a changed platform safe area as the insets, then restretches the node only
 * if its rectangle no longer matches them, so an outside move or resize is undone.
 */
#include "app/screens/SafeAreaFitter.h"

#include "app/guide/AppPlatform.h"
#include "engine/core/Node.h"

namespace guida::screens {

void SafeAreaFitter::apply()
{
    node().stretch(float(insets.left), float(insets.bottom), float(insets.right), float(insets.top));
}

bool SafeAreaFitter::fitted() const
{
    const engine::Node& n = node();
    const float l = float(insets.left), b = float(insets.bottom), r = float(insets.right), t = float(insets.top);
    // With left 40, right 0 and pivot x 0.5 this gives x = 20.
    const engine::Vec2 position { l - n.pivot().x * (l + r), b - n.pivot().y * (b + t) };
    return n.anchor_min() == engine::Vec2 { 0, 0 } && n.anchor_max() == engine::Vec2 { 1, 1 }
        && n.size_delta() == engine::Vec2 { -(l + r), -(b + t) } && n.anchored_position() == position;
}

void SafeAreaFitter::on_update()
{
    if (const auto& area = platform().safe_area; area && *area != insets)
        insets = *area;
    if (!fitted())
        apply();
}

}
