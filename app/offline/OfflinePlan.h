// What "the whole guide offline" has to fetch: for every card a visitor can reach from the home
// categories, the files that opening it would store (its gallery pictures, its logo, its map),
// with the same remote addresses, folders and stored names the card screen uses. Pure: it reads
// the records and the data folder, and requests nothing.
#pragma once

#include "app/content/classResources.h"
#include "app/content/classScheda.h"
#include "app/content/classVoci.h"

#include <string>
#include <vector>

namespace engine {
class DataFolder;
}

namespace guida {

struct OfflineFile {
    enum class Kind { Gallery, Logo, Map };
    Kind kind { Kind::Gallery };
    int card { -1 };           // id of the card that names it
    std::string remote;        // address on the service's data folder
    std::string folder;        // local folder, ending in "/"
    std::string stored_name;   // timestamp|name, as the card screen stores it
    std::string filename;      // the name part, which decides the stored format
    // A map's folder holds only its current version: older cached pictures there are removed
    // before a new one is stored.
    bool clears_folder { false };

    std::string local_path() const { return folder + stored_name; }
};

struct OfflinePlan {
    std::vector<OfflineFile> files;   // in the order of the structure walk, no path twice
    std::vector<std::string> refused; // pieces that the data folder's rule refused, for the log

    // The cards reachable from the seven home categories (not "news", not the cards of dropped
    // lists), in walk order, each once: the guide's walk with its Entries rule.
    static std::vector<SchedaPtr> reachable_cards(const std::vector<ResourceList>& categories,
        const std::vector<SchedaPtr>& all_cards, const std::vector<VociPtr>& all_lists);

    // The files of those cards. `data_root` is the app's data folder, `data_path` the service's
    // data address, `comune` the municipality number.
    static OfflinePlan build(const std::vector<SchedaPtr>& cards, const engine::DataFolder& data,
        const std::string& data_path, const std::string& comune);

    // Files not yet stored under their current name: what a download still has to fetch. A
    // gallery picture counts as stored when its file exists or the folder's listing (as the
    // gallery's sync lists it) holds it with the same timestamp; a logo or a map when its
    // stored file exists.
    std::vector<OfflineFile> missing(const engine::DataFolder& data) const;

    // Whether a picture with this name is kept at all: only ".png" and ".jpg" names are stored,
    // as the card screen does; others would be fetched again at every opening.
    static bool is_stored_format(const std::string& filename);
};

}
