/*
 * Builds two JSON reports of the running app: its node tree, and the state held by its managers.
 * tree_of refreshes the accessible names and finds the focused node once, then tree_json walks
 * down the tree, adding a hit box to the nodes is_control accepts. app_state reads MANAGER, the
 * other singletons and the preferences directly, and takes the open card's texts from the labels
 * on screen. A manager that does not exist yet is expected: its part comes out as null, false,
 * zero or empty. Keys keep the order in which they are written here, because the JSON type is the
 * ordered one.
 */
#include "player/StateReport.h"

#include "app/access/ScreenReader.h"
#include "app/card/CardExtras.h"
#include "app/card/SchedaMgr.h"
#include "app/languages/AppTexts.h"
#include "app/list/GroupHeading.h"
#include "app/list/itemVoce.h"
#include "app/screens/MapSheet.h"
#include "app/content/LanguageText.h"
#include "app/gallery/GalleryMgr.h"
#include "app/gallery/ScrollRectHelper.h"
#include "app/languages/InterfaceMgr.h"
#include "app/languages/LingueMgr.h"
#include "app/offline/OfflineDownload.h"
#include "app/feedback/FeedbackBand.h"
#include "app/search/SearchMgr.h"
#include "app/shell/MANAGER.h"
#include "app/guide/SETTINGS.h"
#include "app/views/PinchableScrollrect.h"

#include "app/access/AccessibleName.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/Node.h"
#include "engine/ui/Button.h"
#include "engine/ui/FocusManager.h"
#include "engine/storage/Preferences.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/TextLabel.h"
#include "engine/ui/TextSettings.h"
#include "engine/ui/Toggle.h"

#include <cmath>
#include <variant>

