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
    if (!card)
        co_return;

    if (m_gallery && !card->gallery.empty()) {
        engine::Routine<> gallery = m_gallery->CreateGallery(card->local_folder_path, card->gallery);
        co_await gallery;
    } else {
        engine::log::info("<color=red>E LE IMMAGINI DELLA GALLERY?</color>");
        // The slides of the card shown before belong to another place.
        if (m_gallery)
            m_gallery->Clear();
    }

    const std::string language = current_language();
    if (txtTitolo)
        txtTitolo->set_text(text_for_language(card->titolo, language));
    if (txtDescrizione)
        txtDescrizione->set_text("\n" + text_for_language(card->descrizione, language) + "\n\n");
    if (scrDescrizione)
        scrDescrizione->set_vertical_normalized_position(1);

    engine::Routine<> logo = ProcessLogo(card->path_logo);
    co_await logo;

    // Copies: nothing here holds into a list that another run or a tap may change.
    const std::vector<Panel*> lines = list_of_info_elements;
    for (Panel* line : lines)
        show(line, false);
    const std::vector<info> infos = card->infos;
    for (const info& record : infos) {
        int index = line_for(record);
        if (index >= 0 && std::size_t(index) < lines.size())
            show(lines[std::size_t(index)], true);
    }
    const std::vector<engine::TextLabel*> values = list_of_info_values;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!values[i])
            continue;
        const info* record = record_for_line(infos, int(i));
        std::string text = record ? contact_value(*record) : std::string();
        values[i]->set_text(text);
        values[i]->node().set_shown(!text.empty());
    }
    if (!lines.empty() && lines[0] && lines[0]->parent()) {
        bool any = false;
        for (std::size_t i = 0; i < lines.size() && i < line_count; ++i)
            any = any || (lines[i] && lines[i]->shown());
        lines[0]->parent()->set_shown(any);
    }

    show(pnlBtnMappa, false);
    if (card->map_info) {
        engine::Routine<> fetch = ProcessMap(card);
        co_await fetch;
        show(pnlBtnMappa, true);
    }
    show(goMappaNonDisponibile, card->map_info && !card->map_info->imgMappa);

    show(pnlBtnPDF, !card->path_pdf.empty());

    if (card->gallery.empty() && card->map_info)
        show_map(card);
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
        FeedbackBand::Tell(app_text(app_texts::MapNotAvailable));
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
