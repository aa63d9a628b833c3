// Keeps the labels' language (which picks their hyphenation) on the chosen language: every
// frame it maps MANAGER::idLingua through the selector's list and LanguageTag. A language's
// dictionary is read only once it is chosen (TextSettings::set_language), off the frame
// thread. Sits on the controller's node.
#pragma once

#include "engine/core/Component.h"

namespace guida {

class LabelLanguage : public engine::Component {
protected:
    void on_create() override;
    void on_update() override;
};

}
