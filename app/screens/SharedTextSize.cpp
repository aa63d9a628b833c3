#include "app/screens/SharedTextSize.h"

#include "engine/core/Node.h"
#include "engine/ui/TextLabel.h"
#include "engine/ui/TextLayout.h"
#include "engine/ui/TextSettings.h"

#include <algorithm>

namespace guida::screens {

void SharedTextSize::add(engine::TextLabel& label) { m_members.push_back({ &label, label.font_size(), label.min_font_size() }); }

void SharedTextSize::on_update()
{
    // Looked at every frame, so without copying anything until something changed.
    auto box_of = [](const Member& m) {
        const auto r = m.label->node().rect();
        return engine::Vec2 { r.width, r.height };
    };
    const std::uint64_t settings = engine::TextSettings::of(node()).generation();
    bool changed = settings != m_settings || m_texts.size() != m_members.size();
    for (std::size_t k = 0; !changed && k < m_members.size(); ++k)
        changed = m_members[k].label->text() != m_texts[k] || box_of(m_members[k]) != m_boxes[k];
    if (!changed)
        return;
    m_texts.clear();
    m_boxes.clear();
    for (const Member& m : m_members) {
        m_texts.push_back(m.label->text());
        m_boxes.push_back(box_of(m));
    }
    m_settings = settings;

    // Each alone at its own largest size, then all at the smallest of their choices: each
    // fits there, as it fitted at its own. Those under the floor stay at their own choice.
    std::vector<float> chosen(m_members.size(), 0);
    float shared = 0;
    float smallest = 0;
    for (std::size_t k = 0; k < m_members.size(); ++k) {
        const Member& m = m_members[k];
        if (!m.label->node().active())
            continue;
        m.label->set_font_size(m.largest);
        m.label->set_min_font_size(m.smallest);
        chosen[k] = m.label->layout().font_size;
        smallest = smallest > 0 ? std::min(smallest, chosen[k]) : chosen[k];
        if (chosen[k] >= m_floor)
            shared = shared > 0 ? std::min(shared, chosen[k]) : chosen[k];
    }
    if (shared <= 0)
        shared = smallest;
    if (shared <= 0)
        return;
    const float scale = std::max(engine::TextSettings::of(node()).scale(), 0.01f);
    for (std::size_t k = 0; k < m_members.size(); ++k) {
        const Member& m = m_members[k];
        if (chosen[k] > 0 && chosen[k] < shared)
            continue;
        m.label->set_font_size(std::min(m.largest, shared / scale));
        m.label->set_min_font_size(shared);
    }
    m_shared = shared;
}

}
