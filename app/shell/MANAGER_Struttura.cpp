// The structure stage: the whole guide, every card and list, built once at start-up.
#include "app/network/PicturePipeline.h"
#include "app/network/StoredPictures.h"
#include "app/network/zb_WebRequest.h"
#include "app/search/SearchMgr.h"
#include "app/guide/AppPlatform.h"
#include "app/shell/MANAGER.h"
#include "app/guide/SETTINGS.h"
#include "app/views/PictureFrames.h"
#include "engine/core/BackgroundWork.h"
#include "engine/core/Log.h"
#include "engine/core/Text.h"
#include "engine/net/UrlParts.h"
#include "engine/storage/DataFolder.h"
#include "engine/storage/Preferences.h"

namespace guida {

using engine::JsonNode;
using engine::LogGate;

namespace {

// "lat" and "lon" of an object, as numbers or texts of numbers; none unless both are usable.
std::optional<Coordinates> coordinates_of(const JsonNode& node)
{
    auto lat = node["lat"].as_text(), lon = node["lon"].as_text();
    if (!lat || !lon)
        return std::nullopt;
    return Coordinates::parse(*lat, *lon);
}

// The keys a card may carry beyond the original ones. Each is optional, and a value the app
// cannot read leaves the card as it would be without it ("orari" is then shown as written).
void read_optional_keys(const JsonNode& entry, classScheda& card)
{
    if (auto data = entry["data"].as_text())
        card.data = ContentDate::parse(*data);
    card.orari = entry["orari"].as_value();
    if (!card.orari.empty())
        card.orari_letti = OpeningHours::parse(card.orari);
    card.posizione = coordinates_of(entry);
    for (const auto& line : card.infos)
        if (!card.posizione && line.tipo == "luogo" && line.posizione)
            card.posizione = line.posizione;
}

// Everything before the last "/" ("" when there is none).
std::string folder_part(const std::string& path)
{
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// "tipo" matches only as a JSON text.
bool tipo_is(const JsonNode& entry, std::string_view value)
{
    JsonNode tipo = entry["tipo"];
    return tipo.is_string() && tipo.as_value() == value;
}

// The cached download of an entry's icon: address, device folder and stored name, formed from
// the entry's path of the icon ("folder/icon") and its version mark.
PictureFetch icon_fetch(const std::string& path_thumb_icona, const std::string& thumb_timestamp)
{
    return { SETTINGS::DATA_PATH + "/" + SETTINGS::idcomune + "/" + engine::url::path_escape(path_thumb_icona),
        MANAGER::DataFolderRoot() + "/" + SETTINGS::idcomune + "/" + folder_part(path_thumb_icona) + "/",
        thumb_timestamp + "|THUMB.PNG" };
}

std::string card_icon_path(const JsonNode& entry)
{
    std::string icona = entry["icona"].as_value();
    return icona.empty() ? std::string() : entry["local_folder_path"].as_value() + "/" + icona;
}

std::string list_icon_path(const JsonNode& entry)
{
    std::string icona = entry["icona"].as_value();
    return icona.empty() ? std::string("/") : entry["local_folder_path"].as_value() + "/" + icona;
}

// An entry's folder and icon name are pieces of the document like any other: the path rule
// refuses absolute ones and ".." segments before the icon is looked for. The error says why.
engine::Result<void> icon_pieces_allowed(const JsonNode& entry)
{
    auto* data = platform().data;
    if (!data)
        return {};
    std::string folder = entry["local_folder_path"].as_value();
    auto joined = data->join(data->root() + "/" + SETTINGS::idcomune + "/", folder);
    if (joined)
        joined = data->join(joined.value() + "/", entry["icona"].as_value());
    if (!joined)
        return engine::Error { joined.error() };
    return {};
}

// Every icon the walk will ask for, in the walk's order, so that all of them can be on their
// way while the builders still go one at a time.
std::vector<PictureFetch> icons_of_walk(const JsonNode& root)
{
    std::vector<PictureFetch> icons;
    auto card = [&](const JsonNode& entry) {
        if (!entry.is_object())
            return;
        std::string path = card_icon_path(entry);
        if (!path.empty() && icon_pieces_allowed(entry))
            icons.push_back(icon_fetch(path, entry["icona_timestamp"].as_value()));
    };
    for (auto& category : GuideContent::categories()) {
        JsonNode entries = root[category.key];
        if (!entries.is_array())
            continue;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            JsonNode entry = entries.at(i);
            if (tipo_is(entry, "scheda")) {
                card(entry);
            } else if (tipo_is(entry, "lista")) {
                if (icon_pieces_allowed(entry))
                    icons.push_back(icon_fetch(list_icon_path(entry), entry["icona_timestamp"].as_value()));
                JsonNode voci = entry["voci"];
                if (voci.is_array())
                    for (std::size_t k = 0; k < voci.size(); ++k)
                        if (voci.at(k)["tipo"].as_value() == "scheda")
                            card(voci.at(k));
            }
        }
    }
    return icons;
}

}

// Builders and icon downloads are started on the controller and awaited; a stopped one gives
// nothing. The download's callback is named before the wait because g++ 12 destroys a lambda
// temporary inside a co_await expression twice.
engine::Routine<SchedaPtr> MANAGER::build_card(KeepAlive keep, JsonNode entry)
{
    engine::ResultHandle<SchedaPtr> building = start(BuildScheda(std::move(keep), entry), "MANAGER.CreaScheda");
    co_return (co_await building).value_or(nullptr);
}

engine::Routine<engine::PicturePtr> MANAGER::fetch_icon(std::string remote, std::string folder, std::string name)
{
    // The download answers through its callback (it is also the card screen's).
    auto icon = std::make_shared<engine::PicturePtr>();
    zb_WebRequest::PictureResult deliver = [icon](engine::PicturePtr p) { *icon = std::move(p); };
    engine::RoutineHandle fetching
        = start(zb_Web->ScaricaCaricaSprite(std::move(remote), std::move(folder), std::move(name), deliver,
                    picture_frames::square(picture_frames::list_icon, node().loop())),
            "zb_WebRequest.ScaricaCaricaSprite");
    co_await fetching;
    co_return *icon;
}

engine::Routine<> MANAGER::PreparaStruttura()
{
    std::optional<FetchedDocument> got = co_await FetchDocument(Stage::Struttura);
    if (!got)
        co_return;
    // The builders read their entries in place: the document lives as long as they run.
    auto fetched = std::make_shared<const FetchedDocument>(std::move(*got));

    for (auto& c : GuideContent::categories())
        this->*c.list = make_resource_list();
    id_scheda = 0;

    // A root that is not an object reads as an object with no keys.
    JsonNode root = fetched->json.root();
    if (!root.is_object())
        root = JsonNode();

    PicturePipeline::Claims icons;
    if (zb_Web && platform().pictures) {
        // Decoded as they arrive, at the size the builders will ask for.
        std::vector<PictureFetch> walk = icons_of_walk(root);
        for (auto& icon : walk)
            icon.decode = picture_frames::square(picture_frames::list_icon, node().loop());
        icons = platform().pictures->prefetch_looking_ahead(std::move(walk));
    }

    auto interfaceId = engine::text::parse_int(root["interfaceId"].as_value());
    SETTINGS::interfaceId = interfaceId ? *interfaceId : 1;

    JsonNode logo = root["logo"];
    if (logo.missing() || logo.is_null() || logo.is_object()) {
        std::string timestamp = logo["timestamp"].as_value();
        if (platform().prefs)
            platform().prefs->set_string(SETTINGS::idcomune + "_Logo", timestamp + "|Logo.png");
        engine::log::info("LOGO SALVATO COME " + SETTINGS::idcomune + "_Logo e valore " + timestamp);
    }

    for (auto& category : GuideContent::categories()) {
        JsonNode entries = root[category.key];
        if (entries.missing() || entries.is_null())
            continue;
        if (!entries.is_array()) {
            engine::log::error(std::string("categoria \"") + category.key + "\" non è un elenco: ignorata");
            continue;
        }
        for (std::size_t i = 0; i < entries.size(); ++i) {
            JsonNode entry = entries.at(i);
            classResources reference;
            if (tipo_is(entry, "scheda")) {
                SchedaPtr card = co_await build_card(fetched, entry);
                if (!card)
                    continue;
                list_of_all_schede.push_back(card);
                reference.id_classScheda = card->id;
                reference.id_classVoci = -1;
                (this->*category.list)->push_back(reference);
            } else if (tipo_is(entry, "lista")) {
                engine::ResultHandle<VociPtr> building = start(BuildListaVoci(fetched, entry), "MANAGER.CreaListaVoci");
                VociPtr list = (co_await building).value_or(nullptr);
                if (!list)
                    continue;
                if (!list->categoria.empty() && list->categoria[0] == "***") {
                    engine::log::info("<color=red>Voce della lista senza file delle categorie.txt</color>", LogGate::DevEnvironment);
                    --id_lista;
                    continue;
                }
                list_of_all_liste.push_back(list);
                reference.id_classScheda = -1;
                reference.id_classVoci = list->id;
                (this->*category.list)->push_back(reference);
            } else {
                engine::log::error("Qui non doveri mai arrivare");
            }
        }
    }
    // What the walk did not take (a builder that went another way) is not kept for later.
    icons.release();
    if (mgrCerca)
        mgrCerca->BuildIndex(*this);
    // Freeing a large document's tree takes milliseconds that no screen waits for.
    if (auto* loop = node().loop())
        engine::BackgroundWork::of(*loop).post([document = std::move(fetched)]() mutable { document.reset(); }, {});
}

namespace {

std::shared_ptr<const engine::JsonDocument> parse_entry(const std::string& item)
{
    auto parsed = engine::JsonDocument::parse(item);
    return parsed ? std::make_shared<const engine::JsonDocument>(std::move(parsed.value())) : nullptr;
}

}

engine::Routine<SchedaPtr> MANAGER::CreaScheda(std::string item)
{
    auto doc = parse_entry(item);
    SchedaPtr card = co_await BuildScheda(doc, doc ? doc->root() : JsonNode());
    co_return card;
}

engine::Routine<VociPtr> MANAGER::CreaListaVoci(std::string item)
{
    auto doc = parse_entry(item);
    VociPtr list = co_await BuildListaVoci(doc, doc ? doc->root() : JsonNode());
    co_return list;
}

engine::Routine<SchedaPtr> MANAGER::BuildScheda(KeepAlive keep, JsonNode entry)
{
    if (!entry.is_object())
        entry = JsonNode();

    auto card = std::make_shared<classScheda>();
    card->id = id_scheda++;
    card->tipo = "SCHEDA";
    card->local_folder_path = entry["local_folder_path"].as_value();
    card->path_thumb_icona = card_icon_path(entry);
    card->thumb_timestamp = entry["icona_timestamp"].as_value();

    // Without an icon there is nothing to fetch; the card's folders come from its own folder.
    std::string folder = card->path_thumb_icona.empty() ? card->local_folder_path : folder_part(card->path_thumb_icona);
    auto pieces = icon_pieces_allowed(entry);
    if (!card->path_thumb_icona.empty() && !pieces) {
        stored_pictures::log_refused(pieces.error());
        co_await engine::NextFrame {}; // as a failed download answers
    } else if (!card->path_thumb_icona.empty() && zb_Web) {
        PictureFetch paths = icon_fetch(card->path_thumb_icona, card->thumb_timestamp);
        card->icona = co_await fetch_icon(paths.remote, paths.local_folder, paths.stored_name);
    }

    card->categoria = entry["categoria"].as_value_list();
    card->path_gallery_remote = SETTINGS::DATA_PATH + "/" + SETTINGS::idcomune + "/" + engine::url::path_escape(folder) + "/gallery";
    card->path_gallery_local = DataFolderRoot() + "/" + SETTINGS::idcomune + "/" + folder + "/gallery";
    card->gallery = entry["gallery"].as_value_list();
    std::string logo = entry["logo"].as_value();
    card->path_logo = logo.empty() ? std::string() : card->local_folder_path + "/" + logo;
    card->titolo = entry["titolo"].as_value_list();
    card->descrizione = entry["descrizione"].as_value_list();
    JsonNode infos = entry["info"];
    if (infos.is_array())
        for (std::size_t i = 0; i < infos.size(); ++i) {
            JsonNode line = infos.at(i);
            card->infos.push_back({ line["tipo"].as_value(), line["testo"].as_value(), line["link"].as_value(),
                coordinates_of(line) });
        }
    JsonNode map_node = entry["map"];
    if (map_node.is_object()) {
        card->map_info = std::make_shared<map>();
        card->map_info->titolo = map_node["titolo"].as_value();
        card->map_info->remote_url = map_node["remote_url"].as_value();
        card->map_info->filename = map_node["filename"].as_value();
        card->map_info->timestamp = map_node["timestamp"].as_value();
    }
    card->path_pdf = entry["pdf"].as_value();
    read_optional_keys(entry, *card);
    co_return card;
}

engine::Routine<VociPtr> MANAGER::BuildListaVoci(KeepAlive keep, JsonNode entry)
{
    if (!entry.is_object())
        entry = JsonNode();

    auto list = std::make_shared<classVoci>();
    auto references = make_resource_list();
    list->id = id_lista++;
    list->tipo = "LISTA";
    list->local_folder_path = entry["local_folder_path"].as_value();
    list->path_thumb_icona = list_icon_path(entry);
    list->thumb_timestamp = entry["icona_timestamp"].as_value();

    auto pieces = icon_pieces_allowed(entry);
    if (!pieces) {
        stored_pictures::log_refused(pieces.error());
        co_await engine::NextFrame {}; // as a failed download answers
    } else if (zb_Web) {
        PictureFetch paths = icon_fetch(list->path_thumb_icona, list->thumb_timestamp);
        list->icona = co_await fetch_icon(paths.remote, paths.local_folder, paths.stored_name);
    }

    list->categoria = entry["categoria"].as_value_list();

    JsonNode voci = entry["voci"];
    if (voci.is_array())
        for (std::size_t i = 0; i < voci.size(); ++i) {
            JsonNode element = voci.at(i);
            if (element["tipo"].as_value() != "scheda")
                continue;
            SchedaPtr card = co_await build_card(keep, element);
            if (!card)
                continue;
            list_of_all_schede.push_back(card);
            references->push_back({ card->id, -1, nullptr });
        }

    list->list_of_resources = references;
    // The document goes on an engine thread once the walk is done with it, not with this
    // routine's frame.
    keep.reset();
    co_await engine::NextFrame {};
    co_return list;
}

}
