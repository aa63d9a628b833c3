// The guide's search: the index of every card and list reachable from the home, built once
// after the structure walk; the query typed in the home's field; and the results level of the
// list screen, titled "Cerca: <query>", where matches found only in another language carry
// that language's flag. The results are a level of the list stack like any list: what a result
// opens returns to them, and the way home ends the search. Searching makes no request.
#pragma once

#include "app/content/classResources.h"
#include "app/search/SearchIndex.h"
#include "engine/core/Component.h"

#include <functional>
#include <string>
#include <vector>

namespace engine {
class TextField;
}

namespace guida {

class GuideContent;
class Navigator;
class itemVoce;

class SearchMgr : public engine::Component {
public:
    using Panel = engine::Node;

    // Entries shown at most; the rest is counted in a line under them (a longer query narrows).
    static constexpr std::size_t MaxShown = 100;

    // The home's search field, where a search starts, and the results screen's own, where
    // typing goes on once the results cover the home; both always show the same query.
    engine::TextField* txtCerca { nullptr };
    engine::TextField* txtCercaVoci { nullptr };
    // Lays the list screen out for the results (true) or for a plain list (false).
    std::function<void(bool)> onLayout;
    // The guide searched (its language and stack) and the navigator that shows the results.
    GuideContent* guide { nullptr };
    Navigator* navigator { nullptr };

    // From the guide's records, once the structure walk has filled them.
    void BuildIndex(const GuideContent& content);
    // The field's text changed: search again and show the results level, or leave it when the
    // query has no words.
    void OnQueryChanged(const std::string& text);
    // Empties the query and the field and forgets the results (the way home).
    void EndSearch();

    // --- for the list screen's rebuild ---
    bool IsResults(const ResourceList& list) const { return list && list == m_results; }
    // Marks the entry at `position` of the results with its language's flag when it was found
    // in another language.
    void MarkEntry(itemVoce& entry, std::size_t position) const;
    // The words around the match of the result at `position`, marked, when the match is not
    // the title alone; empty otherwise.
    std::string Snippet(std::size_t position) const;
    // Adds the line under the entries: nothing found, or how many are not shown.
    void AddFootnote(Panel& container) const;

    const std::string& query() const { return m_query; }
    const std::vector<search::Hit>& hits() const { return m_hits; }
    const search::SearchIndex& index() const { return m_index; }
    // Whether the results level is on the list stack.
    bool searching() const;

protected:
    // Follows a change of language while the results are up, and keeps the layout in step.
    void on_update() override;

private:
    void Search();
    void ShowResults();
    void CloseResults();
    void SyncFields(const std::string& text);
    // "Cerca: <query>" in the chosen language.
    std::string Title() const;
    void Layout();

    search::SearchIndex m_index;
    ResourceList m_results { make_resource_list() };
    std::vector<search::Hit> m_hits;
    std::string m_query;
    std::string m_language;
    bool m_laid_out_for_results { false };
};

}
