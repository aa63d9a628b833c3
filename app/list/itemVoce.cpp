#include "app/list/itemVoce.h"

#include "app/content/LanguageText.h"
#include "app/guide/GuideContent.h"
#include "app/guide/Navigator.h"
#include "engine/core/Node.h"
#include "engine/ui/FitToText.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/TextLabel.h"
#include "engine/ui/TextSettings.h"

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

void itemVoce::SetDettaglio(std::vector<std::string> texts)
{
    dettaglio = std::move(texts);
    const bool shown = !dettaglio.empty();
    if (imgChevron)
        imgChevron->set_shown(true);
    if (txtDettaglio)
        txtDettaglio->node().set_shown(shown);
    if (!shown || !txtCategoria)
        return;
    // The second line grows with the text size as the name does.
    const float line = DetailHeight * engine::TextSettings::of(node()).scale();
    if (txtDettaglio) {
        engine::Node& n = txtDettaglio->node();
        n.set_size_delta({ n.size_delta().x, line });
    }
    const Insets c = captionInsets;
    txtCategoria->node().stretch(c.left, c.bottom + line, c.right, c.top);
    if (fitRow)
        fitRow->set_label(txtCategoria, { c.left + c.right, c.bottom + c.top + line });
}

void itemVoce::OnBtn_ShowContent()
{
    if (navigator)
        start(navigator->SHOW_CONTENT(m_resources), "MANAGER.SHOW_CONTENT");
}

void itemVoce::ShowCaption(const std::string& idLingua)
{
    if (!categoria.empty() && txtCategoria) {
        const std::string& caption = text_for_language(categoria, idLingua);
        txtCategoria->set_text(snippet.empty() ? caption : caption + "\n" + snippet);
    }
    if (!dettaglio.empty() && txtDettaglio)
        txtDettaglio->set_text(text_for_language(dettaglio, idLingua));
}

}
