// A heading between the entries of a list ("Oggi", "Questa settimana"): one of the app's own
// words, kept in the chosen language.
#pragma once

#include "app/languages/AppTexts.h"
#include "engine/core/Component.h"

namespace engine {
class TextLabel;
}

namespace guida {

class GroupHeading : public engine::Component {
public:
    const AppText* word { nullptr };
    engine::TextLabel* txtIntestazione { nullptr };

protected:
    void on_update() override;
};

}
