// "Riprova" after a start that stopped without a document, and the offline band after a start
// that ran on stored copies.
#include "app/gallery/GalleryMgr.h"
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

void MANAGER::OnBtn_Riprova()
{
    // Only a start that has stopped is run again; one that is running or has ended well is left.
    if (!init_ended || initContinue)
        return;
    engine::log::info("<color=yellow>RIPROVO L'AVVIO</color>");
    ResetForNewStart();
    start(Init(), "MANAGER.Init");
}

}
