// One flag button of the language selector: the screen layout binds its press to
// OnBtn_ChangeLingua, LingueMgr sets its language number when it clones the button.
#pragma once

#include "engine/core/Component.h"

#include <string>

namespace guida {

class itemLingua : public engine::Component {
public:
    std::string idLingua;

    // Chooses this button's language with the picture of its own ImageView, then fires the
    // press action of the Button on the parent node (the container), as if it had been pressed.
    void OnBtn_ChangeLingua();
};

}
