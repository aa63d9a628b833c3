/*
 * Adds up the preferred heights of the shown labels, so a hidden one costs neither height nor
 * spacing.
 */
#include "engine/ui/FitToText.h"

#include "engine/core/Node.h"
#include "engine/ui/TextLabel.h"

#include <algorithm>

namespace engine {

float FitToText::preferred_height(float width) const
{
    float height = 0;
    int counted = 0;
    for (TextLabel* label : m_labels) {
        if (!label || !label->enabled() || !label->node().shown())
            continue;
        height += label->preferred_height(std::max(width - m_insets.x, 1.f)) + (counted++ > 0 ? m_spacing : 0);
    }
    // With no label shown, the insets are not added either.
    if (counted == 0)
        return m_min_height;
    return std::max(m_min_height, height + m_insets.y);
}

}
