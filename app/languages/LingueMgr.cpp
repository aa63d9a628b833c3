/*
 * Gives every listed language its flag, builds the flag buttons and keeps the visitor's choice.
 * CreateLingue awaits PrepareHomeLingue, which fills the images of list_of_lingue from stored
 * files or downloads, and then clones the buttons from that same list. A press on a button comes
 * back through ChangeLingua, which stores the language's name; StartLanguage reads that name when
 * the buttons are next built. The list must be filled after on_create, which empties it, and
 * before CreateLingue. Both routines can outlive the selector, so they hold their own share of
 * m_alive and test it after a wait.
 */
#include "app/languages/LingueMgr.h"

#include "app/network/PicturePipeline.h"

#include "app/network/StoredPictures.h"

#include "app/languages/LanguageTag.h"
#include "app/languages/itemLingua.h"
#include "app/network/zb_WebRequest.h"
#include "app/guide/AppPlatform.h"
#include "app/guide/GuideContent.h"
#include "app/guide/SETTINGS.h"
#include "app/views/PictureFrames.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Text.h"
#include "engine/storage/Preferences.h"
#include "engine/media/ImageCodec.h"
#include "engine/net/UrlParts.h"
#include "engine/storage/DataFolder.h"
#include "engine/ui/ImageView.h"