namespace guida::player {

using json = nlohmann::ordered_json;
using engine::Node;

namespace {

json vec(engine::Vec2 v) { return json::array({ v.x, v.y }); }
json color(engine::Color c) { return json::array({ c.r, c.g, c.b, c.a }); }

// Gives null for no picture, "noimg" for MANAGER's shared placeholder, "template" for a picture
// with an empty source, and otherwise the source itself. The placeholder is recognised by pointer,
// so it must be tested before the source is looked at.
json picture_source(const engine::PicturePtr& p)
{
    if (!p)
        return nullptr;
    if (MANAGER::instance && p == MANAGER::instance->imgNoImg)
        return "noimg";
    return p->source().empty() ? "template" : p->source();
}

// Keeps a missing list apart from an empty one: a null pointer gives null, a list with no entries
// gives []. Each entry becomes a pair, the card's id first and the list's id second.
json resources(const ResourceList& list)
{
    if (!list)
        return nullptr;
    // Made an array explicitly, since a default json value is null and an empty list would then
    // look like a missing one.
    json out = json::array();
    for (auto& r : *list)
        out.push_back(json::array({ r.id_classScheda, r.id_classVoci }));
    return out;
}

json texts(const std::vector<std::string>& v) { return json(v); }

// An absent text becomes null, so it can be told from a text that is present but empty.
json optional_text(const std::optional<std::string>& t) { return t ? json(*t) : json(nullptr); }

// Treats a null node as hidden, which lets the report pass panels that may not be set without
// testing each one.
bool shown(const Node* n) { return n && n->shown(); }

}

bool is_control(const Node& node)
{
    if (!node.active())
        return false;
    // A button counts as soon as it is enabled; a toggle must also be interactable. On a node with
    // both, a disabled button does not rule the node out, as the toggle is still tried.
    if (auto* button = node.get_component<engine::Button>(); button && button->enabled())
        return true;
    auto* toggle = node.get_component<engine::Toggle>();
    return toggle && toggle->enabled() && toggle->interactable();
}

namespace {

// The hit area's box in window pixels: x, y from the top left, width, height.
json hit_of(const Node& node, float screen_height)
{
    engine::Rect r = node.hit_rect();
    engine::Affine m = node.local_to_screen();
    // The box starts inside out, so the first corner transformed replaces all four bounds.
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    // All four corners are transformed because a rotation or a negative scale can make any of them
    // the outermost one. The result is the upright box around the turned shape, which can be
    // larger than the shape.
    for (engine::Vec2 corner : { engine::Vec2 { r.x, r.y }, engine::Vec2 { r.x + r.width, r.y }, engine::Vec2 { r.x, r.y + r.height },
             engine::Vec2 { r.x + r.width, r.y + r.height } }) {
        engine::Vec2 s = m.apply(corner);
        x0 = std::min(x0, s.x);
        x1 = std::max(x1, s.x);
        y0 = std::min(y0, s.y);
        y1 = std::max(y1, s.y);
    }
    // Node coordinates grow upwards and window pixels downwards, so the top edge comes from the
    // largest y. On a screen 960 high, a box from y 100 to y 160 gets top 960 - 160 = 800 and
    // height 60.
    return json::array({ x0, screen_height - y1, x1 - x0, y1 - y0 });
}

// Declared ahead because tree_of, outside the unnamed namespace, calls it before its definition.
json tree_json(const Node& node, float screen_height, const Node* focused);

}

json tree_of(const Node& node, float screen_height)
{
    // Must run before the walk, which reads each node's label. The refresh needs a mutable node,
    // hence the cast: asking for a report can change the labels in the tree.
    AccessibleName::refresh_all(const_cast<Node&>(node));
    // A node outside a frame loop has no focus manager; the null passed down then matches no node,
    // and "focused" is false throughout.
    engine::FocusManager* focus = node.loop() ? engine::FocusManager::of(*node.loop()) : nullptr;
    return tree_json(node, screen_height, focus ? focus->focused() : nullptr);
}

namespace {

// Writes one node and, by recursion, its whole subtree. Hidden and inactive nodes are included,
// with their flags, so a reader must check "shown". Keys that depend on a component, such as
// "text" or "isOn", are left out when the node lacks it.
json tree_json(const Node& node, float screen_height, const Node* focused)
{
    json out { { "name", node.name() }, { "shown", node.shown() }, { "active", node.active() } };
    if (auto* label = node.get_component<engine::TextLabel>()) {
        out["text"] = label->text();
        // The lines and font size come from the finished layout, so they tell how the text was
        // broken and set, beside the raw string in "text".
        const engine::TextLayout& laid = label->layout();
        json lines = json::array();
        for (auto& line : laid.lines)
            lines.push_back(line.text);
        out["lines"] = std::move(lines);
        out["fontSize"] = laid.font_size;
        out["textSize"] = vec(laid.size);
    }
    if (auto* image = node.get_component<engine::ImageView>()) {
        if (auto& p = image->picture())
            out["image"] = { { "w", p->width() }, { "h", p->height() }, { "source", picture_source(p) },
                { "decoded", { p->decoded_width(), p->decoded_height() } } };
        out["color"] = color(image->color());
        // Written only for a partly filled image; a missing "fill" on an image means 1.
        if (image->fill_amount() != 1.f)
            out["fill"] = image->fill_amount();
    }
    if (auto* toggle = node.get_component<engine::Toggle>())
        out["isOn"] = toggle->is_on();
    if (auto* scroll = const_cast<Node&>(node).get_component<engine::ScrollView>())
        out["scroll"] = vec(scroll->normalized_position());
    // A missing "scale" means 1 on both axes. When it is present, the number is the x factor.
    auto s = node.scale();
    if (s.x != 1 || s.y != 1)
        out["scale"] = s.x;
    out["pivot"] = vec(node.pivot());
    out["pos"] = vec(node.local_position());
    out["size"] = vec(node.size());
    out["role"] = node.role();
    out["label"] = node.label();
    out["focusable"] = engine::FocusManager::is_focusable(node);
    // Compared by address, so two nodes with the same name cannot both be reported as focused.
    out["focused"] = &node == focused;
    if (is_control(node))
        out["hit"] = hit_of(node, screen_height);
    json children = json::array();
    for (auto& c : node.children())
        children.push_back(tree_json(*c, screen_height, focused));
    out["children"] = std::move(children);
    return out;
}

}

namespace {

// The query and every result, titled in the chosen language; a result found only in another
// language names it ("lingua": its number).
json search_state()
{
    MANAGER* m = MANAGER::instance;
    SearchMgr* search = m ? m->mgrCerca : nullptr;
    // Null here means there is no search at all; a search without hits gives an object with an
    // empty "results".
    if (!search)
        return nullptr;
    json results = json::array();
    for (const auto& hit : search->hits()) {
        const bool card = hit.kind == search::Kind::Scheda;
        std::string titolo;
        // The hit's kind decides where its id is looked up: a card's id is never tried among the
        // lists, even when no such card is found. If the lookup fails, the title stays empty and
        // the hit is still reported.
        if (SchedaPtr scheda = card ? m->scheda(hit.id) : nullptr)
            titolo = text_for_language(scheda->titolo, m->idLingua);
        else if (VociPtr lista = card ? nullptr : m->lista(hit.id))
            titolo = text_for_language(lista->categoria, m->idLingua);
        json r { { "kind", card ? "scheda" : "lista" }, { "id", hit.id }, { "titolo", titolo } };
        // The field counts languages from 0 and the report from 1, so other_language 2 is written
        // as "3". A negative value writes no key.
        if (hit.other_language >= 0)
            r["lingua"] = std::to_string(hit.other_language + 1);
        if (hit.forgiven)
            r["forgiven"] = true;
        // The number of results so far is the index of the current hit, because each hit adds
        // exactly one result. The snippet must therefore be fetched before the push below, and no
        // hit may be skipped in this loop.
        if (std::string snippet = search->Snippet(results.size()); !snippet.empty())
            r["snippet"] = snippet;
        results.push_back(std::move(r));
    }
    // "results" holds all the hits, while "shown" is capped at SearchMgr::MaxShown: with a cap of
    // 20, 35 hits would give 35 results and "shown" 20.
    return { { "query", search->query() }, { "results", std::move(results) },
        { "shown", std::min(search->hits().size(), SearchMgr::MaxShown) }, { "indexed", search->index().size() } };
}

}

json app_state(const Node& root, const engine::Preferences& prefs)
{
    json out;
    // May be null while the app starts; every use of it below has its own guard, and a new key
    // needs one too.
    MANAGER* m = MANAGER::instance;
    out["idLingua"] = m ? json(m->idLingua) : json(nullptr);
    out["initContinue"] = m ? json(m->initContinue) : json(nullptr);
    out["interfaceId"] = SETTINGS::interfaceId;
    out["screenReader"] = ScreenReader::instance && ScreenReader::instance->enabled();
    out["loading"] = m ? shown(m->pnlLOADING) : false;
    out["noConnection"] = m ? shown(m->pnlLoadingNoInternet) : false;
    // An empty message means no toast, and is reported as null.
    std::string toast = FeedbackBand::instance ? FeedbackBand::instance->Current() : std::string();
    out["toast"] = toast.empty() ? json(nullptr) : json(toast);
    out["offlineBand"] = m ? shown(m->pnlOffline) : false;
    out["retrying"] = m ? m->retrying() : false;
    SchedaMgr* card = m ? m->mgrScheda : nullptr;
    // The map panel belongs to the card's SchedaMgr, not to MANAGER, so it has a guard of its own.
    // The four flags are read separately, and more than one can be true.
    out["screens"] = { { "voci", m ? shown(m->pnlVoci) : false }, { "scheda", m ? shown(m->pnlScheda) : false },
        { "mappa", card ? shown(card->pnlMAPPA) : false }, { "webview", m ? shown(m->pnlWebView) : false } };
    out["title"] = m && m->txtTitoloVoci ? json(m->txtTitoloVoci->text()) : json(nullptr);

    // Stays null without a manager. Otherwise it becomes an object keyed by category name, each
    // list being reached through the pointer to a MANAGER member that the category table holds; a
    // category added to that table appears here without further work.
    json categories;
    if (m) {
        for (const auto& category : GuideContent::categories())
            categories[category.name] = resources(m->*category.list);
    }
    out["categories"] = categories;

    json schede = json::array(), liste = json::array();
    if (m) {
        for (auto& s : m->list_of_all_schede) {
            // A null entry is written as null, not dropped, so positions here match those in
            // list_of_all_schede. The lists below follow the same rule.
            if (!s) {
                schede.push_back(nullptr);
                continue;
            }
            json infos = json::array();
            for (auto& i : s->infos)
                infos.push_back({ { "tipo", i.tipo }, { "testo", i.testo }, { "link", i.link } });
            json map = nullptr;
            // A card without map data keeps null here. "imgMappa", like "icona", only says whether
            // a picture is held, not which one.
            if (s->map_info)
                map = { { "titolo", s->map_info->titolo }, { "remote_url", s->map_info->remote_url }, { "filename", s->map_info->filename },
                    { "timestamp", s->map_info->timestamp }, { "imgMappa", bool(s->map_info->imgMappa) } };
            schede.push_back({ { "id", s->id }, { "tipo", s->tipo }, { "local_folder_path", s->local_folder_path },
                { "path_thumb_icona", s->path_thumb_icona }, { "thumb_timestamp", s->thumb_timestamp }, { "icona", bool(s->icona) },
                { "categoria", texts(s->categoria) }, { "gallery", texts(s->gallery) }, { "path_gallery_remote", s->path_gallery_remote },
                { "path_gallery_local", s->path_gallery_local }, { "path_logo", s->path_logo }, { "titolo", texts(s->titolo) },
                { "descrizione", texts(s->descrizione) }, { "infos", infos }, { "map_info", map }, { "path_pdf", s->path_pdf } });
        }
        for (auto& l : m->list_of_all_liste) {
            if (!l) {
                liste.push_back(nullptr);
                continue;
            }
            liste.push_back({ { "id", l->id }, { "tipo", l->tipo }, { "local_folder_path", l->local_folder_path },
                { "path_thumb_icona", l->path_thumb_icona }, { "thumb_timestamp", l->thumb_timestamp }, { "icona", bool(l->icona) },
                { "categoria", texts(l->categoria) }, { "list_of_resources", resources(l->list_of_resources) } });
        }
    }
    out["schede"] = schede;
    out["liste"] = liste;

    json stack = json::array();
    if (m)
        for (auto& r : m->parentRes)
            stack.push_back(resources(r));
    out["stack"] = stack;
    // The list screen's rows as shown, top to bottom: a heading's word, or an entry's caption
    // and the line under it.
    json rows = json::array();
    if (m && m->pnlContainerVoci && shown(m->pnlVoci))
        for (std::size_t i = 0; i < m->pnlContainerVoci->child_count(); ++i) {
            Node* row = m->pnlContainerVoci->child(i);
            // A row waiting for removal is still a child of the container; without this test, rows
            // of the previous list could be reported beside the new ones.
            if (!row || row->removal_pending())
                continue;
            // A child that is neither a heading nor an entry adds nothing, so an index in "rows"
            // need not be the child's index. An entry's second line is null when its label is
            // missing or hidden.
            if (auto* h = row->get_component<GroupHeading>())
                rows.push_back({ { "heading", h->word ? json(app_text(*h->word)) : json(nullptr) } });
            else if (auto* v = row->get_component<itemVoce>())
                rows.push_back({ { "entry", v->txtCategoria ? json(v->txtCategoria->text()) : json(nullptr) },
                    { "line", v->txtData && shown(&v->txtData->node()) ? json(v->txtData->text()) : json(nullptr) } });
        }
    out["rows"] = rows;
    out["links"] = m ? json(m->list_of_home_links) : json::array();

    json lingue = json::array();
    if (LingueMgr::instance)
        for (auto& l : LingueMgr::instance->list_of_lingue)
            lingue.push_back({ { "id", optional_text(l.id) }, { "lingua", optional_text(l.lingua) }, { "flag", bool(l.image) } });
    out["lingue"] = lingue;
    out["texts"] = m && m->interfaceHome ? m->interfaceHome->list_of_interface_texts.size() : 0;

    json gallery = json::array();
    if (m && m->galleryHome)
        for (auto& g : m->galleryHome->list_of_gallery_images) {
            json sprite = nullptr;
            // Null until the image has a sprite, then "noimg" if it is the shared placeholder, or
            // "picture" for a real one.
            if (g.sprite)
                sprite = g.sprite == m->imgNoImg ? "noimg" : "picture";
            gallery.push_back({ { "filename", optional_text(g.filename) }, { "timestamp", optional_text(g.timestamp) }, { "sprite", sprite } });
        }
    out["gallery"] = gallery;

    json p = json::object();
    for (auto& [key, value] : prefs.entries()) {
        // Whatever is not an int is taken as a string. std::get throws std::bad_variant_access for
        // another type, so a new kind of preference value needs its own branch here.
        if (auto* i = std::get_if<int>(&value))
            p[key] = *i;
        else
            p[key] = std::get<std::string>(value);
    }
    out["prefs"] = p;
    out["textScale"] = engine::TextSettings::of(root).scale();
    out["textLanguage"] = engine::TextSettings::of(root).language();

    out["progress"] = m ? json { { "index", m->indexProgressText }, { "value", m->progressValue },
                              { "text", m->lblProgress ? json(m->lblProgress->text()) : json(nullptr) } }
                        : json(nullptr);
    json startup = json::array();
    if (m)
        for (auto& stage : m->startup_stages)
            startup.push_back({ { "stage", stage.stage }, { "source", stage.source }, { "ms", std::llround(stage.ms) } });
    out["startup"] = startup;

    json icon_colors = json::array();
    if (m)
        for (auto* icon : m->imgLoadingIcon)
            icon_colors.push_back(icon ? color(icon->color()) : json(nullptr));
    out["loadingIcons"] = { { "shown", m ? shown(m->pnlLoadingIcons) : false }, { "colors", icon_colors } };
    // Lists one flag per node, in order, with false for a null node. It tests active(), unlike the
    // screens above, which test shown().
    auto all_active = [](const std::vector<Node*>& nodes) {
        json a = json::array();
        for (auto* n : nodes)
            a.push_back(n && n->active());
        return a;
    };
    out["interface"] = { { "goInterface1", m ? all_active(m->goInterface1) : json::array() },
        { "goInterface2", m ? all_active(m->goInterface2) : json::array() } };

    // The card's part exists only while SchedaMgr holds a card. Title, description and values are
    // read from the labels, so they show what the screen says, not what the card's data holds.
    if (card && card->m_scheda) {
        auto& s = *card->m_scheda;
        json lines = json::array();
        for (auto* l : card->list_of_info_elements)
            lines.push_back(shown(l));
        // The contact block has no pointer of its own: it is found as the parent of the first info
        // line. With no lines, or a null first one, it is reported as not shown.
        Node* block = card->list_of_info_elements.empty() || !card->list_of_info_elements[0] ? nullptr : card->list_of_info_elements[0]->parent();
        Node* logo_frame = card->imgLogo ? card->imgLogo->node().parent() : nullptr;
        // This assignment creates the whole object, so the keys added one by one below must come
        // after it or they would be lost.
        out["scheda"] = { { "id", s.id }, { "title", card->txtTitolo ? json(card->txtTitolo->text()) : json(nullptr) },
            { "description", card->txtDescrizione ? json(card->txtDescrizione->text()) : json(nullptr) }, { "lines", lines },
            { "contactBlock", shown(block) }, { "logoFrame", shown(logo_frame) }, { "btnMappa", shown(card->pnlBtnMappa) },
            { "btnPDF", shown(card->pnlBtnPDF) } };
        json values = json::array();
        // A hidden or missing value gives null instead of being skipped, so each position still
        // matches list_of_info_values.
        for (auto* v : card->list_of_info_values)
            values.push_back(v && v->node().shown() ? json(v->text()) : json(nullptr));
        out["scheda"]["values"] = values;
        out["scheda"]["btnMappaDimmed"] = shown(card->goMappaNonDisponibile);
        out["scheda"]["scroll"] = card->scrDescrizione ? json(card->scrDescrizione->vertical_normalized_position()) : json(nullptr);
        out["scheda"]["slides"] = card->m_gallery && card->m_gallery->pnlContainerImages
            ? json(card->m_gallery->pnlContainerImages->child_count()) : json(0);
        out["scheda"]["folder"] = s.local_folder_path;
        // Without a CardExtras component these six keys are missing altogether, which differs from
        // a null "date" or "hours" on a card that has the component but does not show them.
        if (auto* extras = card->node().get_component<CardExtras>()) {
            out["scheda"]["date"] = extras->txtData && shown(&extras->txtData->node()) ? json(extras->txtData->text()) : json(nullptr);
            out["scheda"]["hours"] = shown(extras->pnlOrari) ? json(extras->StatusText()) : json(nullptr);
            out["scheda"]["week"] = extras->txtSettimana && shown(&extras->txtSettimana->node()) ? json(extras->txtSettimana->text()) : json(nullptr);
            out["scheda"]["directions"] = shown(extras->BtnIndicazioni);
            out["scheda"]["starred"] = extras->Starred();
            out["scheda"]["ready"] = extras->ShowsCard();
        }
        out["scheda"]["opening"] = card->opening();
        // The map view's sheet: null while hidden, else whether it is pulled up.
        json sheet = nullptr;
        // An active sheet panel without a MapSheet component is reported as null too.
        if (card->pnlSheet && card->pnlSheet->active())
            if (auto* pulled = card->pnlSheet->get_component<screens::MapSheet>())
                sheet = pulled->open() ? "open" : "closed";
        out["scheda"]["mapSheet"] = sheet;
    } else {
        out["scheda"] = nullptr;
    }

    // Does not depend on a card being held: the zoom is reported whenever the map's scroller
    // exists. Without content the scale is given as 1.
    if (card && card->scrMappa) {
        auto* z = card->scrMappa;
        float scale = z->content() ? z->content()->scale().x : 1.f;
        out["zoom"] = { { "current", z->CurrentZoom() }, { "min", z->MinZoom() }, { "max", z->MaxZoom() }, { "scale", scale },
            { "blockPan", z->blockPan }, { "isMap", z->isMap }, { "isBig", z->isBig } };
    } else {
        out["zoom"] = nullptr;
    }

    json scrollers = json::object();
    // Inactive nodes are searched too, so scrollers on closed screens are reported. The key is the
    // node's name: if two share a name, the later one found replaces the earlier.
    for (auto* helper : root.find_components_in_subtree<ScrollRectHelper>(engine::Search::IncludeInactive)) {
        float position = helper->srect ? helper->srect->horizontal_normalized_position() : 0.f;
        scrollers[helper->node().name()] = { { "nowindex", helper->nowindex }, { "targetPos", helper->targetPos },
            { "totalPages", helper->totalPages }, { "pageText", helper->PageText() }, { "position", position } };
    }
    out["scrollers"] = scrollers;

    if (auto* offline = OfflineDownload::instance) {
        // Indexed by the state's integer value, so the names must stay in the order of the enum,
        // and a new state needs a name here or the lookup would run past the end.
        static const char* names[] = { "idle", "estimating", "running", "done", "failed" };
        out["offlineDownload"] = { { "state", names[int(offline->state())] }, { "done", offline->done() },
            { "total", offline->total() }, { "failed", offline->failed() } };
        // The band's text is given only while its panel is shown; a label that still holds text in
        // a hidden band gives null.
        const bool band = offline->pnlOffline && offline->pnlOffline->shown() && offline->txtOffline;
        out["offlineDownload"]["band"] = band ? json(offline->txtOffline->text()) : json(nullptr);
    } else {
        out["offlineDownload"] = nullptr;
    }
    out["search"] = search_state();
    return out;
}

}
