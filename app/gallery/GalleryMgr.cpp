/*
 * Shows a gallery as one slide per picture with a row of pins, and keeps a folder of stored copies
 * in step with the records. list_of_gallery_images is the shared state: slides, pins and sync all
 * go by its order. A card's gallery gets placeholder slides first, which the sync then fills one
 * by one through set_sprite; the build from two paths syncs first and makes its slides afterwards.
 * Work spans many frames, so after a wait the routines check m_alive, and the sync and the card's
 * build also m_build, before touching anything.
 */
#include "app/gallery/GalleryMgr.h"

#include "app/network/PicturePipeline.h"
#include "app/network/StoredPictures.h"

#include "app/gallery/ScrollRectHelper.h"
#include "app/gallery/galleryItemMgr.h"
#include "app/network/zb_WebRequest.h"
#include "app/guide/AppPlatform.h"
#include "app/guide/GuideContent.h"
#include "app/guide/SETTINGS.h"
#include "app/views/PictureFrames.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Text.h"
#include "engine/media/ImageCodec.h"
#include "engine/media/PictureMemory.h"
#include "engine/net/UrlParts.h"
#include "engine/storage/DataFolder.h"
#include "engine/ui/Toggle.h"

#include <memory>
#include <optional>
#include <utility>
#include <string_view>

