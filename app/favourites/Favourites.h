// The cards a citizen starred, kept as the preference "Preferiti" by each card's folder in the
// documents (its stable identity: a content update renumbers the cards, not their folders), in
// the order they were starred. A starred card the content no longer has drops out unseen.
#pragma once

#include "app/content/classScheda.h"
#include "app/guide/GuideContent.h"

#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Preferences;
}

namespace guida {

class Favourites {
public:
    static constexpr std::string_view PreferenceKey { "Preferiti" };

    explicit Favourites(engine::Preferences& preferences);

    bool contains(std::string_view folder) const;
    // Stars or unstars the card with this folder and saves the choice; an empty folder or one
    // with a line break is no card's and changes nothing.
    void toggle(std::string_view folder);
    const std::vector<std::string>& folders() const { return m_folders; }

    // The starred cards `guide` has, in the order they were starred.
    std::vector<SchedaPtr> cards(const GuideContent& guide) const;

private:
    void save();

    engine::Preferences& m_preferences;
    std::vector<std::string> m_folders;
};

}
