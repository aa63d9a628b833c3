// "Riprova" after a start that stopped without a document, and the offline band after a start
// that ran on stored copies.
#include "app/feedback/FeedbackBand.h"
#include "app/gallery/GalleryMgr.h"
#include "app/network/zb_WebRequest.h"
#include "app/languages/AppTexts.h"
#include "app/languages/InterfaceMgr.h"
#include "app/languages/LingueMgr.h"
#include "app/shell/MANAGER.h"
#include "app/guide/SETTINGS.h"
#include "engine/core/FileTime.h"
#include "engine/core/Log.h"
#include "engine/ui/TextLabel.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>

namespace guida {

namespace {

// The local date of a file's last change, "dd/mm/yyyy"; "" when it cannot be read.
std::string modification_date(const std::string& path)
{
    std::error_code ec;
    auto written = std::filesystem::last_write_time(path, ec);
    if (ec)
        return {};
    std::time_t t = engine::to_time_t(written);
    std::tm local {};
    if (!localtime_r(&t, &local))
        return {};
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

}

void MANAGER::ShowOfflineBand()
{
    bool stored = std::any_of(startup_stages.begin(), startup_stages.end(), [](const StartupStage& s) { return s.source == "stored"; });
    if (!stored) {
        offline_saved_date.clear();
        if (pnlOffline)
            pnlOffline->set_shown(false);
        return;
    }
    offline_saved_date = modification_date(StoredDocumentPath("struttura_comune.json"));
    engine::log::info("<color=yellow>CONTENUTI SALVATI IL " + offline_saved_date + "</color>");
    if (txtOffline)
        txtOffline->set_text(SavedContentText());
    if (pnlOffline)
        pnlOffline->set_shown(true);
}

void MANAGER::ResetForNewStart()
{
    initContinue = true;
    init_ended = false;
    idLingua = std::string("0");
    SETTINGS::interfaceId = m_build_interface_id;
    list_of_all_schede.clear();
    list_of_all_liste.clear();
    id_scheda = 0;
    id_lista = 0;
    for (auto& category : GuideContent::categories())
        (this->*category.list).reset();
    parentRes.clear();
    list_of_home_links.clear();
    startup_stages.clear();
    // The stages append to these; a new start begins with them empty.
    if (galleryHome)
        galleryHome->list_of_gallery_images.clear();
    if (lingueHome)
        lingueHome->list_of_lingue.clear();
    if (interfaceHome)
        interfaceHome->list_of_interface_texts.clear();
    if (pnlLoadingIcons)
        pnlLoadingIcons->set_shown(false);
    if (pnlLoadingNoInternet)
        pnlLoadingNoInternet->set_shown(false);
    if (pnlLoadingProgress)
        pnlLoadingProgress->set_shown(false);
}

void MANAGER::ShowTrying(bool on)
{
    m_retrying = on;
    if (BtnRiprova)
        BtnRiprova->set_shown(!on);
    if (goTentativo)
        goTentativo->set_shown(on);
    if (goSpinner)
        goSpinner->set_shown(on);
    if (BtnAggiorna)
        BtnAggiorna->set_shown(!on);
    // In the same frame as its button, not one later.
    ShowOfflineBandText();
}

void MANAGER::OnBtn_Riprova()
{
    // Only a start that has stopped is run again; one that is running or has ended well is left.
    if (!init_ended || initContinue || m_retrying)
        return;
    engine::log::info("<color=yellow>RIPROVO L'AVVIO</color>");
    ResetForNewStart();
    // The notice stays, saying that it tries, until the first document has come.
    if (pnlLoadingNoInternet)
        pnlLoadingNoInternet->set_shown(true);
    ShowTrying(true);
    start(StartAgain(), "MANAGER.StartAgain");
}

engine::Routine<> MANAGER::StartAgain()
{
    co_await start(Init(), "MANAGER.Init");
    ShowTrying(false);
    if (!initContinue) {
        if (goSpinner)
            goSpinner->set_shown(false);
        FeedbackBand::Tell(app_text(app_texts::StillNoConnection));
    }
}

void MANAGER::OnBtn_Aggiorna()
{
    if (!init_ended || !initContinue || m_retrying)
        return;
    ShowTrying(true);
    start(RefreshWhenAnswering(), "MANAGER.RefreshWhenAnswering");
}

engine::Routine<> MANAGER::RefreshWhenAnswering()
{
    // The service itself must answer: the structure document's post, not just the network.
    auto answer = std::make_shared<std::optional<std::string>>();
    if (zb_Web) {
        zb_WebRequest::Form form { { "action", "GET_STRUTTURA" }, { "idcomune", SETTINGS::idcomune } };
        zb_WebRequest::TextResult keep = [answer](std::optional<std::string> text) { *answer = std::move(text); };
        co_await zb_Web->PostData(SETTINGS::MANAGER_URL, form, keep);
    }
    ShowTrying(false);
    if (!SETTINGS::IsValidJson(*answer)) {
        engine::log::error("<color=red>AGGIORNA: IL SERVIZIO NON RISPONDE</color>");
        FeedbackBand::Tell(app_text(app_texts::ServiceNotAnswering));
        co_return;
    }
    engine::log::info("<color=yellow>AGGIORNO I CONTENUTI</color>");
    ResetForNewStart();
    co_await start(Init(), "MANAGER.Init");
    // Stopped midway (the service went again): the notice offers Riprova as at any start.
}

}
