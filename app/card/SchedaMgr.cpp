#include "app/card/SchedaMgr.h"

#include "app/card/ContactValue.h"
#include "app/content/LanguageText.h"
#include "app/gallery/GalleryMgr.h"
#include "app/languages/AppTexts.h"
#include "app/languages/AutoUpdateContent.h"
#include "app/network/zb_WebRequest.h"
#include "app/guide/AppPlatform.h"
#include "app/feedback/FeedbackBand.h"
#include "app/feedback/LinkOpener.h"
#include "app/guide/GuideContent.h"
#include "app/guide/SETTINGS.h"
#include "app/views/PictureFrames.h"
#include "app/views/PinchableScrollrect.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Text.h"
#include "engine/platform/UrlOpener.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/TextLabel.h"

#include <array>

namespace guida {

namespace {

constexpr std::size_t line_count = 7;

void show(SchedaMgr::Panel* panel, bool on)
{
    if (panel)
        panel->set_shown(on);
}

void open_url(const std::string& url) { open_link(url); }

std::string current_language()
{
    const GuideContent* guide = GuideContent::installed();
    return guide ? guide->idLingua : std::string("0");
}

}

int SchedaMgr::line_for(const info& record)
{
    using engine::text::contains;
    const std::string& t = record.tipo;
    const std::string& link = record.link;
    if (t == "luogo")
        return contains(link, "maps") ? 0 : -1;
    if (t == "telefono")
        return engine::text::utf16_length(link) > 5 ? 1 : -1;
    if (t == "cellulare")
        return engine::text::utf16_length(link) > 5 ? 2 : -1;
    if (t == "facebook")
        return contains(link, FacebookHost) ? 3 : -1;
    if (t == "instagram")
        return contains(link, InstagramHost) ? 4 : -1;
    if (t == "sito web")
        return contains(link, "http") ? 5 : -1;
    if (t == "email")
        return contains(link, "@") ? 6 : -1;
    return -1;
}

engine::Routine<> SchedaMgr::Init(SchedaPtr _scheda)
{
    // The card stays with this run: another run may replace m_scheda while this one waits.
    const SchedaPtr card = _scheda;
    m_scheda = card;
    m_map_wanted = false;
    m_map_offline = false;
    if (!card)
        co_return;
    ++m_runs;
    struct Ended {
        int& runs;
        ~Ended() { --runs; }
    } ended { m_runs };

    // Everything but the pictures is on screen in the frame of the tap; the photos, the logo
    // and the map fill in as they come.
    const std::string language = current_language();
    if (txtTitolo)
        txtTitolo->set_text(text_for_language(card->titolo, language));
    if (txtDescrizione)
        txtDescrizione->set_text("\n" + text_for_language(card->descrizione, language) + "\n\n");
    if (scrDescrizione)
        scrDescrizione->set_vertical_normalized_position(1);

    if (txtTitoloSheet)
        txtTitoloSheet->set_text(text_for_language(card->titolo, language));
    if (txtDescrizioneSheet)
        txtDescrizioneSheet->set_text(text_for_language(card->descrizione, language));
    show(pnlSheet, false);
    fill_lines(*card, list_of_info_elements, list_of_info_values);
    fill_lines(*card, sheet_info_elements, sheet_info_values);
    show(pnlBtnPDF, !card->path_pdf.empty());
    // The map button is there at once; a tap before its picture has come opens it on arrival.
    show(pnlBtnMappa, bool(card->map_info));
    show(goMappaNonDisponibile, false);

    engine::RoutineHandle photos;
    if (m_gallery && !card->gallery.empty()) {
        photos = m_gallery->start(m_gallery->CreateGallery(card->local_folder_path, card->gallery), "GalleryMgr.CreateGallery");
    } else {
        engine::log::info("<color=red>E LE IMMAGINI DELLA GALLERY?</color>");
        // The slides of the card shown before belong to another place.
        if (m_gallery)
            m_gallery->Clear();
    }

    engine::Routine<> logo = ProcessLogo(card->path_logo);
    co_await logo;

    if (card->map_info) {
        engine::Routine<> fetch = ProcessMap(card);
        co_await fetch;
        if (m_scheda == card) {
            show(goMappaNonDisponibile, !card->map_info->imgMappa);
            // A card with no photos opens into its map, as does a tap that came before the map.
            if ((card->gallery.empty() || m_map_wanted) && node().shown())
                show_map(card);
        }
    }
    m_map_wanted = false;
    co_await photos;
}

void SchedaMgr::fill_lines(const classScheda& card, std::vector<Panel*> lines, std::vector<engine::TextLabel*> values)
{
    // Copies: nothing here holds into a list that another run or a tap may change.
    for (Panel* line : lines)
        show(line, false);
    const std::vector<info> infos = card.infos;
    for (const info& record : infos) {
        int index = line_for(record);
        if (index >= 0 && std::size_t(index) < lines.size())
            show(lines[std::size_t(index)], true);
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!values[i])
            continue;
        const std::string text = line_value(infos, int(i));
        values[i]->set_text(text);
        values[i]->node().set_shown(!text.empty());
    }
    if (!lines.empty() && lines[0] && lines[0]->parent()) {
        bool any = false;
        for (std::size_t i = 0; i < lines.size() && i < line_count; ++i)
            any = any || (lines[i] && lines[i]->shown());
        lines[0]->parent()->set_shown(any);
    }
}

