/*
 * Fills one row of the list and what a tap on it opens. SetDati and SetDettaglio keep the texts of
 * all languages, and ShowCaption picks from them, so a change of language needs no new data. The
 * date and the open mark are worked out afresh by SubLine at each call, because they depend on the
 * clock and on the text settings.
 */
#include "app/list/itemVoce.h"

#include "app/languages/HoursText.h"
#include "app/content/LanguageText.h"
#include "app/guide/LocalClock.h"
#include "app/guide/SETTINGS.h"
#include "app/languages/AppTexts.h"
#include "app/guide/GuideContent.h"
#include "app/guide/Navigator.h"
#include "engine/core/Node.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/TextLabel.h"
#include "engine/ui/TextSettings.h"

namespace guida {

// A null picture, caption or resource list leaves what the row already had; the snippet is cleared
// in every case.
void itemVoce::SetDati(engine::PicturePtr m_imgIcona, const std::vector<std::string>* m_categoria, ResourceList m_res)
{
    snippet.clear(); // a result's own; the list marks its results after this
    if (m_imgIcona && imgIcona)
        imgIcona->set_picture(std::move(m_imgIcona));
    if (m_categoria)
        categoria = *m_categoria;
    if (m_res) {
        m_resources = std::move(m_res);
        // The mark stands for a choice: it shows from two resources on.
        if (imgCategoria)
            imgCategoria->set_shown(m_resources->size() > 1);
    }
    // Shown right away, not a frame later.
    if (guide)
        ShowCaption(guide->idLingua);
    // Needs m_scheda, which must be set before SetDati for the line to appear at once.
    ShowSubLine();
}

void itemVoce::SetDettaglio(std::vector<std::string> texts)
{
    dettaglio = std::move(texts);
    // Shown even when `texts` is empty; the second line is then hidden.
    if (imgChevron)
        imgChevron->set_shown(true);
    if (txtDettaglio)
        txtDettaglio->node().set_shown(!dettaglio.empty());
    if (guide)
        ShowCaption(guide->idLingua);
}

void itemVoce::OnBtn_ShowContent()
{
    // Without a navigator a tap does nothing.
    if (navigator)
        start(navigator->SHOW_CONTENT(m_resources), "MANAGER.SHOW_CONTENT");
}

std::string itemVoce::SubLine(bool spoken) const
{
    if (!m_scheda)
        return {};
    // The language comes from the node's text settings, not from the guide's idLingua.
    const LocalFormat format(engine::TextSettings::of(node()).language());
    std::string line;
    if (m_scheda->data)
        line = date_text(*m_scheda->data, format, DateLength::Short);
    if (m_scheda->orari_letti) {
        // Open or closed is judged at the moment of the call, so the line goes stale until it is
        // asked for again.
        const bool open = m_scheda->orari_letti->status_at(LocalClock::now(), PublicHolidays(SETTINGS::patronDay)).open;
        const std::string word = app_text(open ? app_texts::Open : app_texts::Closed);
        // The screen reader says the word alone, without the coloured dot.
        std::string mark = spoken ? word : open ? "<color=#2E7D32>\u25CF " + word + "</color>" : "<color=#B71C1C>\u25CF " + word + "</color>";
        // The separator appears only after a date; a card with hours alone starts with the mark.
        line += (line.empty() ? "" : spoken ? ", " : "  \u00B7  ") + mark;
    }
    return line;
}

void itemVoce::ShowSubLine()
{
    if (!txtData)
        return;
    const std::string line = SubLine();
    txtData->set_text(line);
    txtData->node().set_shown(!line.empty());
}

void itemVoce::ShowCaption(const std::string& idLingua)
{
    // An empty caption or detail leaves the label's text as it was, while the snippet below is
    // always written, so that clearing it removes the old excerpt.
    if (!categoria.empty() && txtCategoria)
        txtCategoria->set_text(text_for_language(categoria, idLingua));
    if (!dettaglio.empty() && txtDettaglio)
        txtDettaglio->set_text(text_for_language(dettaglio, idLingua));
    if (txtEstratto) {
        txtEstratto->set_text(snippet);
        txtEstratto->node().set_shown(!snippet.empty());
        // Growing with the text size by half as much as the name; a long excerpt then loses
        // words, cut with "…" where its two lines end, rather than shrinking further.
        const float scale = engine::TextSettings::of(node()).scale();
        // At font size 20 and a scale of 1.5 the smallest size is 25.
        txtEstratto->set_min_font_size(txtEstratto->font_size() * (1 + (scale - 1) / 2));
    }
}

}
