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
    // A result's own; the list marks its results after this.
    if (!snippet.empty()) {
        snippet.clear();
        Arrange();
    }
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
    if (imgChevron)
        imgChevron->set_shown(true);
    Arrange();
}

void itemVoce::Arrange()
{
    const bool detail = !dettaglio.empty() && txtDettaglio;
    const bool excerpt = !snippet.empty() && txtEstratto;
    if (txtDettaglio)
        txtDettaglio->node().set_shown(detail);
    if (txtEstratto)
        txtEstratto->node().set_shown(excerpt);
    if (!txtCategoria)
        return;
    // The lines under the name grow with the text size as the name does.
    const float scale = engine::TextSettings::of(node()).scale();
    const float detail_line = detail ? DetailHeight * scale : 0;
    const float excerpt_block = excerpt ? SnippetHeight * scale : 0;
    const Insets c = captionInsets;
    // From the top: the name, its second line, then the snippet, whose block ends the row (a
    // one-line snippet leaves the room at the bottom, not between the lines).
    if (detail) {
        engine::Node& n = txtDettaglio->node();
        n.set_size_delta({ n.size_delta().x, detail_line });
        n.set_anchored_position({ n.anchored_position().x, 18 + excerpt_block });
    }
    if (excerpt) {
        engine::Node& n = txtEstratto->node();
        n.set_size_delta({ n.size_delta().x, excerpt_block });
        // Growing with the text size, if less than the name: a long excerpt may shrink by a
        // quarter at text size 2, then loses words, cut with "…" where two lines end.
        txtEstratto->set_min_font_size(txtEstratto->font_size() * (1 + (scale - 1) / 2));
    }
    const float below = detail_line + excerpt_block;
    txtCategoria->node().stretch(c.left, c.bottom + below, c.right, c.top);
    if (fitRow)
        fitRow->set_label(txtCategoria, { c.left + c.right, c.bottom + c.top + below });
}

void itemVoce::OnBtn_ShowContent()
{
    if (navigator)
        start(navigator->SHOW_CONTENT(m_resources), "MANAGER.SHOW_CONTENT");
}

void itemVoce::ShowCaption(const std::string& idLingua)
{
    if (!categoria.empty() && txtCategoria)
        txtCategoria->set_text(text_for_language(categoria, idLingua));
    if (!dettaglio.empty() && txtDettaglio)
        txtDettaglio->set_text(text_for_language(dettaglio, idLingua));
    if (txtEstratto && txtEstratto->text() != snippet) {
        txtEstratto->set_text(snippet);
        Arrange();
    }
}

}
