// Starred cards: kept by folder across restarts and content updates that renumber the cards.
#include "app/favourites/Favourites.h"

#include "network_fixture.h"

#include "engine/storage/DataFolder.h"
#include "engine/storage/Preferences.h"

#include <gtest/gtest.h>

namespace guida::testing {
namespace {

// A guide whose cards are the given folders, numbered in that order.
class Guide : public GuideContent {
public:
    explicit Guide(std::vector<std::string> folders)
    {
        for (auto& folder : folders) {
            auto card = std::make_shared<classScheda>();
            card->id = int(list_of_all_schede.size());
            card->local_folder_path = folder;
            list_of_all_schede.push_back(card);
        }
    }
};

std::vector<std::string> folders_of(const std::vector<SchedaPtr>& cards)
{
    std::vector<std::string> out;
    for (auto& c : cards)
        out.push_back(c->local_folder_path);
    return out;
}

TEST(Favourites, KeptByFolderAcrossARestartAndAContentUpdate)
{
    network_test::TempFolder temp;
    engine::DataFolder folder(temp.path().string());
    {
        engine::Preferences prefs(folder);
        Favourites favourites(prefs);
        favourites.toggle("mangiare/ristoranti/la-torre");
        favourites.toggle("servizi/farmacia");
        favourites.toggle("eventi/sagra");
        favourites.toggle("eventi/sagra"); // unstarred again
        favourites.toggle("");
        favourites.toggle("a\nb");
        EXPECT_TRUE(favourites.contains("servizi/farmacia"));
        EXPECT_FALSE(favourites.contains("eventi/sagra"));
    }
    engine::Preferences reloaded(folder);
    Favourites favourites(reloaded);
    EXPECT_EQ(favourites.folders(), (std::vector<std::string> { "mangiare/ristoranti/la-torre", "servizi/farmacia" }));

    // The next content renumbers every card and drops the restaurant: the pharmacy stays,
    // found by its folder; the restaurant drops out without a word.
    Guide updated({ "eventi/sagra", "negozi/forno", "servizi/farmacia" });
    EXPECT_EQ(folders_of(favourites.cards(updated)), (std::vector<std::string> { "servizi/farmacia" }));
    EXPECT_EQ(favourites.cards(updated)[0]->id, 2);
    // Its star is kept for a later content that has it again.
    EXPECT_TRUE(favourites.contains("mangiare/ristoranti/la-torre"));
}

}
}
