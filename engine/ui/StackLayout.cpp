#include "engine/ui/StackLayout.h"

#include "engine/core/Node.h"
#include "engine/ui/FitToText.h"
#include "engine/ui/TextLabel.h"

#include <algorithm>

namespace engine {

namespace {

float alignment_x(ChildAlignment a) { return float(int(a) % 3) * 0.5f; }
float alignment_y(ChildAlignment a) { return float(int(a) / 3) * 0.5f; }

template<class T>
T* enabled_component(const Node& n)
{
    for (auto& c : n.components())
        if (auto* t = dynamic_cast<T*>(c.get()); t && t->enabled() && !t->destroyed())
            return t;
    return nullptr;
}

}

void StackLayout::apply()
{
    auto children = layout_children();
    const bool vertical = m_axis == Axis::Vertical;
    const int along = vertical ? 1 : 0;
    auto get = [](Vec2 v, int axis) { return axis ? v.y : v.x; };
    auto make = [&](float along_value, float across_value) {
        return vertical ? Vec2 { across_value, along_value } : Vec2 { along_value, across_value };
    };

    Padding pad = padding();
    float pad_along_start = float(vertical ? pad.top : pad.left);
    float pad_along = float(vertical ? pad.top + pad.bottom : pad.left + pad.right);
    float pad_across_start = float(vertical ? pad.left : pad.top);
    float pad_across = float(vertical ? pad.left + pad.right : pad.top + pad.bottom);
    Vec2 size = node().size();
    float inner_across = get(size, 1 - along) - pad_across;

    // Sizes first: across the axis, then along it (fitted children lay themselves out now).
    std::vector<Vec2> sizes;
    sizes.reserve(children.size());
    for (Node* child : children) {
        Vec2 own = child->size();
        float across = m_control_child_size ? inner_across : get(own, 1 - along);
        child->set_size(make(get(own, along), across));
        if (auto* group = enabled_component<LayoutGroup>(*child); group && group->fit_content())
            group->apply();
        float length = get(child->size(), along);
        if (vertical)
            for (auto& c : child->components())
                if ((c->traits() & ui_traits::FitToText) && c->enabled() && !c->destroyed()) {
                    length = static_cast<FitToText*>(c.get())->preferred_height(across);
                    break;
                }
        if (m_fit_labels)
            if (auto* label = enabled_component<TextLabel>(*child))
                length = vertical ? label->preferred_height(across) : label->preferred_width();
        sizes.push_back(make(length, across));
    }

    float total = pad_along;
    for (std::size_t i = 0; i < sizes.size(); ++i)
        total += get(sizes[i], along) + (i > 0 ? m_spacing : 0);
    m_content_length = total;

    if (fit_content()) {
        if (vertical)
            node().set_height(total);
        else
            node().set_width(total);
        size = node().size();
    }

    float align_along = vertical ? alignment_y(child_alignment()) : alignment_x(child_alignment());
    float align_across = vertical ? alignment_x(child_alignment()) : alignment_y(child_alignment());
    float pos = pad_along_start + (get(size, along) - total) * align_along;
    for (std::size_t i = 0; i < children.size(); ++i) {
        Vec2 s = sizes[i];
        float across_offset = pad_across_start + (inner_across - get(s, 1 - along)) * align_across;
        place_child(*children[i], make(pos, across_offset), s);
        pos += get(s, along) + m_spacing;
    }
}

}
