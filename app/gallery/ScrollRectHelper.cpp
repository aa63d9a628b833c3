#include "app/gallery/ScrollRectHelper.h"

#include "app/guide/AppPlatform.h"

#include "engine/core/FrameLoop.h"
#include "engine/core/Input.h"
#include "engine/core/Node.h"
#include "engine/ui/ScrollView.h"

#include <algorithm>
#include <cmath>

namespace guida {

ScrollRectHelper::~ScrollRectHelper() { *m_alive = false; }

void ScrollRectHelper::on_create()
{
    srect = node().get_component<engine::ScrollView>();
    if (!srect)
        return;
    std::weak_ptr<bool> alive = m_alive;
    srect->add_drag_begin_listener([this, alive] {
        if (auto a = alive.lock(); a && *a)
            OnBeginDrag();
    });
    srect->add_drag_end_listener([this, alive] {
        if (auto a = alive.lock(); a && *a)
            OnEndDrag();
    });
}

float ScrollRectHelper::current_position() const { return srect ? srect->horizontal_normalized_position() : 0.0f; }

void ScrollRectHelper::Init()
{
    CalcListPageValue();
    targetPos = 0;
}

void ScrollRectHelper::CalcListPageValue()
{
    listPageValue = { 0.0f };
    engine::Node* content = srect ? srect->content() : nullptr;
    totalPages = content ? int(content->child_count()) : 0;
    if (totalPages >= 2) {
        const float last = float(totalPages - 1);
        for (int k = 1; k < totalPages; ++k)
            listPageValue.push_back(float(k) / last);
    }
}

void ScrollRectHelper::Reset()
{
    targetPos = 0;
    nowindex = 0;
    if (srect)
        srect->set_horizontal_normalized_position(0);
}

std::string ScrollRectHelper::PageText() const { return std::to_string(nowindex + 1) + "/" + std::to_string(totalPages); }

void ScrollRectHelper::step_to(int a)
{
    if (a < 0)
        nowindex = 0;
    else if (a > totalPages - 1)
        nowindex = std::max(totalPages - 1, 0);
    else
        nowindex = a;
    targetPos = listPageValue[std::size_t(std::min<int>(nowindex, int(listPageValue.size()) - 1))];
}

void ScrollRectHelper::PressLeft() { step_to(nowindex - 1); }
void ScrollRectHelper::PressRight() { step_to(nowindex + 1); }

void ScrollRectHelper::OnBeginDrag()
{
    isDrag = true;
    pos0 = current_position();
}

void ScrollRectHelper::OnEndDrag()
{
    isDrag = false;
    if (totalPages <= 1) {
        nowindex = 0;
        targetPos = 0;
        return;
    }
    const float s = listPageValue[1];
    float p = current_position();
    // However short, a drag that starts on a page lands on the neighbour it went towards.
    if (pos0 - p > 0)
        p -= s / 2;
    else
        p += s / 2;
    int best = 0;
    float best_distance = std::fabs(listPageValue[0] - p);
    for (std::size_t k = 1; k < listPageValue.size(); ++k) {
        float d = std::fabs(p - listPageValue[k]);
        if (d < best_distance) {
            best_distance = d;
            best = int(k);
        }
    }
    nowindex = best;
    targetPos = listPageValue[std::size_t(best)];
}

void ScrollRectHelper::on_update()
{
    if (!isDrag && srect) {
        float p = srect->horizontal_normalized_position();
        float t = std::clamp(float(delta_time()) * smooting, 0.0f, 1.0f);
        // The easing never quite arrives: within half a unit of the content (half a pixel at
        // most) it lands, so a slideshow at rest stops changing the screen.
        engine::Node* content = srect->content();
        const float width = content ? content->size().x : 0;
        if (width > 0 && std::fabs(targetPos - p) * width < 0.5f)
            t = 1;
        // Asked for less motion, a page is shown at once instead of sliding in.
        if (platform().reduced_motion)
            t = 1;
        // t == 1 must land exactly, whatever the rounding of p + (targetPos - p).
        srect->set_horizontal_normalized_position(t >= 1 ? targetPos : p + (targetPos - p) * t);
    }
    if (input().key_down(engine::Key::Left))
        PressLeft();
    if (input().key_down(engine::Key::Right))
        PressRight();
}

}
