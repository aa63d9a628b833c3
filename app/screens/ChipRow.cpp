/*
 * Divides a fixed width among chips in proportion to how long their captions are. add() gathers
 * chips and captions as bare pointers, which must outlive this component. Each update compares the
 * settings generation and caption texts with a stored snapshot, and measures and places the chips
 * only when they differ.
 */
#include "app/screens/ChipRow.h"

#include "engine/core/Node.h"
#include "engine/ui/TextLabel.h"
#include "engine/ui/TextSettings.h"

#include <algorithm>

namespace guida::screens {

void ChipRow::add(engine::Node& chip, engine::TextLabel& caption) { m_chips.push_back({ &chip, &caption }); }

void ChipRow::on_update()
{
    // Looked at every frame, so without copying anything until something changed.
    const std::uint64_t settings = engine::TextSettings::of(node()).generation();
    bool changed = settings != m_settings || m_texts.size() != m_chips.size();
    for (std::size_t k = 0; !changed && k < m_chips.size(); ++k)
        changed = m_chips[k].caption->text() != m_texts[k];
    if (!changed)
        return;
    m_texts.clear();
    for (const Chip& c : m_chips)
        m_texts.push_back(c.caption->text());
    // Stored before the early return below, so a row with no room is not measured again until
    // something changes.
    m_settings = settings;

    // Widths per unit of size, so captions at different sizes still compare.
    std::vector<float> lengths;
    float total = 0;
    for (const Chip& c : m_chips) {
        const float size = std::max(c.caption->scaled_font_size(), 0.01f);
        lengths.push_back(std::max(c.caption->preferred_width() / size, 0.f));
        total += lengths.back();
    }
    const float n = float(m_chips.size());
    const float free = m_width - m_spacing * (n - 1) - m_padding * n;
    if (m_chips.empty() || total <= 0 || free <= 0)
        return;
    // A chip under its least width takes it from the others, in proportion to theirs.
    std::vector<float> widths;
    float over = 0, rest = 0;
    for (float length : lengths) {
        widths.push_back(m_padding + free * length / total);
        if (widths.back() < m_least)
            over += m_least - widths.back();
        else
            rest += widths.back();
    }
    // With a least of 160, widths 100, 300 and 400 give over 60 and rest 700: the first becomes
    // 160, the others about 274 and 366, and the sum stays 800.
    for (float& width : widths)
        width = width < m_least ? m_least : width - (rest > 0 ? over * width / rest : 0);
    float x = -m_width / 2;
    for (std::size_t k = 0; k < m_chips.size(); ++k) {
        engine::Node& chip = *m_chips[k].node;
        const float width = widths[k];
        chip.set_size_delta({ width, chip.size_delta().y });
        chip.set_anchored_position({ x + width / 2, chip.anchored_position().y });
        x += width + m_spacing;
    }
}

}
