/*
 * Polls the gallery's scroller every frame and turns its page count and current page into counter
 * text, visible controls and the one focusable slide. Without a scroller nothing is touched.
 * Arrows and extra nodes are switched only when their state differs.
 */
#include "app/screens/PageIndicator.h"

#include "app/gallery/ScrollRectHelper.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/Node.h"
#include "engine/ui/FocusManager.h"
#include "engine/ui/Focusable.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/TextLabel.h"

namespace guida::screens {

void PageIndicator::on_update()
{
    if (!pages)
        return;
    const bool several = pages->totalPages >= 2;
    if (counter) {
        counter->set_text(several ? pages->PageText() : std::string());
        counter->set_enabled(several);
    }
    if (backdrop)
        backdrop->set_enabled(several);
    for (engine::Node* n : multi_page_only)
        if (n && n->shown() != several)
            n->set_shown(several);
    engine::FocusManager* focus = loop() ? engine::FocusManager::of(*loop()) : nullptr;
    auto show_if = [focus](engine::Node* n, bool on, engine::Node* other) {
        if (!n || n->shown() == on)
            return;
        // The arrow that reached the end hands the keyboard focus to the one that goes back.
        const bool had_focus = !on && focus && focus->focused() == n;
        n->set_shown(on);
        if (had_focus && other && other->shown())
            focus->set_focus(other);
    };
    // With 3 pages, index 0 hides previous, 1 shows both and 2 hides next. Previous is settled
    // first, so it is already shown when next hands it the focus.
    show_if(previous, several && pages->nowindex > 0, next);
    show_if(next, several && pages->nowindex < pages->totalPages - 1, previous);
    if (slides) {
        int k = 0;
        for (auto& slide : slides->children()) {
            // Slides awaiting removal are not counted, or k would stop matching nowindex.
            if (slide->removal_pending())
                continue;
            if (auto* focus = slide->get_component<engine::Focusable>())
                focus->set_focusable(k == pages->nowindex);
            ++k;
        }
    }
}

}
