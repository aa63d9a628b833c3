/*
 * Sizes a node to its label's preferred width, rounded up, plus an inset.
 */
#include "engine/ui/WidthToText.h"

#include "engine/core/Node.h"
#include "engine/ui/TextLabel.h"

#include <algorithm>
#include <cmath>

namespace engine {

void WidthToText::apply()
{
    if (!m_label)
        return;
    const float wanted = std::ceil(m_label->preferred_width()) + m_inset;
    // The inner max keeps the bounds in order for clamp: a range of 80 to 50 gives 80.
    const float width = std::clamp(wanted, m_min, std::max(m_min, m_max));
    if (width != node().size().x)
        node().set_width(width);
}

}
