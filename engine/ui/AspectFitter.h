// Keeps its node's rectangle at a width/height ratio: from its own width or height, or fitted
// inside or around its parent (centred; anchors stretched). Run by the layout pass when its
// settings, its parent's size or its own size changed, so a content it fits can still be moved.
#pragma once

#include "engine/ui/UiTraits.h"

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {

enum class AspectMode { None, WidthControlsHeight, HeightControlsWidth, FitInParent, EnvelopeParent };

class AspectFitter : public Component {
public:
    AspectFitter() { add_traits(ui_traits::AspectFitter); }
    AspectFitter(AspectMode mode, float ratio) : m_mode(mode), m_ratio(ratio) { add_traits(ui_traits::AspectFitter); }

    // Width / height; kept between 0.001 and 1000 (a value that is not a number is ignored).
    void set_ratio(float ratio);
    float ratio() const { return m_ratio; }
    void set_mode(AspectMode mode);
    AspectMode mode() const { return m_mode; }

    // Sets the node's size (and, for the parent modes, anchors and position) now. Switched off
    // (Component::set_enabled(false)) the layout pass leaves the node as it is.
    void apply();
    // Whether the next layout pass will apply it.
    bool needs_apply() const;

protected:
    void on_enable() override { m_dirty = true; }

private:
    AspectMode m_mode { AspectMode::None };
    float m_ratio { 1 };
    bool m_dirty { true };
    Vec2 m_last_parent_size;
    Vec2 m_last_size;
};

}
