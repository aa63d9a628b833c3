// The home gallery stage: the list of home pictures from the server (or its stored copy), then
// the home gallery's sync and build.
#include "app/gallery/GalleryMgr.h"
#include "app/shell/MANAGER.h"
#include "app/guide/SETTINGS.h"
#include "engine/core/Log.h"

namespace guida {

engine::Routine<> MANAGER::PreparaHomeGallery()
{
    std::optional<FetchedDocument> fetched = co_await FetchDocument(Stage::HomeGallery);
    if (!fetched)
        co_return;
    if (!galleryHome) {
        engine::log::error("PreparaHomeGallery: nessuna galleryHome");
        co_return;
    }

    engine::JsonNode root = fetched->json.root();
    if (root.is_array()) {
        for (std::size_t i = 0; i < root.size(); ++i) {
            engine::JsonNode element = root.at(i);
            galleryHome->list_of_gallery_images.push_back(
                classGallery { element["filename"].as_text(), element["timestamp"].as_text(), nullptr });
        }
    }
    engine::log::info("<color=orange>TROVATI " + std::to_string(galleryHome->list_of_gallery_images.size())
            + " file della gallery sul SERVER</color>",
        engine::LogGate::DevMode);

    std::string local = DataFolderRoot() + "/" + SETTINGS::idcomune + "/home/gallery/";
    std::string remote = SETTINGS::DATA_PATH + "/" + SETTINGS::idcomune + "/gallery/";
    co_await galleryHome->CreateGallery(std::move(local), std::move(remote));
}

}
