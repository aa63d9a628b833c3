// Keeps the labels' language (which picks their hyphenation) on the chosen language: every
// frame it maps the guide's idLingua through the selector's list and LanguageTag. Once the list
// is known it starts reading the dictionaries of all its languages, so switching is instant.
// Sits on the controller's node.
#pragma once

#include "engine/core/Component.h"

#include <cstddef>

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

private:
    std::size_t m_preloaded { 0 };
};

}
