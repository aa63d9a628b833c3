/*
 * Adds up frame time while nothing holds the slideshow and turns the page when the interval is
 * full. held() is asked afresh on each update, and a hold throws away the time gathered so far, so
 * a full wait follows its release.
 */
#include "app/screens/SlideshowTimer.h"

#include "app/access/ScreenReader.h"
#include "app/gallery/ScrollRectHelper.h"
#include "app/guide/AppPlatform.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/Input.h"
#include "engine/core/Node.h"
#include "engine/ui/FocusManager.h"

namespace guida {

bool SlideshowTimer::held() const
{
    if (!pages || pages->totalPages < 2 || pages->isDrag)
        return true;
    if (platform().reduced_motion)
        return true;
    if (ScreenReader::instance && ScreenReader::instance->enabled())
        return true;
    if (covered && covered())
        return true;
    for (const engine::Touch& t : input().touches())
        if (node().contains_screen_point(t.position))
            return true;
    if (input().primary_button() && node().contains_screen_point(input().pointer_position()))
        return true;
    // Walks up from the focused node, so focus on a descendant holds the pages too.
    if (loop())
        if (engine::FocusManager* focus = engine::FocusManager::of(*loop()))
            for (const engine::Node* n = focus->focused(); n; n = n->parent())
                if (n == &node())
                    return true;
    return false;
}

void SlideshowTimer::on_update()
{
    m_running = !held();
    if (!pages || !m_running || pages->nowindex != m_last_page) {
        m_waited = 0;
        if (pages)
            m_last_page = pages->nowindex;
        return;
    }
    m_waited += delta_time();
    if (m_waited < IntervalSeconds)
        return;
    m_waited = 0;
    // After the last page comes the first: with three pages, index 2 is followed by 0.
    const int following = pages->nowindex + 1 < pages->totalPages ? pages->nowindex + 1 : 0;
    pages->GoTo(following);
    // Read back after GoTo so that a turn made here is not taken for a page chosen by the user.
    m_last_page = pages->nowindex;
}

}
