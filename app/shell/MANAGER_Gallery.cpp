// The home gallery stage: the list of home pictures from the server (or its stored copy), then
// the home gallery's sync and build.
#include "app/gallery/GalleryMgr.h"
#include "app/shell/MANAGER.h"
#include "app/guide/SETTINGS.h"
#include "engine/core/Log.h"

namespace guida {

namespace {

// The folder of the stored home pictures, one per municipality. The fetch list, the probe and the
// build all take it from here, so they agree on where a picture lies.
std::string home_gallery_local() { return MANAGER::DataFolderRoot() + "/" + SETTINGS::idcomune + "/home/gallery/"; }
std::string home_gallery_remote() { return SETTINGS::DATA_PATH + "/" + SETTINGS::idcomune + "/gallery/"; }

// Turns the document into records in document order. A root that is not an array gives no records,
// and the third field starts null.
std::vector<classGallery> gallery_records(const engine::JsonNode& root)
{
    std::vector<classGallery> records;
    if (root.is_array())
        for (std::size_t i = 0; i < root.size(); ++i) {
            engine::JsonNode element = root.at(i);
            records.push_back(classGallery { element["filename"].as_text(), element["timestamp"].as_text(), nullptr });
        }
    return records;
}

}

// Lists the pictures to fetch from a given document, using the same records and folders as
// PreparaHomeGallery, so that both name the same files. Without a gallery the list is empty.
std::vector<PictureFetch> MANAGER::HomeGalleryPictures(const engine::JsonNode& root) const
{
    return galleryHome ? galleryHome->PicturesToFetch(gallery_records(root), home_gallery_local(), home_gallery_remote())
                       : std::vector<PictureFetch> {};
}

bool MANAGER::HomeGalleryNeedsProbe() const { return galleryHome && GalleryMgr::NeedsReachability(home_gallery_local()); }

engine::Routine<> MANAGER::PreparaHomeGallery()
{
    std::optional<FetchedDocument> fetched = co_await FetchDocument(Stage::HomeGallery);
    if (!fetched)
        co_return;
    if (!galleryHome) {
        engine::log::error("PreparaHomeGallery: nessuna galleryHome");
        co_return;
    }

    // The records are appended, not replaced: the list has to be empty when the stage begins,
    // which ResetForNewStart sees to before a repeated start.
    for (auto& record : gallery_records(fetched->json.root()))
        galleryHome->list_of_gallery_images.push_back(std::move(record));
    engine::log::info("<color=orange>TROVATI " + std::to_string(galleryHome->list_of_gallery_images.size())
            + " file della gallery sul SERVER</color>",
        engine::LogGate::DevMode);

    // Awaited, so the stage ends only after CreateGallery has finished.
    co_await galleryHome->CreateGallery(home_gallery_local(), home_gallery_remote());
}

}
