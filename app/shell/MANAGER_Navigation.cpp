// Navigation between home, list screen and card screen.
#include "app/access/ScreenReader.h"
#include "app/card/ContactValue.h"
#include "app/card/SchedaMgr.h"
#include "app/content/LanguageText.h"
#include "app/gallery/GalleryMgr.h"
#include "app/gallery/ScrollRectHelper.h"
#include "app/search/SearchMgr.h"
#include "app/shell/MANAGER.h"
#include "app/favourites/Favourites.h"
#include "app/guide/AppPlatform.h"
#include "app/guide/LocalClock.h"
#include "app/languages/AppTexts.h"
#include "app/list/DatedOrder.h"
#include "app/list/GroupHeading.h"
#include "app/list/itemVoce.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/Log.h"
#include "engine/core/Text.h"
#include "engine/ui/Button.h"
#include "engine/ui/TextLabel.h"

#include <algorithm>
#include <optional>

namespace guida {

namespace {

// What a card's row says under its name: its address or its first contact value, else the
// level it is listed in.
std::vector<std::string> row_detail(const classScheda& card, const std::vector<std::string>& level)
{
    for (int line = 0; line < 7; ++line)
        if (const info* record = record_for_line(card.infos, line); record && SchedaMgr::line_for(*record) == line)
            if (std::string value = contact_value(*record); !value.empty())
                return { value };
    return level;
}

}

// Level 0 is the category, whose title is kept in m_category_title. Deeper levels hold only the
// list itself, so the name is found by looking for the record that shares that very list. A list
// that belongs to no record has no name.
std::vector<std::string> MANAGER::LevelName(std::size_t level) const
{
    if (level == 0 || level >= parentRes.size())
        return { m_category_title };
    for (const VociPtr& list : list_of_all_liste)
        if (list && list->list_of_resources == parentRes[level])
            return list->categoria;
    return {};
}

void MANAGER::ShowWhereOneIs()
{
    if (!txtTitoloVoci || parentRes.empty())
        return;
    // "Mangiare › Ristoranti": the category, then each list below it.
    std::string title = m_category_title;
    // Starts at 1 because the category already opens the title. A level without a name in the
    // current language is left out together with its separator.
    for (std::size_t level = 1; level < parentRes.size(); ++level)
        if (std::string name = text_for_language(LevelName(level), idLingua); !name.empty())
            title += " \u203A " + name;
    txtTitoloVoci->set_text(title);
}

// Does not empty parentRes. OpenScheda and ShowFavourites do that beforehand, so that the new list
// becomes level 0, the one m_category_title names.
void MANAGER::ShowCategory(const ResourceList& list, const std::string& title)
{
    // Button labels may be broken over two lines, while the title is a single one:
    // "Dove\nmangiare" becomes "Dove mangiare".
    m_category_title = engine::text::replace_all(title, "\n", " ");
    if (txtTitoloVoci)
        txtTitoloVoci->set_text(m_category_title);
    // The routine runs up to its first wait before start returns, and the panel test below depends
    // on that.
    start(SHOW_CONTENT(list), "MANAGER.SHOW_CONTENT");
    // A lone card has switched the card panel on by now.
    if (pnlScheda && !pnlScheda->active()) {
        if (pnlVoci)
            pnlVoci->set_shown(true);
        pnlScheda->set_shown(false);
    }
}

namespace {

classResources card_entry(const SchedaPtr& card)
{
    classResources entry;
    entry.id_classScheda = card->id;
    // -1 marks the entry as not being a list, so SHOW_CONTENT and the row builder treat it as a
    // card.
    entry.id_classVoci = -1;
    return entry;
}

// Refills the given list in place. The list object stays the same, so the comparisons of
// resPreferiti with parentRes and m_res still hold after a refresh. Without preferences the list
// ends up empty.
void fill_favourites(std::vector<classResources>& level, const GuideContent& guide)
{
    level.clear();
    if (platform().prefs)
        for (const SchedaPtr& card : Favourites(*platform().prefs).cards(guide))
            level.push_back(card_entry(card));
}

}

bool MANAGER::OpenScheda(const std::string& folder)
{
    SchedaPtr card = scheda_by_folder(folder);
    if (!card)
        return false;
    // Going home first empties parentRes and ends a search. The one-card list is then opened by
    // SHOW_CONTENT directly as a card and is not added to parentRes.
    OnBtn_BackToHome();
    auto single = make_resource_list();
    single->push_back(card_entry(card));
    ShowCategory(single, "");
    return true;
}

void MANAGER::RefreshFavourites()
{
    // Redraws only when the favourites are the deepest level. An open card is not a level of its
    // own, so a change made on a card opened from the favourites still reaches the list beneath
    // it.
    if (!resPreferiti || parentRes.empty() || parentRes.back() != resPreferiti)
        return;
    fill_favourites(*resPreferiti, *this);
    start(SHOW_CONTENT(resPreferiti), "MANAGER.SHOW_CONTENT");
}

void MANAGER::ShowFavourites(const std::string& title)
{
    resPreferiti = make_resource_list();
    fill_favourites(*resPreferiti, *this);
    parentRes.clear();
    ShowCategory(resPreferiti, title);
    // Favourites stay a list even with a single card. ShowCategory shows the list panel only when
    // a card panel exists and is off, so it is switched on here in any case.
    if (pnlVoci)
        pnlVoci->set_shown(true);
}

namespace {

// Gives the text to put above a group of dated rows, or null for rows that belong to no group.
const AppText* heading_of(DatedRow::Group group)
{
    switch (group) {
    case DatedRow::Group::Today:
        return &app_texts::Today;
    case DatedRow::Group::ThisWeek:
        return &app_texts::ThisWeek;
    case DatedRow::Group::Later:
        return &app_texts::Later;
    case DatedRow::Group::Past:
        return &app_texts::Past;
    case DatedRow::Group::None:
        break;
    }
    return nullptr;
}

}

// Tries the control names in order and presses the first one that exists and has a Button, so the
// order decides what is closed first. One key press closes one thing.
void MANAGER::OnBackKey()
{
    // The start-up's loading cover takes no back.
    if (!loop() || (pnlLOADING && pnlLOADING->active()))
        return;
    // The back control of whatever lies on top, pressed as a finger would press it; on the
    // home there is none and nothing happens.
    for (const char* name : { "BtnCloseWebView", "BtnBackFromMap", "BtnCloseScheda", "BtnBackVoci", "pnlContainerButtons" })
        if (engine::Node* control = loop()->find_node(name))
            if (auto* button = control->get_component<engine::Button>()) {
                button->press();
                return;
            }
}

static std::string label_text(engine::TextLabel* label) { return label ? label->text() : std::string(); }

void MANAGER::OnBtn_ShowNotizie(engine::TextLabel* t) { ShowCategory(resNotizie, label_text(t)); }
void MANAGER::OnBtn_ShowMangiare(engine::TextLabel* t) { ShowCategory(resMangiare, label_text(t)); }
void MANAGER::OnBtn_ShowShop(engine::TextLabel* t) { ShowCategory(resShop, label_text(t)); }
void MANAGER::OnBtn_ShowSport(engine::TextLabel* t) { ShowCategory(resSport, label_text(t)); }
void MANAGER::OnBtn_ShowServizi(engine::TextLabel* t) { ShowCategory(resServizi, label_text(t)); }
void MANAGER::OnBtn_ShowProdotti(engine::TextLabel* t) { ShowCategory(resProdotti, label_text(t)); }

// Without a label the title falls back to "NEWS", where the other categories get an empty one.
void MANAGER::OnBtn_ShowEventi(engine::TextLabel* t)
{
    ShowCategory(resEventi, t ? t->text() : std::string("NEWS"));
    engine::log::info("CARICATO EVENTI");
}

void MANAGER::OnBtn_ShowPreferiti(engine::TextLabel* t) { ShowFavourites(label_text(t)); }

void MANAGER::ShowNews()
{
    if (!resEventi || resEventi->empty())
        return;
    ShowCategory(resEventi, "NEWS");
}

// Decides what a list looks like on screen. A lone card opens as a card, a lone sublist is entered
// at once, and anything else becomes rows in the list panel. Search results and favourites always
// take the last way, whatever their size. Only that last way adds a level to parentRes, so neither
// cards nor sublists passed through are stops on the way back.
engine::Routine<> MANAGER::SHOW_CONTENT(ResourceList m_res)
{
    // The loading screen belongs to the start-up: a card or list is on screen in the frame
    // of the tap, its pictures filling in.
    if (!m_res)
        m_res = resNotizie;
    // The search results are always a list, even of one: a query must not open a card by itself.
    const bool results = mgrCerca && mgrCerca->IsResults(m_res);
    // The null test matters: before the favourites are first opened resPreferiti may be null, and
    // two null lists would otherwise compare equal.
    const bool favourites = m_res && m_res == resPreferiti;
    if (!results && !favourites && m_res && m_res->size() == 1 && (*m_res)[0].id_classScheda >= 0) {
        if (pnlScheda)
            pnlScheda->set_shown(true);
        SchedaPtr card = scheda((*m_res)[0].id_classScheda);
        if (card && mgrScheda)
            co_await start(mgrScheda->Init(card), "SchedaMgr.Init");
    } else if (!results && !favourites && m_res && m_res->size() == 1 && (*m_res)[0].id_classVoci >= 0) {
        const classResources& element = (*m_res)[0];
        ResourceList inner = element.m_resources;
        // An entry may carry its list itself; if not, the list is taken from the record with its
        // id. If that gives none either, the call below receives null and shows resNotizie.
        if (!inner)
            if (VociPtr list = lista(element.id_classVoci))
                inner = list->list_of_resources;
        co_await start(SHOW_CONTENT(inner), "MANAGER.SHOW_CONTENT");
        if (pnlVoci)
            pnlVoci->set_shown(true);
    } else if (m_res) {
        // Going back or refreshing shows a list that is already a level. Adding it again would
        // lengthen the title and make the back button stop twice at the same list.
        if (std::find(parentRes.begin(), parentRes.end(), m_res) == parentRes.end())
            parentRes.push_back(m_res);
        ShowWhereOneIs();
        // A level down or back up is a new screen to the reader, though the list panel stays.
        if (!results && ScreenReader::instance)
            ScreenReader::instance->screen_changed();
        // parentRes holds at least m_res by now, so the subtraction cannot wrap around.
        const std::vector<std::string> level = results ? std::vector<std::string> {} : LevelName(parentRes.size() - 1);
        if (pnlContainerVoci)
            pnlContainerVoci->remove_children(engine::Removal::AtEndOfFrame);
        // Iterate over a copy: a wait can't happen here, but the list is shared with the records.
        const std::vector<classResources> elements = *m_res;
        // Entries with dates: news newest first, events by when they are, under headings. The
        // search results keep their ranking and the favourites the order they were starred.
        std::vector<DatedRow> rows;
        if (!results && !favourites) {
            std::vector<std::optional<ContentDate>> dates;
            for (const classResources& element : elements) {
                SchedaPtr card = scheda(element.id_classScheda);
                // One date for each element, empty when the entry is not a card, so that index i
                // means the same in dates and in elements.
                dates.push_back(card ? card->data : std::nullopt);
            }
            // Judged by the first level, so a sublist reached from the events is ordered as events
            // too.
            const bool events = !parentRes.empty() && parentRes.front() == resEventi;
            rows = dated_order(dates, events ? DatedList::Events : DatedList::News, LocalClock::now());
        } else {
            for (std::size_t i = 0; i < elements.size(); ++i)
                rows.push_back({ DatedRow::Group::None, i });
        }
        DatedRow::Group group = DatedRow::Group::None;
        for (const DatedRow& row : rows) {
            const std::size_t position = row.index;
            const classResources& element = elements[position];
            // A heading is made only where the group changes. With the groups Today, Today, Later
            // there are two headings, before rows 0 and 2. Rows of group None at the start get
            // none, since that is the initial value.
            if (row.group != group && pnlContainerVoci && prefabIntestazioneVoci) {
                group = row.group;
                if (engine::Node* heading = engine::clone(prefabIntestazioneVoci, *pnlContainerVoci))
                    if (auto* h = heading->get_component<GroupHeading>())
                        h->word = heading_of(group);
            }
            engine::Node* clone = pnlContainerVoci ? engine::clone(prefabElementoVoci, *pnlContainerVoci) : nullptr;
            itemVoce* entry = clone ? clone->find_component_in_subtree<itemVoce>(engine::Search::IncludeInactive) : nullptr;
            if (SchedaPtr card = scheda(element.id_classScheda)) {
                // The row is given a list holding just this entry, the form that SHOW_CONTENT
                // opens directly as a card. A sublist's row below gets the whole sublist instead.
                auto single = make_resource_list();
                single->push_back(element);
                if (entry) {
                    entry->m_scheda = card;
                    entry->SetDati(card->icona, &card->categoria, single);
                    entry->SetDettaglio(row_detail(*card, level));
                }
            } else if (VociPtr list = lista(element.id_classVoci)) {
                if (entry)
                    entry->SetDati(list->icona, &list->categoria, list->list_of_resources);
            } else {
                engine::log::error("QUI NON DOVREI MAI ENTRARE");
            }
            // Passes the position in the result list, not a count of rows, so the mark belongs to
            // the right result.
            if (results && entry)
                mgrCerca->MarkEntry(*entry, position);
        }
        if (results && pnlContainerVoci)
            mgrCerca->AddFootnote(*pnlContainerVoci);
        // An empty favourites list would leave a blank panel, so a note is put where the rows
        // would be.
        if (favourites && elements.empty() && pnlContainerVoci) {
            engine::Node& note = pnlContainerVoci->add_child("txtNessunPreferito");
            note.set_size_delta({ 1000, 200 });
            auto& label = note.add_component<engine::TextLabel>(app_text(app_texts::NoFavourites));
            label.set_font_size(40);
            label.set_alignment(engine::TextAlign::Center);
            label.set_wrap(engine::Wrap::Words);
            label.set_color({ 0.46f, 0.44f, 0.41f, 1 });
        }
    }
    // Whoever awaits this routine goes on one frame later, while the rows themselves are already
    // built in the frame of the call.
    co_await engine::NextFrame {};
}

void MANAGER::OnBtn_BackVoci()
{
    std::size_t n = parentRes.size();
    if (n < 2) {
        OnBtn_BackToHome();
        return;
    }
    // With three levels n is 3: after the pop two remain, and parentRes[1] is the new last one.
    // SHOW_CONTENT finds it there and does not add it again. With fewer than two levels there is
    // no list to return to, hence the way home above.
    parentRes.pop_back();
    start(SHOW_CONTENT(parentRes[n - 2]), "MANAGER.SHOW_CONTENT");
}

// Returns to the home from any depth: no levels, no search, the list, card and web panels off, and
// the home gallery's scroller reset.
void MANAGER::OnBtn_BackToHome()
{
    parentRes.clear();
    if (mgrCerca)
        mgrCerca->EndSearch();
    if (pnlVoci)
        pnlVoci->set_shown(false);
    if (pnlScheda)
        pnlScheda->set_shown(false);
    if (pnlWebView)
        pnlWebView->set_shown(false);
    if (galleryHome && galleryHome->m_scroller)
        galleryHome->m_scroller->Reset();
}

void MANAGER::ShowResults(const ResourceList& results, const std::string& title)
{
    // Typing always shows the results of what is typed: whatever they led to is left.
    parentRes.clear();
    if (pnlScheda)
        pnlScheda->set_shown(false);
    m_category_title = title;
    if (txtTitoloVoci)
        txtTitoloVoci->set_text(title);
    start(SHOW_CONTENT(results), "MANAGER.SHOW_CONTENT");
    // SHOW_CONTENT fills the list but does not switch its panel on when it builds rows, so that is
    // done here.
    if (pnlVoci)
        pnlVoci->set_shown(true);
}

// Updates results that may lie under a deeper list. The title always changes, because the search
// is level 0 of the path, but rows are rebuilt only when the results are the deepest level;
// otherwise the list being read would be replaced.
void MANAGER::RefreshResults(const ResourceList& results, const std::string& title)
{
    m_category_title = title;
    if (txtTitoloVoci)
        txtTitoloVoci->set_text(title);
    ShowWhereOneIs();
    if (!parentRes.empty() && parentRes.back() == results)
        start(SHOW_CONTENT(results), "MANAGER.SHOW_CONTENT");
}

// Leaves the result screens without calling EndSearch, unlike OnBtn_BackToHome, and touches
// neither the web panel nor the gallery.
void MANAGER::CloseResults()
{
    parentRes.clear();
    if (pnlVoci)
        pnlVoci->set_shown(false);
    if (pnlScheda)
        pnlScheda->set_shown(false);
}

}
