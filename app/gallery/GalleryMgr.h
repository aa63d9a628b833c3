// A gallery: a horizontal row of picture slides, one page per picture, with page pins. The home
// slideshow and the card gallery use it; each build brings the local folder in step with the
// pictures the server names. MANAGER builds the home one at start-up, SchedaMgr a card's one
// when the card opens; the paging is the ScrollRectHelper on the same node.
#pragma once

#include "app/content/classGallery.h"
#include "app/network/PicturePipeline.h"
#include "engine/core/Component.h"
#include "engine/core/Template.h"
#include "engine/net/HttpRequest.h"

#include <memory>
#include <string>
#include <vector>

namespace engine {
class Toggle;
}

namespace guida {

class ScrollRectHelper;
class zb_WebRequest;

class GalleryMgr : public engine::Component {
public:
    using Panel = engine::Node;

    // One slide; carries a galleryItemMgr (with its ImageView) in its subtree.
    engine::Template prefabImageItem;
    // The content of the scroller's ScrollView: the slides, two levels below the window whose
    // width each slide takes.
    Panel* pnlContainerImages { nullptr };
    // Taken from the gallery's own node at creation.
    ScrollRectHelper* m_scroller { nullptr };
    zb_WebRequest* zb_Web { nullptr };
    // The pictures, in display order.
    std::vector<classGallery> list_of_gallery_images;
    // Optional: without it the gallery has no pins.
    Panel* goContainerPins { nullptr };
    // One pin; carries a Toggle.
    engine::Template pinPrefab;
    // One pin per slide once there are two or more; the per-frame step keeps only the current
    // page's pin on.
    std::vector<engine::Toggle*> list_of_pins;

    ~GalleryMgr() override;

    // Home gallery: syncs list_of_gallery_images with the local folder and the server folder
    // (both ending in "/"), then builds the slides and pins and releases unused pictures.
    // Shows the gallery's node first; the sync hides it again when offline with nothing stored.
    engine::Routine<> CreateGallery(std::string local_path, std::string remote_path);
    // Card gallery: the card's folder (below the municipality's folder) and its "timestamp|name"
    // entries; an entry without "|" is a name with an empty timestamp. Its slides are there at
    // once with the placeholder, each filled in when its picture is read or has come; offline,
    // pictures never stored keep the placeholder. A folder that would leave the data folder
    // gives every picture the no-image picture and touches no file.
    engine::Routine<> CreateGallery(std::string _local_folder_path, std::vector<std::string> _lstImagePaths);
    // Immediate builds, no download: one slide per Picture or per record's sprite, and the pins
    // follow the new slides. An empty list leaves the slides and only recomputes the pages.
    void CreateGallery(const std::vector<engine::PicturePtr>& pictures);
    void CreateGallery(const std::vector<classGallery>& records);

    // The sync: unchanged pictures read from the folder, new ones downloaded one at a time and
    // stored (atomically, ".png" as PNG, ".jpg" as JPG 75, others not at all), stored files the
    // list no longer names deleted. A picture that cannot be had, or whose names would leave the
    // data folder, gets MANAGER's no-image picture. A stored file that no longer decodes is
    // removed and downloaded again.
    engine::Routine<> PrepareHomeGallery(std::string local_folder_path, std::string remote_folder_path);
    // What the sync of `records` would download, each decoded for a slide as it arrives: asked
    // for as soon as the list is known, the pictures are on their way before the sync runs.
    std::vector<PictureFetch> PicturesToFetch(const std::vector<classGallery>& records, const std::string& local_folder_path,
        const std::string& remote_folder_path) const;
    // The sync asks whether the service can be reached only when the folder holds no picture.
    static bool NeedsReachability(const std::string& local_folder_path);
    // A probe started before the sync (at launch), which the sync's question then takes.
    engine::HttpRequest probe_ahead;
    // Whether the picture with stored name `filename_remote` (timestamp|name) must be
    // downloaded: true unless the first listed file of the same name has the same timestamp.
    static bool isNewData(const std::string& filename_remote, const std::vector<std::string>& m_list_of_files);
    // Whether a stored file is named, with exactly its timestamp, by a record. A name without
    // "|" logs an error once per record and answers false.
    static bool stillExistsOnServer(const std::string& filename_local, const std::vector<classGallery>& m_list_of_images);
    // Rebuilds the pins, named "0", "1", ..., when there are two or more pictures; then Reset().
    engine::Routine<> PreparePins();
    // The scroller back on the first page.
    void Reset();
    // No pictures at all: records, slides and pins go at once, so what the layout shows behind
    // the slides is seen (a card without pictures never shows another card's).
    void Clear();

protected:
    void on_create() override;
    void on_update() override;

private:
    // The size a slide's picture is decoded for.
    engine::DecodeTarget slide_target() const;
    // Steps 3 onwards of a build: slides, pages, pins, memory.
    engine::Routine<> BuildSlides();
    void replace_slides(const std::vector<engine::PicturePtr>& pictures);
    void start_pins();
    // The record's picture, and while a card's slides fill in, the slide's too.
    void set_sprite(std::size_t index, engine::PicturePtr picture);
    // Counts the card builds; a sync whose build is no longer the last stops writing.
    int m_build { 0 };
    bool m_fill_in { false };

    // Builds may run as routines of another component; they check this after every wait in
    // case the gallery went away meanwhile.
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };
};

}
