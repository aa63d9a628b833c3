/*
 * Sets the text language on its node, Italian at creation and then the guide's chosen one, looked
 * up again every frame.
 */
#include "app/languages/LabelLanguage.h"

#include "app/languages/LanguageTag.h"
#include "app/languages/LingueMgr.h"
#include "app/guide/GuideContent.h"
#include "engine/core/Node.h"
#include "engine/ui/TextSettings.h"

namespace guida {

void LabelLanguage::on_create()
{
    // The layout's own texts are Italian.
    engine::TextSettings::of(node()).set_language(std::string(LanguageTag::Italian));
}

void LabelLanguage::on_update()
{
    const GuideContent* m = guide;
    // Until both are bound, the language set at creation stays.
    if (!m || !lingueHome)
        return;
    const auto& lingue = lingueHome->list_of_lingue;
    engine::TextSettings::of(node()).set_language(std::string(LanguageTag::for_id(lingue, m->idLingua)));
}

}
