// Moving between the screens: the home, the list levels and the card. MANAGER implements it;
// the rooms that open something (a list entry, a notification, search) take it bound when the
// screens are built, so none of them shows or hides a screen by hand.
#pragma once

#include "app/content/classResources.h"
#include "engine/core/Routine.h"

#include <string>
#include <vector>

namespace guida {

class Navigator {
public:
    virtual ~Navigator() = default;

    // Shows a level: its lone card, the level of its lone list, or its entries (a new level on
    // the stack). The routine belongs to whoever starts it.
    virtual engine::Routine<> SHOW_CONTENT(ResourceList m_res) = 0;
    // One level down the stack; home from the lowest.
    virtual void OnBtn_BackVoci() = 0;
    virtual void OnBtn_BackToHome() = 0;
    // The events list, as a tapped notification opens it.
    virtual void ShowNews() = 0;
    // The card whose folder is `folder`, over the home (a shared link, a notification naming
    // it); false, and nothing changes, when the guide has no such card.
    virtual bool OpenScheda(const std::string& folder) = 0;
    // The starred cards as a list level, titled `title` (always a list, even of one).
    virtual void ShowFavourites(const std::string& title) = 0;
    // The levels shown, the lowest first.
    virtual const std::vector<ResourceList>& stack() const = 0;

    // --- search ---
    // The results become the only level, titled `title`; what they had led to (a card, a
    // list) is left.
    virtual void ShowResults(const ResourceList& results, const std::string& title) = 0;
    // The results worked out again (another language): the new title, and the level rebuilt
    // when it is the one on top.
    virtual void RefreshResults(const ResourceList& results, const std::string& title) = 0;
    // Leaves the results and what they led to, for the home.
    virtual void CloseResults() = 0;
};

}
