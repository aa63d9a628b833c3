/*
 * Turns cards into a list of picture files, each with its remote address and local path, and then
 * picks from that list the files not yet on disk. reachable_cards supplies the cards, build makes
 * the list and missing filters it. In build each candidate goes through one lambda, which checks
 * its server-given pieces against the data folder and drops repeated paths, so a candidate ends up
 * listed, skipped as already listed, or recorded as refused.
 */
#include "app/offline/OfflinePlan.h"

#include "app/gallery/GalleryMgr.h"
#include "app/guide/GuideContent.h"
#include "engine/core/Text.h"
#include "engine/net/UrlParts.h"
#include "engine/storage/DataFolder.h"

#include <set>

namespace guida {

namespace {

// The card screen's own reading of a gallery entry: "timestamp|name", or a bare name with an
// empty timestamp.
std::pair<std::string, std::string> gallery_entry(const std::string& entry)
{
    auto bar = entry.find('|');
    if (bar == std::string::npos)
        return { std::string(), entry };
    // "1700|a.jpg|x" gives the timestamp "1700" and the name "a.jpg". Without a second bar `find`
    // returns npos, and `substr` takes the whole rest.
    std::string rest = entry.substr(bar + 1);
    return { entry.substr(0, bar), rest.substr(0, rest.find('|')) };
}

}

bool OfflinePlan::is_stored_format(const std::string& filename)
{
    return engine::text::contains(filename, ".png") || engine::text::contains(filename, ".jpg");
}

std::vector<SchedaPtr> OfflinePlan::reachable_cards(const std::vector<ResourceList>& categories,
    const std::vector<SchedaPtr>& all_cards, const std::vector<VociPtr>& all_lists)
{
    std::vector<SchedaPtr> out;
    GuideContent::Visitor visit;
    visit.card = [&out](int, const SchedaPtr& card) { out.push_back(card); };
    GuideContent::walk(categories, all_cards, all_lists, GuideContent::Reach::Entries, visit);
    return out;
}

OfflinePlan OfflinePlan::build(const std::vector<SchedaPtr>& cards, const engine::DataFolder& data,
    const std::string& data_path, const std::string& comune)
{
    OfflinePlan plan;
    std::set<std::string> paths;
    const std::string municipality = data.root() + "/" + comune + "/";
    const std::string remote_base = data_path + "/" + comune + "/";

    // Every server piece goes through the data folder's rule before it becomes a path.
    auto add = [&](OfflineFile file, std::initializer_list<const std::string*> pieces) {
        // Each piece is tried on its own, because the folder and the address have already been put
        // together from them. The first refusal drops the whole file and keeps its error.
        for (const std::string* piece : pieces) {
            if (auto joined = data.join(municipality, *piece); !joined) {
                plan.refused.push_back(joined.error());
                return;
            }
        }
        auto joined = data.join(file.folder, file.stored_name);
        // Pieces that pass singly are checked again as one path; joining and resolving can each
        // refuse it, and the one that did supplies the error.
        if (!joined || !data.resolve(joined.value())) {
            plan.refused.push_back(joined ? data.resolve(joined.value()).error() : joined.error());
            return;
        }
        // The set takes a path once: a logo named by two cards is fetched once, under the id of
        // the card that comes first.
        if (paths.insert(file.local_path()).second)
            plan.files.push_back(std::move(file));
    };

    for (const SchedaPtr& card : cards) {
        if (!card)
            continue;
        for (const std::string& entry : card->gallery) {
            auto [timestamp, filename] = gallery_entry(entry);
            if (filename.empty() || !is_stored_format(filename))
                continue;
            OfflineFile file;
            file.kind = OfflineFile::Kind::Gallery;
            file.card = card->id;
            file.folder = municipality + card->local_folder_path + "/gallery/";
            // The timestamp is in the stored name but not in the address: "1700|a.jpg" is fetched
            // as "a.jpg". A new timestamp thus gives the same picture a new local path. A bare
            // entry is stored as "|a.jpg".
            file.stored_name = timestamp + "|" + filename;
            file.filename = filename;
            file.remote = remote_base + engine::url::path_escape(card->local_folder_path + "/gallery/" + filename);
            add(std::move(file), { &card->local_folder_path, &timestamp, &filename });
        }

        if (!card->path_logo.empty()) {
            auto slash = card->path_logo.rfind('/');
            // A logo needs a slash with a name after it: "a.png" and "loghi/" are both skipped.
            if (slash != std::string::npos && slash + 1 < card->path_logo.size()) {
                std::string folder = card->path_logo.substr(0, slash);
                std::string filename = card->path_logo.substr(slash + 1);
                if (is_stored_format(filename)) {
                    OfflineFile file;
                    file.kind = OfflineFile::Kind::Logo;
                    file.card = card->id;
                    file.folder = municipality + folder + "/";
                    // path_logo carries no timestamp, so a fixed "0" stands in its place; a stored
                    // logo counts as present for as long as its path stays the same.
                    file.stored_name = "0|" + filename;
                    file.filename = filename;
                    file.remote = remote_base + engine::url::path_escape(folder + "/" + filename);
                    add(std::move(file), { &folder, &filename });
                }
            }
        }

        // A map without a folder is skipped: its folder would be the municipality's own, and
        // `clears_folder` would then apply there.
        if (card->map_info && !card->map_info->remote_url.empty()) {
            const map& m = *card->map_info;
            if (is_stored_format(m.filename)) {
                OfflineFile file;
                file.kind = OfflineFile::Kind::Map;
                file.card = card->id;
                file.folder = municipality + m.remote_url + "/";
                file.stored_name = m.timestamp + "|" + m.filename;
                file.filename = m.filename;
                file.remote = remote_base + engine::url::path_escape(m.remote_url + "/" + m.filename);
                file.clears_folder = true;
                add(std::move(file), { &m.remote_url, &m.timestamp, &m.filename });
            }
        }
    }
    return plan;
}

std::vector<OfflineFile> OfflinePlan::missing(const engine::DataFolder& data) const
{
    std::vector<OfflineFile> out;
    for (const OfflineFile& file : files) {
        if (file.kind == OfflineFile::Kind::Gallery) {
            // The gallery's sync lists ".jpg" files, and ".png" ones only when there is no ".jpg".
            std::vector<std::string> listing;
            // A listing that fails counts as an empty one, so ".png" is tried next; if that fails
            // too, the picture is compared with an empty list.
            if (auto jpg = data.list_files(file.folder, "*.jpg"); jpg && !jpg.value().empty())
                listing = jpg.value();
            else if (auto png = data.list_files(file.folder, "*.png"); png)
                listing = png.value();
            // A picture stored under its exact name is not fetched again, also where the sync's
            // listing leaves it out (".png" beside ".jpg" files).
            if (GalleryMgr::isNewData(file.stored_name, listing) && !data.file_exists(file.local_path()))
                out.push_back(file);
        } else if (!data.file_exists(file.local_path())) {
            out.push_back(file);
        }
    }
    return out;
}

}