namespace guida {

using engine::LogGate;

namespace {

engine::PicturePtr no_image()
{
    const GuideContent* guide = GuideContent::installed();
    return guide ? guide->imgNoImg : nullptr;
}

using stored_pictures::log_refused;

// A stored name "timestamp|name": the part before the first "|" and the part after it, up to a
// second "|" if there is one.
struct StoredName {
    std::string_view timestamp;
    std::string_view name;
};

// "10|a.jpg|x" gives timestamp "10" and name "a.jpg"; a text without a bar gives none. Both parts
// are views into `s` and last no longer than its text.
std::optional<StoredName> parse_stored(std::string_view s)
{
    auto bar = s.find('|');
    if (bar == std::string_view::npos)
        return std::nullopt;
    std::string_view rest = s.substr(bar + 1);
    return StoredName { s.substr(0, bar), rest.substr(0, rest.find('|')) };
}

// The local path of a record's stored picture, once its file name, its timestamp and the joined
// path have all passed the data folder's checks: server data never names a file outside it.
engine::Result<std::string> stored_path(const engine::DataFolder& data, const std::string& folder,
    const std::string& filename, const std::string& timestamp, const std::string& stored_name)
{
    if (filename.empty())
        return engine::Error { "immagine della gallery senza nome in " + folder };
    // The name and the timestamp are each tried alone as well, because in the stored name they are
    // joined by a bar and the check would see them only as one piece.
    for (const std::string* piece : { &filename, &timestamp })
        if (auto joined = data.join(folder, *piece); !joined)
            return engine::Error { joined.error() };
    auto joined = data.join(folder, stored_name);
    if (!joined)
        return joined;
    if (auto resolved = data.resolve(joined.value()); !resolved)
        return engine::Error { resolved.error() };
    return joined;
}

// The stored pictures of a gallery folder: its JPGs, or when there are none its PNGs.
std::vector<std::string> stored_listing(const engine::DataFolder& data, const std::string& folder)
{
    // A listing that fails counts as an empty one.
    if (auto jpg = data.list_files(folder, "*.jpg"); jpg && !jpg->empty())
        return std::move(jpg).value();
    if (auto png = data.list_files(folder, "*.png"); png)
        return std::move(png).value();
    return {};
}

// The records' pictures that the folder does not hold with their timestamp.
std::vector<PictureFetch> needed_pictures(const engine::DataFolder& data, const std::vector<classGallery>& records,
    const std::vector<std::string>& listing, const std::string& local_folder_path, const std::string& remote_folder_path,
    engine::DecodeTarget slide_frame)
{
    std::vector<PictureFetch> needed;
    for (const auto& record : records) {
        const std::string filename = record.filename.value_or("");
        const std::string timestamp = record.timestamp.value_or("");
        const std::string s = timestamp + "|" + filename;
        // These are the tests the sync loop makes before a download, and the address and frame are
        // built the same way; they must stay alike, or the pictures asked for ahead are not those
        // the loop wants. A stored copy that turns out not to load is not foreseen here, and the
        // loop downloads it by itself.
        if (stored_path(data, local_folder_path, filename, timestamp, s) && GalleryMgr::isNewData(s, listing))
            needed.push_back({ remote_folder_path + engine::url::path_escape(filename), local_folder_path, s, slide_frame });
    }
    return needed;
}

// The Toggles of a subtree in tree order, leaving out hidden nodes and everything below them.
void collect_shown_toggles(const engine::Node& node, std::vector<engine::Toggle*>& out)
{
    if (!node.shown())
        return;
    for (auto& c : node.components())
        if (auto* toggle = dynamic_cast<engine::Toggle*>(c.get()))
            out.push_back(toggle);
    for (auto& child : node.children())
        collect_shown_toggles(*child, out);
}

}

// Routines hold their own share of this flag, so they can still read it once the gallery is gone.
GalleryMgr::~GalleryMgr() { *m_alive = false; }

void GalleryMgr::on_create()
{
    // Either component may be absent, so each use tests for null: without zb_Web nothing is
    // downloaded.
    m_scroller = node().get_component<ScrollRectHelper>();
    zb_Web = node().get_component<zb_WebRequest>();
    list_of_gallery_images.clear();
    if (goContainerPins)
        list_of_pins.clear();
}

void GalleryMgr::on_update()
{
    if (!goContainerPins || list_of_pins.empty())
        return;
    // A pin's place in the list is its slide's index. Without a scroller -1 matches none and all
    // pins go off.
    const int current = m_scroller ? m_scroller->nowindex : -1;
    for (std::size_t i = 0; i < list_of_pins.size(); ++i)
        if (list_of_pins[i])
            list_of_pins[i]->set_is_on(int(i) == current);
}

void GalleryMgr::Reset()
{
    if (m_scroller)
        m_scroller->Reset();
}

// ---- builds ----

engine::Routine<> GalleryMgr::CreateGallery(std::string local_path, std::string remote_path)
{
    // Shown before the sync, because the sync may hide the gallery again when nothing is stored
    // and there is no connection. BuildSlides then sees it hidden and leaves the pins out.
    node().set_shown(true);
    std::shared_ptr<bool> alive = m_alive;
    co_await PrepareHomeGallery(std::move(local_path), std::move(remote_path));
    if (!*alive)
        co_return;
    co_await BuildSlides();
}

engine::Routine<> GalleryMgr::CreateGallery(std::string _local_folder_path, std::vector<std::string> _lstImagePaths)
{
    std::shared_ptr<bool> alive = m_alive;
    // A build for another card started meanwhile owns the records from then on.
    const int build = ++m_build;
    list_of_gallery_images.clear();
    for (const std::string& entry : _lstImagePaths) {
        classGallery record;
        if (auto parts = parse_stored(entry)) {
            record.timestamp = std::string(parts->timestamp);
            record.filename = std::string(parts->name);
        } else {
            // No timestamp given: the whole entry is the file name.
            record.timestamp = std::string();
            record.filename = entry;
        }
        list_of_gallery_images.push_back(std::move(record));
    }

    // One slide per picture at once, each showing the placeholder until its picture is there.
    node().set_shown(true);
    // A vector of null pictures, one per record, so that slide and record share an index from the
    // start.
    replace_slides(std::vector<engine::PicturePtr>(list_of_gallery_images.size()));
    if (m_scroller) {
        m_scroller->Init();
        m_scroller->Reset();
    }
    start_pins();
    // From here set_sprite also updates the slides on show, not just the records.
    m_fill_in = true;
    // The slides' window is measured after the layout has placed the new card.
    co_await engine::EndOfFrame {};
    if (!*alive || build != m_build)
        co_return;

    const std::string municipality = (platform().data ? platform().data->root() : std::string()) + "/" + SETTINGS::idcomune + "/";
    auto* data = platform().data;
    auto folder = data ? data->join(municipality, _local_folder_path)
                       : engine::Result<std::string>(engine::Error { "no data folder" });
    if (!folder) {
        // The card's folder itself would leave the data folder: no picture of it can be had.
        log_refused(folder.error());
        for (std::size_t i = 0; i < list_of_gallery_images.size(); ++i)
            set_sprite(i, no_image());
    } else {
        std::string local = municipality + _local_folder_path + "/gallery/";
        // The closing slash matters, as the sync puts the file name straight after this path. The
        // folder is escaped here and the file name later, each once.
        std::string remote = SETTINGS::DATA_PATH + "/" + SETTINGS::idcomune + "/" + engine::url::path_escape(_local_folder_path) + "/gallery/";
        co_await PrepareHomeGallery(std::move(local), std::move(remote));
        // m_fill_in is left as it is on this way out: by now it belongs to the newer build, or
        // Clear has already reset it.
        if (!*alive || build != m_build)
            co_return;
    }
    m_fill_in = false;
    // Done last, when the former slides and records no longer hold their pictures.
    engine::picture_memory::release_unused();
}

// Stores the picture in the record and, during a card's build, also puts it on the matching slide.
// An index past the records is ignored, since they may have been replaced during a wait.
void GalleryMgr::set_sprite(std::size_t index, engine::PicturePtr picture)
{
    if (index >= list_of_gallery_images.size())
        return;
    list_of_gallery_images[index].sprite = picture;
    if (!m_fill_in || !pnlContainerImages)
        return;
    // Counts only slides that stay. With children old (being removed), A and B, index 1 is B, not
    // A.
    std::size_t k = 0;
    for (auto& slide : pnlContainerImages->children()) {
        if (slide->removal_pending())
            continue;
        if (k++ != index)
            continue;
        if (auto* item = slide->find_component_in_subtree<galleryItemMgr>(engine::Search::IncludeInactive))
            item->Init(std::move(picture));
        return;
    }
}

engine::Routine<> GalleryMgr::BuildSlides()
{
    // An empty list does not empty the gallery: slides already there stay, and Clear is the method
    // that removes them.
    if (list_of_gallery_images.empty()) {
        if (m_scroller)
            m_scroller->Init();
        co_return;
    }
    std::vector<engine::PicturePtr> pictures;
    for (auto& record : list_of_gallery_images)
        pictures.push_back(record.sprite);
    replace_slides(pictures);
    if (m_scroller)
        m_scroller->Init();
    if (node().shown()) {
        std::shared_ptr<bool> alive = m_alive;
        // Awaited, not started on the side, so the clean-up below comes after the pins are done.
        co_await PreparePins();
        if (!*alive)
            co_return;
    }
    engine::picture_memory::release_unused();
}

// Empties the gallery and ends a running sync: the raised m_build makes it return after its
// current wait, before it writes to the emptied records.
void GalleryMgr::Clear()
{
    ++m_build;
    m_fill_in = false;
    list_of_gallery_images.clear();
    if (pnlContainerImages)
        pnlContainerImages->remove_children(engine::Removal::Now);
    if (goContainerPins)
        goContainerPins->remove_children(engine::Removal::Now);
    // The list holds plain pointers to toggles of the nodes just removed, so it must be emptied
    // before the next on_update.
    list_of_pins.clear();
    if (m_scroller) {
        m_scroller->Init();
        m_scroller->Reset();
    }
}

void GalleryMgr::replace_slides(const std::vector<engine::PicturePtr>& pictures)
{
    if (!pnlContainerImages)
        return;
    // Removed at once, not at the end of the frame, so the old slides are gone before the new ones
    // are added and before the callers run the scroller's Init.
    pnlContainerImages->remove_children(engine::Removal::Now);
    for (const auto& picture : pictures) {
        engine::Node* slide = engine::clone(prefabImageItem, *pnlContainerImages);
        if (!slide)
            continue;
        if (auto* item = slide->find_component_in_subtree<galleryItemMgr>(engine::Search::IncludeInactive))
            item->Init(picture);
    }
}

void GalleryMgr::start_pins()
{
    // Started on the gallery itself; an inactive gallery keeps its pins until the next build.
    if (goContainerPins && active())
        start(PreparePins(), "GalleryMgr.PreparePins");
}

// Shows pictures that are already loaded, without folder or network. An empty list changes neither
// slides nor records.
void GalleryMgr::CreateGallery(const std::vector<engine::PicturePtr>& pictures)
{
    if (pictures.empty()) {
        if (m_scroller)
            m_scroller->Init();
        return;
    }
    // The records follow the slides, so the pins count what is shown.
    std::vector<classGallery> records;
    for (const auto& picture : pictures)
        records.push_back(classGallery { std::nullopt, std::nullopt, picture });
    list_of_gallery_images = std::move(records);
    replace_slides(pictures);
    if (m_scroller)
        m_scroller->Init();
    start_pins();
}

// Uses the records' sprites as they are, with nothing loaded or fetched; a record without one
// still gets its slide, so indexes keep matching.
void GalleryMgr::CreateGallery(const std::vector<classGallery>& records)
{
    if (records.empty()) {
        if (m_scroller)
            m_scroller->Init();
        return;
    }
    std::vector<engine::PicturePtr> pictures;
    for (const auto& record : records)
        pictures.push_back(record.sprite);
    list_of_gallery_images = records;
    replace_slides(pictures);
    if (m_scroller)
        m_scroller->Init();
    start_pins();
}

// ---- the sync ----

engine::Routine<> GalleryMgr::PrepareHomeGallery(std::string local_folder_path, std::string remote_folder_path)
{
    std::shared_ptr<bool> alive = m_alive;
    // In a card's build this is the number that build has just taken. Clear or another card's
    // build raises m_build, and the comparisons after each wait then end this run.
    const int build = m_build;
    auto* data = platform().data;
    if (!data || !data->resolve(local_folder_path)) {
        log_refused(data ? data->resolve(local_folder_path).error() : std::string("no data folder"));
        for (std::size_t i = 0; i < list_of_gallery_images.size(); ++i)
            set_sprite(i, no_image());
        co_await engine::NextFrame {};
        co_return;
    }

    // A folder that cannot be made is logged and the sync goes on: pictures can still be
    // downloaded and shown.
    if (!data->folder_exists(local_folder_path))
        if (auto made = data->create_folders(local_folder_path); !made)
            engine::log::error("impossibile creare la cartella " + local_folder_path + ": " + made.error());

    // Listed once, before any download. The clean-up at the end goes by this list, so it does not
    // look at files stored meanwhile.
    std::vector<std::string> listing = stored_listing(*data, local_folder_path);
    engine::log::info("<color=orange>TROVATI " + std::to_string(listing.size()) + " file della gallery in LOCALE</color>\n"
            + local_folder_path,
        LogGate::DevMode);

    // The probe is asked only when its answer matters.
    if (listing.empty()) {
        // Shared with the callback, so the answer has somewhere to go even if this routine has
        // ended. Without zb_Web it stays false, which counts as offline.
        auto online = std::make_shared<bool>(false);
        if (zb_Web) {
            std::function<void(bool)> on_answer = [online](bool answer) { *online = answer; };
            // probe_ahead is handed over and left empty, so a probe begun earlier serves one sync
            // and not the next as well.
            co_await zb_Web->IsOnline(std::move(on_answer), std::exchange(probe_ahead, {}));
        }
        if (!*alive || build != m_build)
            co_return;
        if (!*online) {
            // A card's slides keep their placeholder; the home's slideshow steps aside.
            if (!m_fill_in)
                node().set_shown(false);
            co_return;
        }
    }

    const engine::DecodeTarget slide_frame = slide_target();
    // Every picture the loop below will download is asked for now, so they come together while
    // the loop still handles them one by one, in list order.
    PicturePipeline::Claims ahead;
    // The claims stay in a local of the routine so that they last through the whole loop below.
    if (zb_Web && platform().pictures)
        ahead = platform().pictures->prefetch(needed_pictures(*data, list_of_gallery_images, listing, local_folder_path, remote_folder_path, slide_frame));
    for (std::size_t i = 0; i < list_of_gallery_images.size(); ++i) {
        const std::string filename = list_of_gallery_images[i].filename.value_or("");
        const std::string timestamp = list_of_gallery_images[i].timestamp.value_or("");
        const std::string s = timestamp + "|" + filename;

        // A refused record gets the "no image" picture and the loop goes on, so one bad name does
        // not cost the others theirs.
        auto path = stored_path(*data, local_folder_path, filename, timestamp, s);
        if (!path) {
            log_refused(path.error());
            set_sprite(i, no_image());
            continue;
        }

        // With "10|a.jpg" in the folder, a record with timestamp 10 is loaded from there. One with
        // timestamp 11 is downloaded and stored as "11|a.jpg", and the clean-up then removes
        // "10|a.jpg".
        if (!isNewData(s, listing)) {
            engine::log::info("<color=yellow>CARICO DA LOCALE: " + local_folder_path + s + "</color>", LogGate::DevMode);
            // A copy that does not load falls through to the download below, which stores it anew
            // under the same name.
            if (auto picture = stored_pictures::load(*data, path.value(), slide_frame)) {
                set_sprite(i, std::move(picture));
                continue;
            }
        }

        engine::log::info("<color=green>SCARICO DA REMOTO: " + remote_folder_path + filename + "</color>", LogGate::DevMode);
        // The result is shared with the callback for the same reason as the probe's answer.
        auto downloaded = std::make_shared<engine::PicturePtr>();
        if (zb_Web) {
            // Named, not temporaries in the awaited call: g++ 12 destroys such temporaries twice.
            std::string url = remote_folder_path + engine::url::path_escape(filename);
            zb_WebRequest::PictureResult on_picture = [downloaded](engine::PicturePtr picture) { *downloaded = std::move(picture); };
            co_await zb_Web->GetSprite(std::move(url), std::move(on_picture), slide_frame);
        }
        // Checked before the records are touched: after the wait they may be another card's, or
        // gone with the gallery.
        if (!*alive || build != m_build)
            co_return;
        if (i >= list_of_gallery_images.size())
            break;
        if (*downloaded) {
            // Copied, not moved, because the picture is still needed for storing. The slide gets
            // it before the file is written, so showing it does not depend on the disk.
            set_sprite(i, *downloaded);
            stored_pictures::store_as_named(*data, path.value(), filename, **downloaded);
            engine::log::info("<color=green>SALVO IN: " + local_folder_path + s + "</color>", LogGate::DevEnvironment);
        } else {
            set_sprite(i, no_image());
        }
    }

    // Reached only when the loop has run its course; the early returns above delete nothing. A
    // listed file goes unless a record has both its name and its timestamp, so with no records
    // every listed file goes.
    for (const std::string& name : listing) {
        if (stillExistsOnServer(name, list_of_gallery_images))
            continue;
        engine::log::info("<color=yellow>ELIMINO: " + local_folder_path + name + "</color>", LogGate::DevEnvironment);
        if (auto path = data->join(local_folder_path, name); path) {
            // A file that cannot be removed is only logged; while it remains listed, the next full
            // sync tries again.
            if (auto removed = data->remove_file(path.value()); !removed)
                engine::log::error("impossibile eliminare " + path.value() + ": " + removed.error());
        }
    }

    co_await engine::NextFrame {};
}

engine::DecodeTarget GalleryMgr::slide_target() const
{
    // A slide is one window of the gallery wide: the parent of the slide container.
    return pnlContainerImages && pnlContainerImages->parent() ? picture_frames::frame_of(*pnlContainerImages->parent())
                                                              : engine::DecodeTarget {};
}

// Tells what a sync of these records would download, without starting it. It shares
// needed_pictures and the slide frame with the sync, so both arrive at the same requests.
std::vector<PictureFetch> GalleryMgr::PicturesToFetch(const std::vector<classGallery>& records, const std::string& local_folder_path,
    const std::string& remote_folder_path) const
{
    auto* data = platform().data;
    if (!data || !data->resolve(local_folder_path))
        return {};
    return needed_pictures(*data, records, stored_listing(*data, local_folder_path), local_folder_path, remote_folder_path, slide_target());
}

// Must match the case in which PrepareHomeGallery asks the probe: a usable folder with nothing
// listed. For a refused folder the answer is false, as the sync returns before it gets to the
// probe.
bool GalleryMgr::NeedsReachability(const std::string& local_folder_path)
{
    auto* data = platform().data;
    return data && data->resolve(local_folder_path) && stored_listing(*data, local_folder_path).empty();
}

// True when the picture has to be downloaded. For "11|a.jpg", a folder with "10|a.jpg" or without
// any a.jpg gives true, and one with "11|a.jpg" gives false.
bool GalleryMgr::isNewData(const std::string& filename_remote, const std::vector<std::string>& m_list_of_files)
{
    auto remote = parse_stored(filename_remote);
    if (!remote)
        return true;
    for (const std::string& file : m_list_of_files) {
        auto local = parse_stored(file);
        if (!local)
            continue;
        // The first file with the name decides. Timestamps are compared as text for being
        // different, not for being later, so a picture set back to an older timestamp is fetched
        // too.
        if (local->name == remote->name)
            return local->timestamp != remote->timestamp;
    }
    return true;
}

// Both name and timestamp must match, so a copy replaced by a newer one counts as gone. A file
// without a bar in its name matches no record, and is logged once for each record.
bool GalleryMgr::stillExistsOnServer(const std::string& filename_local, const std::vector<classGallery>& m_list_of_images)
{
    const auto local = parse_stored(filename_local);
    for (const classGallery& record : m_list_of_images) {
        if (!local) {
            engine::log::error("il file locale " + filename_local + " non ha il timestamp");
            continue;
        }
        // A missing name or timestamp stands for the empty one, as in the stored name built
        // from it.
        if (local->name == record.filename.value_or("") && local->timestamp == record.timestamp.value_or(""))
            return true;
    }
    return false;
}

// ---- pins ----

engine::Routine<> GalleryMgr::PreparePins()
{
    if (!goContainerPins)
        co_return;
    std::shared_ptr<bool> alive = m_alive;
    // The old pins are going: the per-frame step must not reach them meanwhile.
    list_of_pins.clear();
    goContainerPins->remove_children(engine::Removal::AtEndOfFrame);
    // Waits until the container is empty: the toggles are later collected from all of it, and an
    // old pin among them would shift the indexes on_update goes by.
    while (goContainerPins->child_count() > 0) {
        goContainerPins->child(0)->remove(engine::Removal::AtEndOfFrame);
        co_await engine::NextFrame {};
        if (!*alive)
            co_return;
    }

    // A single picture gets no pins, as there is nothing to move between. The records are counted
    // after the waits, so the pins match the gallery as it is now.
    if (list_of_gallery_images.size() >= 2) {
        for (std::size_t i = 0; i < list_of_gallery_images.size(); ++i)
            if (engine::Node* pin = engine::clone(pinPrefab, *goContainerPins))
                pin->set_name(std::to_string(i));
        // Tree order is the order the pins were made in, which gives each toggle its slide's
        // index.
        collect_shown_toggles(*goContainerPins, list_of_pins);
        // Puts the scroller back to its start now that the new pins are in place.
        Reset();
    } else {
        list_of_pins.clear();
    }
}

}
