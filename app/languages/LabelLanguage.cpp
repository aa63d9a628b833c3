#include "app/languages/LabelLanguage.h"

#include "app/languages/LanguageTag.h"
#include "app/languages/LingueMgr.h"
#include "app/guide/GuideContent.h"
#include "engine/ui/Hyphenator.h"
#include "engine/ui/TextSettings.h"

namespace guida {

void LabelLanguage::on_create()
{
    // The layout's own texts are Italian.
    engine::text_settings::set_language(std::string(LanguageTag::Italian));
}

void LabelLanguage::on_update()
{
    const GuideContent* m = guide;
    if (!m || !lingueHome)
        return;
    const auto& lingue = lingueHome->list_of_lingue;
    if (lingue.size() != m_preloaded) {
        for (const auto& l : lingue)
            engine::Hyphenator::preload(LanguageTag::for_lingua(l.lingua.value_or("")));
        m_preloaded = lingue.size();
    }
    engine::text_settings::set_language(std::string(LanguageTag::for_id(lingue, m->idLingua)));
}

}