engine::Routine<> SchedaMgr::ProcessLogo(std::string path_logo)
{
    Panel* frame = imgLogo ? imgLogo->node().parent() : nullptr;
    if (path_logo.empty()) {
        show(frame, false);
        co_return;
    }
    show(frame, true);
    if (au_logo) {
        engine::Routine<> fetch = au_logo->ScaricaContenuto(path_logo, engine::AspectMode::FitInParent);
        co_await fetch;
    }
}

engine::Routine<> SchedaMgr::ProcessMap() { return ProcessMap(m_scheda); }

engine::Routine<> SchedaMgr::ProcessMap(SchedaPtr card)
{
    // The map record is shared: the callback writes into it even when this run was stopped
    // meanwhile, never into this frame.
    std::shared_ptr<map> record = card ? card->map_info : nullptr;
    if (!record || record->remote_url.empty() || !zb_Web)
        co_return;
    // Made before the wait, not inside it: g++ 12 destroys a temporary of a co_await expression
    // (the callback converted to std::function) twice.
    // Decoded for what the zoom view shows at its largest zoom, with a cap on the long side.
    engine::DecodeTarget target { 0, 0, picture_frames::map_long_side };
    if (scrMappa) {
        const engine::DecodeTarget frame = picture_frames::frame_of(scrMappa->viewport(), scrMappa->MaxZoom());
        target.width = frame.width;
        target.height = frame.height;
    }
    if (imgMappa)
        imgMappa->set_decode_frame({ float(target.width), float(target.height) });
    engine::Routine<> fetch = zb_Web->ScaricaCaricaContenuto(record->remote_url, record->timestamp, record->filename,
        [record](engine::PicturePtr picture) { record->imgMappa = std::move(picture); }, true, target);
    co_await fetch;
    if (record->imgMappa)
        co_return;
    // Why it could not be had decides what the citizen can do about it.
    auto online = std::make_shared<bool>(false);
    std::function<void(bool)> on_answer = [online](bool answer) { *online = answer; };
    co_await zb_Web->IsOnline(std::move(on_answer));
    if (m_scheda == card)
        m_map_offline = !*online;
}

void SchedaMgr::OnBtn_LuogoClick()
{
    if (!m_scheda)
        return;
    const std::vector<info> infos = m_scheda->infos;
    for (const info& record : infos)
        if (record.tipo == "luogo")
            open_url(record.link);
}

void SchedaMgr::OnBtn_TelefonoClick(bool cellulare)
{
    if (!m_scheda)
        return;
    const char* wanted = cellulare ? "cellulare" : "telefono";
    const std::vector<info> infos = m_scheda->infos;
    for (const info& record : infos)
        if (record.tipo == wanted) {
            open_url("tel://" + record.link);
            return;
        }
}

void SchedaMgr::OnBtn_OpenLink(const std::string& tipo)
{
    if (!m_scheda)
        return;
    const std::vector<info> infos = m_scheda->infos;
    for (const info& record : infos)
        if (record.tipo == tipo) {
            engine::log::info("STO APRENDO " + record.link);
            open_url(record.link);
            return;
        }
}

void SchedaMgr::OnBtn_ShowMappa()
{
    // The button stays in view (dimmed) when the picture could not be had: a tap must answer.
    if (m_scheda && m_scheda->map_info && !m_scheda->map_info->imgMappa) {
        if (m_runs > 0) {
            m_map_wanted = true;
            return;
        }
        FeedbackBand::Tell(app_text(m_map_offline ? app_texts::MapNeverDownloaded : app_texts::MapNotSent));
        return;
    }
    show_map(m_scheda);
}

void SchedaMgr::show_map(const SchedaPtr& card)
{
    if (!card || !card->map_info || !card->map_info->imgMappa)
        return;
    if (imgMappa)
        imgMappa->set_picture(card->map_info->imgMappa);
    // Without photos the card screen is never seen: its text goes with the map.
    show(pnlSheet, card->gallery.empty());
    show(pnlMAPPA, true);
    if (scrMappa)
        scrMappa->ResetZoom();
}

void SchedaMgr::OnBtn_OpenPDF()
{
    if (!m_scheda)
        return;
    const std::string address = SETTINGS::DATA_PATH + "/" + SETTINGS::idcomune + "/"
        + engine::text::replace_all(m_scheda->path_pdf, " ", "%20");
    engine::log::info("APRO " + address);
    open_url(address);
}

void SchedaMgr::OnBtn_BackFromMap()
{
    show(pnlMAPPA, false);
    if (m_scheda && m_scheda->gallery.empty())
        node().set_shown(false);
}

}
