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
    std::vector<std::string> texts;
    std::vector<engine::Vec2> boxes;
    for (const Member& m : m_members) {
        texts.push_back(m.label->text());
        const auto r = m.label->node().rect();
        boxes.push_back({ r.width, r.height });
    }
    const std::uint64_t settings = engine::TextSettings::of(node()).generation();
    if (texts == m_texts && boxes == m_boxes && settings == m_settings)
        return;
    m_texts = std::move(texts);
    m_boxes = std::move(boxes);
    m_settings = settings;

    // Each alone at its own largest size, then all at the smallest of their choices: each
    // fits there, as it fitted at its own.
    float shared = 0;
    for (const Member& m : m_members) {
        if (!m.label->node().active())
            continue;
        m.label->set_font_size(m.largest);
        m.label->set_min_font_size(m.smallest);
        const float chosen = m.label->layout().font_size;
        shared = shared > 0 ? std::min(shared, chosen) : chosen;
    }
    if (shared <= 0)
        return;
    const float scale = std::max(engine::TextSettings::of(node()).scale(), 0.01f);
    for (const Member& m : m_members) {
        m.label->set_font_size(std::min(m.largest, shared / scale));
        m.label->set_min_font_size(shared);
    }
    m_shared = shared;
}

}
