/*
 * Passes a pressed flag button's language and picture to the LingueMgr instance, then presses the
 * Button on the parent node, which happens even without an instance.
 */
#include "app/languages/itemLingua.h"

#include "app/languages/LingueMgr.h"
#include "engine/core/Node.h"
#include "engine/ui/Button.h"
#include "engine/ui/ImageView.h"

namespace guida {

void itemLingua::OnBtn_ChangeLingua()
{
    if (LingueMgr::instance) {
        auto* image = node().get_component<engine::ImageView>();
        if (!image)
            image = node().find_component_in_subtree<engine::ImageView>(engine::Search::IncludeInactive);
        // Without an ImageView the language still changes, with a null picture.
        LingueMgr::instance->ChangeLingua(idLingua, image ? image->picture() : nullptr);
    }
    if (auto* container = node().parent())
        if (auto* button = container->get_component<engine::Button>())
            button->press();
}

}
