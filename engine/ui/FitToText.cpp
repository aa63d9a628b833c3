#include "engine/ui/FitToText.h"

#include "engine/ui/TextLabel.h"

#include <algorithm>

namespace engine {

float FitToText::preferred_height(float width) const
{
    if (!m_label || !m_label->enabled())
        return m_min_height;
    return std::max(m_min_height, m_label->preferred_height(std::max(width - m_insets.x, 1.f)) + m_insets.y);
}

}
