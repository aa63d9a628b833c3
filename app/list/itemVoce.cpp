#include "app/list/itemVoce.h"

#include "app/content/LanguageText.h"
#include "app/guide/GuideContent.h"
#include "app/guide/Navigator.h"
#include "engine/core/Node.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/TextLabel.h"

namespace guida {

void itemVoce::SetDati(engine::PicturePtr m_imgIcona, const std::vector<std::string>* m_categoria, ResourceList m_res)
{
    snippet.clear(); // a result's own; the list marks its results after this
    if (m_imgIcona && imgIcona)
        imgIcona->set_picture(std::move(m_imgIcona));
    if (m_categoria)
        categoria = *m_categoria;
    if (m_res) {
        m_resources = std::move(m_res);
        if (imgCategoria)
            imgCategoria->set_shown(m_resources->size() > 1);
    }
}

void itemVoce::OnBtn_ShowContent()
{
    if (navigator)
        start(navigator->SHOW_CONTENT(m_resources), "MANAGER.SHOW_CONTENT");
}

void itemVoce::ShowCaption(const std::string& idLingua)
{
    if (categoria.empty() || !txtCategoria)
        return;
    const std::string& caption = text_for_language(categoria, idLingua);
    txtCategoria->set_text(snippet.empty() ? caption : caption + "\n" + snippet);
}

}
