// Keeps the labels' language (which picks their hyphenation) on the chosen language: every
// frame it maps the guide's idLingua through the selector's list and LanguageTag. A language's
// dictionary is read only once it is chosen (TextSettings::set_language), off the frame
// thread. Sits on the controller's node.
#pragma once

#include "engine/core/Component.h"

namespace guida {

class GuideContent;
class LingueMgr;

class LabelLanguage : public engine::Component {
public:
    // Bound when the screens are built: the chosen language, and the selector's list.
    const GuideContent* guide { nullptr };
    const LingueMgr* lingueHome { nullptr };

protected:
    void on_create() override;
    void on_update() override;
};

}