namespace guida {

using engine::LogGate;

namespace {

// An id as the languages document writes it, not a position in the list. StartLanguage returns it
// without looking it up, so the list may hold no such language, and the selector then gets no
// start flag.
const std::string FirstLanguage = "1";

// The component on the clone's root, else the first one below it.
template<class T>
T* component_of(engine::Node& node)
{
    if (auto* c = node.get_component<T>())
        return c;
    return node.find_component_in_subtree<T>(engine::Search::IncludeInactive);
}

}

LingueMgr::~LingueMgr()
{
    *m_alive = false;
    // A duplicate that on_create removes also ends here; the test keeps it from unregistering the
    // selector in use.
    if (instance == this)
        instance = nullptr;
}

void LingueMgr::on_create()
{
    if (instance && instance != this) {
        // The node goes with this component: nothing of it may be touched afterwards.
        node().remove(engine::Removal::Now);
        return;
    }
    instance = this;
    // Languages put in the list before this point are lost.
    list_of_lingue.clear();
    // When the node has no such component, a zb_Web set beforehand stays.
    if (auto* web = node().get_component<zb_WebRequest>())
        zb_Web = web;
}

bool LingueMgr::IsSafeFlagName(const std::string& lingua)
{
    if (lingua.empty() || lingua == "..")
        return false;
    // The length 3 is given because the set contains a NUL, where a plain literal would end. Two
    // dots are refused only as the whole name: "a..b" passes, "../b" fails on its slash.
    return lingua.find_first_of(std::string_view("/\\\0", 3)) == std::string::npos;
}

engine::Routine<> LingueMgr::CreateLingue(std::string local_path)
{
    // A copy of the shared pointer, not of the value: the destructor's change stays readable
    // through it once the selector is gone.
    auto alive = m_alive;
    local_data_path = std::move(local_path);
    engine::Routine<> flags = PrepareHomeLingue();
    co_await std::move(flags);
    if (!*alive)
        co_return;

    // Done after the wait, so the earlier buttons stay in place while the flags load.
    if (pnlContainerButtons)
        pnlContainerButtons->remove_children(engine::Removal::Now);

    auto* prefs = platform().prefs;
    // Without preferences the stored choice is empty, and the system's language decides.
    const std::string start_id = StartLanguage(list_of_lingue, prefs ? prefs->get_string(LanguagePreference).value_or("") : std::string(),
        platform().system_language);
    for (std::size_t i = 0; i < list_of_lingue.size(); ++i) {
        const std::string id = list_of_lingue[i].id.value_or("");
        engine::PicturePtr flag = list_of_lingue[i].image;
        // Set before the button is attempted, so the selector gets its flag even when no button
        // can be made.
        if (id == start_id && btnLingueSelection)
            btnLingueSelection->set_picture(flag);
        if (!pnlContainerButtons || !prefabButtonLingua)
            continue;
        auto made = prefabButtonLingua();
        if (!made)
            continue;
        engine::Node& button = pnlContainerButtons->add_child(std::move(made));
        // A language is chosen only once there is a button to choose it with.
        if (GuideContent* g = chosen_in())
            g->idLingua = start_id;
        if (auto* image = component_of<engine::ImageView>(button))
            image->set_picture(flag);
        if (auto* item = component_of<itemLingua>(button))
            item->idLingua = id;
    }
}

engine::Routine<> LingueMgr::PrepareHomeLingue()
{
    auto alive = m_alive;
    auto* data = platform().data;
    if (!data)
        co_return;
    // A failure is logged and the loop goes on, since a downloaded flag is put in the list before
    // it is stored.
    if (!data->folder_exists(local_data_path))
        if (auto made = data->create_folders(local_data_path); !made)
            engine::log::error("impossibile creare la cartella " + local_data_path + ": " + made.error());

    const engine::DecodeTarget flag_frame = flag_target();
    // The flags not stored yet are asked for together; the loop still takes them in order.
    PicturePipeline::Claims ahead;
    // Held until the loop has ended: releasing the claims earlier would cancel the downloads the
    // loop has not reached yet.
    if (zb_Web && platform().pictures)
        ahead = platform().pictures->prefetch(FlagsToFetch(list_of_lingue, local_data_path));
    for (std::size_t i = 0; i < list_of_lingue.size(); ++i) {
        // A copy, because the list may change during the wait below while the name is still
        // needed.
        const std::optional<std::string> lingua = list_of_lingue[i].lingua;
        // The name becomes a file name in the flag folder: anything that could lead elsewhere
        // is refused before any file access or download.
        auto local = lingua && IsSafeFlagName(*lingua) ? data->join(local_data_path, *lingua + ".png")
                                                        : engine::Result<std::string>(engine::Error { "nome non valido" });
        // A second check, on the whole path this time. Of its result only the error is used;
        // `local` keeps the joined path.
        if (local) {
            if (auto resolved = data->resolve(local.value()); !resolved)
                local = engine::Error { resolved.error() };
        }
        if (!local) {
            engine::log::error("<color=red>BANDIERA RIFIUTATA:</color> lingua \"" + lingua.value_or("(assente)") + "\" ("
                + local.error() + ")");
            continue;
        }
        const std::string file_name = *lingua + ".png";
        const std::string& local_path = local.value();

        if (data->file_exists(local_path)) {
            engine::log::info("<color=yellow>CARICO DA LOCALE: " + file_name + "</color>", LogGate::DevMode);
            // A stored file that gives no picture falls through to the download, which stores the
            // flag under the same path again.
            if (auto flag = stored_pictures::load(*data, local_path, flag_frame)) {
                list_of_lingue[i].image = std::move(flag);
                continue;
            }
        }

        // Built exactly as in FlagsToFetch, because PicturePipeline recognises a download by its
        // whole address. The escaping is for the address alone; the stored file keeps the name as
        // written.
        const std::string remote = SETTINGS::DATA_PATH + "/lingue/" + engine::url::path_escape(*lingua + ".png");
        engine::log::info("<color=green>SCARICO DA REMOTO: " + remote + "</color>", LogGate::DevMode);
        if (!zb_Web) {
            engine::log::error("LingueMgr: nessun servizio web, bandiera non scaricata: " + remote);
            continue;
        }
        // Shared with the callback, which therefore still has a valid place to write to if it runs
        // after this routine has ended.
        auto downloaded = std::make_shared<engine::PicturePtr>();
        // Made before the wait, not inside it: g++ 12 destroys a temporary of a co_await
        // expression (the callback converted to std::function) twice.
        zb_WebRequest::PictureResult keep = [downloaded](engine::PicturePtr picture) { *downloaded = std::move(picture); };
        engine::Routine<> download = zb_Web->GetSprite(remote, keep, flag_frame);
        co_await std::move(download);
        if (!*alive)
            co_return;
        // The list may have become shorter during the wait, so the index is tested again before it
        // is used.
        if (!*downloaded || i >= list_of_lingue.size())
            continue;
        list_of_lingue[i].image = *downloaded;
        stored_pictures::store(*data, local_path, engine::ImageFormat::Png, **downloaded);
    }
}

engine::DecodeTarget LingueMgr::flag_target() const
{
    // The selector's frame; a flag button shown larger decodes its flag again.
    return btnLingueSelection ? picture_frames::frame_of(btnLingueSelection->node()) : engine::DecodeTarget {};
}

// Names whose flag is already stored are included as well; the pipeline's prefetch leaves those
// out itself.
std::vector<PictureFetch> LingueMgr::FlagsToFetch(const std::vector<classLingue>& lingue, const std::string& local_path) const
{
    std::vector<PictureFetch> needed;
    const engine::DecodeTarget flag_frame = flag_target();
    for (const auto& language : lingue)
        if (language.lingua && IsSafeFlagName(*language.lingua))
            needed.push_back({ SETTINGS::DATA_PATH + "/lingue/" + engine::url::path_escape(*language.lingua + ".png"), local_path,
                *language.lingua + ".png", flag_frame });
    return needed;
}

void LingueMgr::ChangeLingua(const std::string& _idLingua, engine::PicturePtr image)
{
    if (btnLingueSelection)
        btnLingueSelection->set_picture(std::move(image));
    // chosen_in may give null; the choice is then still stored as a preference.
    if (GuideContent* g = chosen_in())
        g->idLingua = _idLingua;
    // Kept by its name, which stays when a new languages document numbers them otherwise.
    for (const classLingue& l : list_of_lingue)
        if (l.id && *l.id == _idLingua && l.lingua && platform().prefs)
            platform().prefs->set_string(LanguagePreference, *l.lingua);
}

// Tries the stored name, then the system's tag, then the fixed id, and takes the first match in
// list order. With "deutsch" numbered "3", a stored " Deutsch " gives "3", and so does an empty
// choice on a system set to "de". Entries without an id or a name are passed over.
std::string LingueMgr::StartLanguage(const std::vector<classLingue>& lingue, const std::string& stored, const std::string& system)
{
    // Lowers the letters A to Z alone, so an accented capital must match as written.
    auto folded = [](std::string text) {
        text = std::string(engine::text::trim(text));
        for (char& c : text)
            c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        return text;
    };
    // A blank choice is skipped, or it would match a language whose name is blank too.
    if (!folded(stored).empty())
        for (const classLingue& l : lingue)
            if (l.id && l.lingua && folded(*l.lingua) == folded(stored))
                return *l.id;
    // Compared as a whole, so the system's language has to be a bare tag such as "de".
    const std::string tag = folded(system);
    // for_lingua answers "it" for names it does not know. On an Italian system the name itself
    // must therefore be Italian's, or an unknown language listed earlier would be chosen.
    if (!tag.empty())
        for (const classLingue& l : lingue)
            if (l.id && l.lingua && LanguageTag::for_lingua(*l.lingua) == tag && (tag != LanguageTag::Italian || folded(*l.lingua) == "italiano" || folded(*l.lingua) == "it"))
                return *l.id;
    return FirstLanguage;
}

GuideContent* LingueMgr::chosen_in() const { return guide ? guide : GuideContent::installed(); }

}
