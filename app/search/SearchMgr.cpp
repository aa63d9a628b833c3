#include "app/search/SearchMgr.h"

#include "app/content/LanguageText.h"
#include "app/languages/AppTexts.h"
#include "app/languages/LanguageTag.h"
#include "app/languages/LingueMgr.h"
#include "app/search/GuideSources.h"
#include "app/search/SearchFold.h"
#include "app/search/SearchSnippet.h"
#include "app/guide/GuideContent.h"
#include "app/guide/Navigator.h"
#include "app/list/itemVoce.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Text.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/TextField.h"
#include "engine/ui/TextSettings.h"
#include "engine/ui/TextLabel.h"

#include <algorithm>

namespace guida {

void SearchMgr::BuildIndex(const GuideContent& content)
{
    m_index.build(search::guide_sources(content.home_categories(), content.list_of_all_schede, content.list_of_all_liste));
    engine::log::info("<color=yellow>RICERCA: " + std::to_string(m_index.size()) + " schede e liste, " + std::to_string(m_index.vocabulary_size())
            + " parole</color>",
        engine::LogGate::DevEnvironment);
    // A query typed before the guide was there is answered now.
    if (!m_query.empty())
        OnQueryChanged(m_query);
}

void SearchMgr::OnQueryChanged(const std::string& text)
{
    m_query = text;
    SyncFields(text);
    if (!guide || !navigator)
        return;
    if (search::folded_words(text).empty()) {
        m_hits.clear();
        m_results->clear();
        // Letters deleted in the results' field keep the results screen, empty, to type again;
        // Escape (which leaves the field first) and an empty home field leave it.
        if (txtCercaVoci && txtCercaVoci->has_focus() && searching())
            navigator->RefreshResults(m_results, Title());
        else
            CloseResults();
        return;
    }
    Search();
    ShowResults();
}

void SearchMgr::SyncFields(const std::string& text)
{
    for (engine::TextField* field : { txtCerca, txtCercaVoci })
        if (field && field->text() != text)
            field->set_text(text);
}

void SearchMgr::Search()
{
    m_language = guide ? guide->idLingua : std::string();
    m_hits = m_index.search(m_query, language_index(m_language));
    m_results->clear();
    for (std::size_t i = 0; i < m_hits.size() && i < MaxShown; ++i) {
        const search::Hit& h = m_hits[i];
        classResources r;
        r.id_classScheda = h.kind == search::Kind::Scheda ? h.id : -1;
        r.id_classVoci = h.kind == search::Kind::Lista ? h.id : -1;
        m_results->push_back(r);
    }
}

void SearchMgr::ShowResults()
{
    if (!navigator)
        return;
    // Asked before the results cover the home, which takes the focus from its field.
    const bool typing_at_home = txtCerca && txtCerca->has_focus();
    navigator->ShowResults(m_results, Title());
    Layout();
    // The results cover the home: typing goes on in their own field.
    if (typing_at_home && txtCercaVoci)
        txtCercaVoci->focus();
}

void SearchMgr::CloseResults()
{
    if (!navigator || !searching())
        return;
    const bool typing = txtCercaVoci && txtCercaVoci->has_focus();
    navigator->CloseResults();
    Layout();
    // All deleted: the home's field takes over, so typing can start again.
    if (typing && txtCerca)
        txtCerca->focus();
}

void SearchMgr::EndSearch()
{
    m_query.clear();
    m_hits.clear();
    m_results->clear();
    for (engine::TextField* field : { txtCerca, txtCercaVoci })
        if (field) {
            field->set_text({});
            field->blur();
        }
    Layout();
}

bool SearchMgr::searching() const
{
    if (!navigator)
        return false;
    const std::vector<ResourceList>& levels = navigator->stack();
    return std::find(levels.begin(), levels.end(), m_results) != levels.end();
}

std::string SearchMgr::Snippet(std::size_t position) const
{
    if (!guide || position >= m_hits.size())
        return {};
    const search::Hit& hit = m_hits[position];
    if (hit.rank == search::Rank::TitleStart || (hit.rank == search::Rank::TitleWords && !hit.forgiven))
        return {};
    const std::string language = hit.other_language >= 0 ? std::to_string(hit.other_language + 1) : guide->idLingua;
    std::vector<const std::vector<std::string>*> fields;
    if (hit.kind == search::Kind::Scheda) {
        if (SchedaPtr card = guide->scheda(hit.id))
            fields = { &card->descrizione, &card->categoria, &card->titolo };
    } else if (VociPtr list = guide->lista(hit.id)) {
        fields = { &list->categoria };
    }
    // The field that made the match, best evidence first.
    if (hit.rank == search::Rank::Categoria && fields.size() == 3)
        std::swap(fields[0], fields[1]);
    // At a large text size two lines hold few words: the match starts the excerpt sooner.
    const int words_before = engine::TextSettings::of(node()).scale() > 1.4f ? 1 : 3;
    for (const auto* field : fields) {
        std::string text = search::snippet(text_for_language(*field, language), m_query, words_before);
        if (!text.empty())
            return text;
    }
    return {};
}

void SearchMgr::MarkEntry(itemVoce& entry, std::size_t position) const
{
    entry.snippet = Snippet(position);
    entry.ShowCaption(guide ? guide->idLingua : std::string());
    if (!entry.imgLingua)
        return;
    const int other = position < m_hits.size() ? m_hits[position].other_language : -1;
    engine::Node& marker = entry.imgLingua->node();
    marker.set_shown(other >= 0);
    if (other < 0)
        return;
    // The flag of the language the match was found in; its tag where the flag is missing.
    const std::string number = std::to_string(other + 1);
    const classLingue* lingua = nullptr;
    if (LingueMgr::instance)
        for (const auto& l : LingueMgr::instance->list_of_lingue)
            if (l.id && *l.id == number)
                lingua = &l;
    engine::PicturePtr flag = lingua ? lingua->image : nullptr;
    entry.imgLingua->set_picture(flag);
    entry.imgLingua->set_enabled(bool(flag));
    if (entry.txtLingua) {
        std::string tag(LanguageTag::for_lingua(lingua && lingua->lingua ? *lingua->lingua : std::string()));
        std::transform(tag.begin(), tag.end(), tag.begin(), [](char c) { return char(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c); });
        entry.txtLingua->set_text(flag ? std::string() : (lingua ? tag : number));
    }
}

void SearchMgr::AddFootnote(Panel& container) const
{
    std::string text;
    if (m_hits.empty() && !search::folded_words(m_query).empty())
        text = app_text(app_texts::NoResults);
    else if (m_hits.size() > MaxShown)
        text = app_text(app_texts::MoreResults, { std::to_string(m_hits.size() - MaxShown) });
    if (text.empty())
        return;
    Panel& note = container.add_child("txtNessunRisultato");
    note.set_size_delta({ 1000, 140 });
    auto& label = note.add_component<engine::TextLabel>(text);
    label.set_font_size(44);
    label.set_alignment(engine::TextAlign::Center);
    label.set_color({ 0.46f, 0.44f, 0.41f, 1 });
}

void SearchMgr::on_update()
{
    Layout();
    for (engine::TextField* field : { txtCerca, txtCercaVoci })
        if (field)
            field->set_placeholder(app_text(app_texts::SearchField));
    if (!guide || !navigator || guide->idLingua == m_language || !searching())
        return;
    // Another language: the groups change (what was found only elsewhere may now be found in
    // the chosen language), so the results are worked out again.
    Search();
    navigator->RefreshResults(m_results, Title());
}

std::string SearchMgr::Title() const
{
    const std::string query(engine::text::trim(m_query));
    return query.empty() ? app_text(app_texts::SearchField) : app_text(app_texts::SearchTitle, { query });
}

void SearchMgr::Layout()
{
    const bool results = searching();
    if (results == m_laid_out_for_results)
        return;
    m_laid_out_for_results = results;
    if (onLayout)
        onLayout(results);
}

}
