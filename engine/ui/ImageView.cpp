/*
 * Keeps the fill amount within 0 to 1, flagging a change only when it differs, and works out where
 * the picture is drawn.
 */
#include "engine/ui/ImageView.h"

#include <algorithm>

namespace engine {

void ImageView::set_fill_amount(float amount)
{
    if (!(amount >= 0)) // also catches NaN
        amount = 0;
    amount = std::min(amount, 1.f);
    if (amount == m_fill_amount)
        return;
    m_fill_amount = amount;
    mark_changed();
}

Rect ImageView::draw_rect() const
{
    Rect r = node().rect();
    if (!m_preserve_aspect || !m_picture || m_picture->width() <= 0 || m_picture->height() <= 0 || r.width <= 0 || r.height <= 0)
        return r;
    float picture_ratio = m_picture->width() / m_picture->height();
    float rect_ratio = r.width / r.height;
    // A 200 by 100 picture in a 100 by 100 rectangle has ratio 2 against 1, so it keeps the full
    // width, h is 50 and y moves by 25.
    if (picture_ratio > rect_ratio) {
        float h = r.width / picture_ratio;
        return { r.x, r.y + (r.height - h) * 0.5f, r.width, h };
    }
    float w = r.height * picture_ratio;
    return { r.x + (r.width - w) * 0.5f, r.y, w, r.height };
}

}
