#include "app/shell/MANAGER.h"

#include "app/gallery/GalleryMgr.h"
#include "app/languages/AppTexts.h"
#include "app/languages/InterfaceMgr.h"
#include "app/languages/LocalFormat.h"
#include "app/network/zb_WebRequest.h"
#include "app/guide/AppPlatform.h"
#include "app/guide/SETTINGS.h"
#include "engine/core/BackgroundWork.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/Log.h"
#include "engine/core/Text.h"
#include "engine/media/PictureBudget.h"
#include "engine/platform/WebView.h"
#include "engine/storage/DataFolder.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/TextLabel.h"
#include "engine/ui/TextSettings.h"

#include <algorithm>

namespace guida {

using engine::Color;
using engine::LogGate;

namespace {

const Color IconWaiting { 1, 1, 1, 0.5f };
const Color IconRunning { 1, 1, 1, 1 };
const Color IconDone { 0.91764706f, 0.5921569f, 0.24313726f, 1 };

void show(engine::Node* n, bool on)
{
    if (n)
        n->set_shown(on);
}

struct StageDocument {
    const char* action;
    const char* file_name;
    bool idcomune_one;        // the interface texts are always asked for municipality "1"
    bool log_raw;             // structure and configuration log the raw answer
    const char* raw_prefix;
    LogGate remote_gate;
    const char* remote_color; // the colour of the "LETTO DA REMOTO" line
    LogGate used_gate;
    const char* used_prefix;
    const char* used_suffix;
};

const StageDocument& stage_document(MANAGER::Stage stage)
{
    static const StageDocument table[] = {
        { "GET_STRUTTURA", "struttura_comune.json", false, true, "<color=orange>[STRUTTURA ARRIVATA DAL SERVER]</color>\n",
            LogGate::DevEnvironment, "green", LogGate::DevEnvironment, "<color=orange>[STRUTTURA UTILIZZATA]</color>\n", "" },
        { "GET_LINGUE", "lingue.json", false, false, "", LogGate::DevMode, "yellow", LogGate::DevMode, "<color=orange>[LINGUE]\n", "</color>" },
        { "GET_INTERFACE_TEXTS", "home_interface.json", true, false, "", LogGate::DevMode, "yellow", LogGate::DevMode,
            "<color=orange>[INTERFACE]\n", "</color>" },
        { "GET_HOME_GALLERY", "home_gallery.json", false, false, "", LogGate::DevMode, "yellow", LogGate::DevMode,
            "<color=orange>[GALLERY]\n", "</color>" },
        { "GET_HOME_LINKS", "links.json", false, false, "", LogGate::DevMode, "green", LogGate::DevEnvironment,
            "<color=orange>[LINKS]</color>\n", "" },
        { "GET_COMUNI", "config_comune.json", false, true, "ARRIVATO DAL SERVER ", LogGate::DevEnvironment, "green",
            LogGate::DevEnvironment, "<color=orange>[CONFIG]</color>\n", "" },
    };
    return table[int(stage)];
}

}

MANAGER::~MANAGER()
{
    // The web view outlives the controller: a new start on the same device makes another
    // controller, which must be the only one that hears a message.
    if (m_message_subscription != 0 && m_message_source)
        m_message_source->unsubscribe_messages(m_message_subscription);
    if (instance == this)
        instance = nullptr;
}

const std::vector<classTextUI>* MANAGER::interface_texts() const
{
    return interfaceHome ? &interfaceHome->list_of_interface_texts : nullptr;
}

std::string MANAGER::DataFolderRoot() { return platform().data ? platform().data->root() : std::string(); }

std::string MANAGER::StoredDocumentPath(const char* file_name)
{
    return DataFolderRoot() + "/" + SETTINGS::idcomune + "/jsons/" + file_name;
}

void MANAGER::on_create()
{
    if (instance && instance != this) {
        m_second_instance = true;
        node().remove(engine::Removal::Now);
        return;
    }
    instance = this;
    GuideContent::install(this);
    engine::PictureBudget::of(*node().loop()).set_limit(std::size_t(std::max(SETTINGS::pictureMemoryMegabytes, 0)) * 1024 * 1024);
    engine::BackgroundWork::of(*node().loop()).set_frame_budget(std::max(SETTINGS::pictureFrameBudgetMilliseconds, 0.0) / 1000);
    m_build_interface_id = SETTINGS::interfaceId;
    // A write cut short by a crash or a kill leaves its temporary file behind. Looking for them
    // walks the whole data folder, which no screen waits for: on an engine thread, beside the
    // start's own writes, whose temporaries it leaves alone.
    if (platform().data) {
        auto removed = std::make_shared<std::size_t>(0);
        m_stale_sweep = engine::BackgroundWork::of(*node().loop())
                            .post([root = platform().data->root(), removed] { *removed = engine::DataFolder::remove_stale_temporaries_in(root); },
                                [removed] { engine::DataFolder::log_stale_temporaries(*removed); });
    }
    list_of_all_schede.clear();
    list_of_all_liste.clear();
    parentRes.clear();
    show(pnlLoadingIcons, false);
    show(pnlLoadingNoInternet, false);
    show(pnlLoadingProgress, false);
    start(Init(), "MANAGER.Init");
}

void MANAGER::on_enable()
{
    if (m_second_instance)
        return;
    // One subscription for the life of the controller: adding the listener at every activation
    // would make one message open its address once per activation.
    if (m_message_subscription == 0 && platform().web_view) {
        m_message_source = platform().web_view;
        m_message_subscription
            = m_message_source->subscribe_messages([this](const std::string& message) { OnMessageFromBrowser(message); });
    }
}

engine::Routine<> MANAGER::Init()
{
    show(pnlLOADING, true);
    show(goSpinner, true);
    show(pnlOffline, false);
    offline_saved_date.clear();
    // Riprova keeps the notice up, saying that it tries, until the first document has come.
    const bool notice = pnlLoadingNoInternet && pnlLoadingNoInternet->shown();
    show(pnlLoadingIcons, !notice);
    for (auto* icon : imgLoadingIcon)
        if (icon)
            icon->set_color(IconWaiting);

    show(pnlVoci, false);
    show(pnlScheda, false);
    show(pnlWebView, false);

    indexProgressText = 0;
    if (lblProgress)
        lblProgress->set_text(listProgressTexts[0]);
    progressValue = 0;
    show(pnlLoadingProgress, !notice);

    for (auto* n : goInterface1)
        show(n, true);
    for (auto* n : goInterface2)
        show(n, true);

    auto icon = [this](std::size_t i, Color c) {
        if (i < imgLoadingIcon.size() && imgLoadingIcon[i])
            imgLoadingIcon[i]->set_color(c);
    };

    StartDocumentRequests();
    icon(0, IconRunning);
    co_await start(PreparaStruttura(), "MANAGER.PreparaStruttura");
    icon(0, IconDone);
    if (initContinue && notice) {
        show(pnlLoadingNoInternet, false);
        show(pnlLoadingIcons, true);
        show(pnlLoadingProgress, true);
    }

    if (SETTINGS::interfacesAvailables < SETTINGS::interfaceId)
        SETTINGS::interfaceId = 1;
    if (SETTINGS::interfaceId != 1)
        for (auto* n : goInterface1)
            show(n, false);
    if (SETTINGS::interfaceId != 2)
        for (auto* n : goInterface2)
            show(n, false);

    if (initContinue) {
        co_await start(PreparaLingue(), "MANAGER.PreparaLingue");
        if (initContinue) {
            co_await start(PreparaHomeInterfaceText(), "MANAGER.PreparaHomeInterfaceText");
            if (initContinue) {
                icon(1, IconRunning);
                co_await start(PreparaHomeGallery(), "MANAGER.PreparaHomeGallery");
                icon(1, IconDone);
                if (initContinue) {
                    icon(2, IconRunning);
                    co_await start(PreparaHomeLinks(), "MANAGER.PreparaHomeLinks");
                    icon(2, IconDone);
                    if (initContinue) {
                        co_await start(PreparaConfig(), "MANAGER.PreparaConfig");
                        if (initContinue) {
                            co_await engine::Seconds(LoadingScreenPauseSeconds);
                            show(pnlLOADING, false);
                            show(pnlLoadingIcons, false);
                            ShowOfflineBand();
                        }
                    }
                }
            }
        }
    }
    DropDocumentRequests();
    // Long done by now, but the start ends with a tidy folder.
    co_await m_stale_sweep;
    init_ended = true;
}

void MANAGER::on_update()
{
    if (pnlLoadingProgress && pnlLoadingProgress->shown()) {
        progressValue += float(delta_time() / 10.0);
        if (progressValue > 1) {
            ++indexProgressText;
            if (indexProgressText >= int(listProgressTexts.size()))
                indexProgressText = 0;
            if (lblProgress)
                lblProgress->set_text(listProgressTexts[std::size_t(indexProgressText)]);
            progressValue = 0;
        }
        if (imgProgress)
            imgProgress->set_fill_amount(progressValue);
    }
    ShowOfflineBandText();
    if (input().key_down(engine::Key::N))
        ShowNews();
    if (input().key_down(engine::Key::Escape) || input().key_down(engine::Key::Backspace) || input().key_down(engine::Key::Back))
        OnBackKey();
}

void MANAGER::ShowOfflineBandText()
{
    if (txtOffline && pnlOffline && pnlOffline->shown())
        txtOffline->set_text(m_retrying ? app_text(app_texts::Trying) : SavedContentText());
}

std::string MANAGER::SavedContentText() const
{
    auto date = CivilDate::parse(offline_saved_date);
    return app_text(app_texts::SavedContent,
        { date ? LocalFormat(engine::TextSettings::of(node()).language()).date(*date) : offline_saved_date });
}

void MANAGER::StopWithNoConnection()
{
    initContinue = false;
    show(pnlLoadingIcons, false);
    show(pnlLoadingNoInternet, true);
    show(goSpinner, false);
    // The notice speaks the municipality's language; the progress words would sit under it in
    // another one.
    show(pnlLoadingProgress, false);
}

namespace {

const char* stage_name(MANAGER::Stage stage)
{
    static const char* names[] = { "struttura", "lingue", "interface", "gallery", "links", "config" };
    return names[int(stage)];
}

// A good answer passes the validity test, is longer than 10 characters and also parses: a
// broken answer must never replace the last good copy.
bool looks_good(const std::optional<std::string>& answer)
{
    // Four bytes of UTF-8 make at least one UTF-16 unit: a long answer needs no count.
    return SETTINGS::IsValidJson(answer) && (answer->size() > 40 || engine::text::utf16_length(*answer) > 10);
}

double clock_now()
{
    return platform().loop ? platform().loop->time() : 0.0;
}

}

void MANAGER::NoteStage(Stage stage, const char* source)
{
    startup_stages.push_back({ stage_name(stage), source, clock_now() * 1000.0 });
}

void MANAGER::StartDocumentRequests()
{
    DropDocumentRequests();
    if (!zb_Web)
        return;
    for (std::size_t i = 0; i < m_early_requests.size(); ++i) {
        const StageDocument& doc = stage_document(Stage(i));
        EarlyRequest r;
        r.answer = std::make_shared<std::optional<std::string>>(std::string());
        r.note = std::make_shared<PostFailureNote>();
        zb_WebRequest::Form form { { "action", doc.action }, { "idcomune", doc.idcomune_one ? std::string("1") : SETTINGS::idcomune } };
        zb_WebRequest::TextResult keep = [this, alive = std::weak_ptr<bool>(m_alive), stage = Stage(i), answer = r.answer,
                                              arrived = r.arrived](std::optional<std::string> text) mutable {
            *answer = std::move(text);
            // Before the stage can take it, so that its own requests join these.
            if (alive.lock() && *answer)
                PrefetchNamedPictures(stage, **answer);
            arrived.complete();
        };
        // On the service, so a request still in flight when its stage goes on keeps running.
        r.post = zb_Web->start(zb_Web->PostData(SETTINGS::MANAGER_URL, form, keep, r.note), "zb_WebRequest.PostData");
        r.stored = ReadStoredCopyAhead(doc.file_name);
        m_early_requests[i] = std::move(r);
    }
    // The home gallery's sync asks the probe when it has nothing stored: its answer is then at
    // hand, not one more round trip after the documents.
    if (HomeGalleryNeedsProbe())
        galleryHome->probe_ahead = zb_Web->StartProbe();
}

std::shared_ptr<MANAGER::StoredCopy> MANAGER::ReadStoredCopyAhead(const char* file_name)
{
    auto* data = platform().data;
    auto* loop = node().loop();
    const std::string path = StoredDocumentPath(file_name);
    if (!data || !loop || !data->file_exists(path))
        return nullptr;
    auto copy = std::make_shared<StoredCopy>();
    // The job fills the copy; the frame thread reads it only once `ready` is done.
    copy->ready = engine::BackgroundWork::of(*loop).post(
        [copy, data, path] {
            copy->text.emplace(data->read_text(path));
            copy->text_read.store(true, std::memory_order_release);
            if (*copy->text)
                copy->json.emplace(engine::JsonDocument::parse(copy->text->value()));
        },
        {});
    return copy;
}

void MANAGER::DropStoredCopy(std::shared_ptr<StoredCopy> copy)
{
    // A large document's tree takes milliseconds to free, which no screen waits for. A job still
    // parsing holds the copy itself and frees it on its thread.
    if (auto* loop = node().loop(); copy && loop && copy->ready.done() && copy->json && *copy->json)
        engine::BackgroundWork::of(*loop).post([copy = std::move(copy)]() mutable { copy.reset(); }, {});
}

void MANAGER::PrefetchNamedPictures(Stage stage, const std::string& text)
{
    if (!platform().pictures || (stage != Stage::Lingue && stage != Stage::HomeGallery) || !looks_good(text))
        return;
    auto parsed = engine::JsonDocument::parse(text);
    if (!parsed)
        return;
    std::vector<PictureFetch> named = stage == Stage::Lingue ? FlagPictures(parsed->root()) : HomeGalleryPictures(parsed->root());
    if (!named.empty())
        // Ahead of the entries' icons, which no screen of the home shows.
        m_early_pictures.push_back(platform().pictures->prefetch(named, PicturePriority::Urgent));
}

void MANAGER::DropDocumentRequests()
{
    for (auto& r : m_early_requests) {
        if (r && !r->post.done())
            r->post.stop();
        if (r)
            DropStoredCopy(std::move(r->stored));
        r.reset();
    }
    m_early_pictures.clear();
    if (galleryHome)
        galleryHome->probe_ahead = engine::HttpRequest();
}

engine::Routine<std::optional<MANAGER::FetchedDocument>> MANAGER::FetchDocument(Stage stage)
{
    std::optional<FetchedDocument> out;
    const StageDocument& doc = stage_document(stage);
    auto& data = *platform().data;
    std::string folder = DataFolderRoot() + "/" + SETTINGS::idcomune + "/jsons/";
    std::string stored = folder + doc.file_name;
    const bool has_stored = data.file_exists(stored);

    auto answer = std::make_shared<std::optional<std::string>>(std::string());
    engine::Completion arrived;
    engine::RoutineHandle post;
    std::shared_ptr<StoredCopy> copy;
    zb_WebRequest::Form form { { "action", doc.action }, { "idcomune", doc.idcomune_one ? std::string("1") : SETTINGS::idcomune } };
    if (auto& early = m_early_requests[std::size_t(stage)]; zb_Web && early) {
        // Asked for at launch: taken now, with what a failure would have logged meanwhile.
        answer = early->answer;
        arrived = early->arrived;
        post = early->post;
        copy = std::move(early->stored);
        early->note->held = false;
        if (!early->note->text.empty())
            engine::log::info(early->note->text);
        early.reset();
    } else if (zb_Web) {
        // Named first: g++ 12 destroys a lambda temporary inside a co_await expression twice.
        zb_WebRequest::TextResult keep = [answer, arrived](std::optional<std::string> text) mutable {
            *answer = std::move(text);
            arrived.complete();
        };
        // On the service, so a request still in flight when the stage goes on keeps running.
        post = zb_Web->start(zb_Web->PostData(SETTINGS::MANAGER_URL, form, keep), "zb_WebRequest.PostData");
    }
    if (zb_Web) {
        if (!arrived.done()) {
            // With a copy on the device the stage waits only within the start-up's budget;
            // without one, as long as the request may take.
            if (has_stored) {
                auto waiting = arrived.before(SETTINGS::startupBudgetSeconds);
                co_await waiting;
            } else {
                co_await post;
            }
        }
    }
    // Taken, not copied: nothing reads the holder after this (a late answer has a holder of its own).
    std::optional<std::string> received = arrived.done() ? std::move(*answer) : std::nullopt;
    if (zb_Web && !arrived.done() && !post.done()) {
        engine::log::error(std::string("<color=red>JSON ") + doc.file_name + " NON ARRIVATO IN TEMPO: USO LA COPIA SALVATA</color>");
        start(KeepLateAnswer(stage, post, answer), "MANAGER.KeepLateAnswer");
    }

    if (auto made = data.create_folders(folder); !made)
        engine::log::error("impossibile creare la cartella " + folder + ": " + made.error());

    // The whole answer, so the line is made only where it is written.
    if (doc.log_raw && engine::log::gate_open(LogGate::DevEnvironment))
        engine::log::info(std::string(doc.raw_prefix) + received.value_or(""), LogGate::DevEnvironment);

    // The stored copy read at launch stands for the answer when they are the same text, and for
    // a missing one; an answer that differs does not wait for the copy's tree.
    // Whether the answer is the copy's text, once compared (a large document is compared once).
    std::optional<bool> same;
    if (copy && !copy->ready.done()) {
        if (looks_good(received) && copy->text_read.load(std::memory_order_acquire)) {
            same = *copy->text && copy->text->value() == *received;
            if (!*same)
                copy.reset();
        }
        if (copy)
            co_await copy->ready;
    }
    // Whether the copy holds the stored text and its tree (not taken yet).
    auto copy_usable = [&copy] { return copy && copy->text && *copy->text && copy->json; };
    auto take_copy_json = [&copy]() -> engine::Result<engine::JsonDocument> {
        engine::Result<engine::JsonDocument> taken = std::move(*copy->json);
        copy->json.reset();
        return taken;
    };

    bool good = looks_good(received);
    if (good) {
        const bool same_as_stored = copy_usable() && (same ? *same : copy->text->value() == *received);
        auto parsed = same_as_stored ? take_copy_json() : engine::JsonDocument::parse(*received);
        if (parsed) {
            if (auto written = StoreDocument(stored, *received); !written)
                engine::log::error("impossibile salvare " + stored + ": " + written.error());
            engine::log::info(std::string("<color=") + doc.remote_color + ">JSON " + doc.file_name + " LETTO DA REMOTO</color>", doc.remote_gate);
            out.emplace(FetchedDocument { std::move(*received), std::move(parsed.value()) });
            NoteStage(stage, "server");
        } else {
            engine::log::error(std::string("JSON ") + doc.file_name + " dal server non leggibile, uso la copia salvata: " + parsed.error());
            good = false;
        }
    }
    if (!good) {
        if (!data.file_exists(stored)) {
            DropStoredCopy(std::move(copy));
            NoteStage(stage, "none");
            StopWithNoConnection();
            co_return std::nullopt;
        }
        const bool from_copy = copy_usable();
        auto text = from_copy ? std::move(*copy->text) : data.read_text(stored);
        auto parsed = from_copy ? take_copy_json()
            : text              ? engine::JsonDocument::parse(text.value())
                                : engine::Result<engine::JsonDocument>(engine::Error { text.error() });
        if (!parsed) {
            DropStoredCopy(std::move(copy));
            engine::log::error(std::string("JSON ") + doc.file_name + " salvato non leggibile: " + parsed.error());
            NoteStage(stage, "none");
            StopWithNoConnection();
            co_return std::nullopt;
        }
        engine::log::info(std::string("<color=yellow>JSON ") + doc.file_name + " LETTO DA LOCALE</color>", LogGate::DevEnvironment);
        out.emplace(FetchedDocument { std::move(text.value()), std::move(parsed.value()) });
        NoteStage(stage, "stored");
    }
    DropStoredCopy(std::move(copy));
    if (engine::log::gate_open(doc.used_gate))
        engine::log::info(std::string(doc.used_prefix) + out->text + doc.used_suffix, doc.used_gate);
    co_return out;
}

engine::Result<void> MANAGER::StoreDocument(const std::string& stored, const std::string& text)
{
    auto& data = *platform().data;
    // The same answer again: only its date changes (the offline band reads it), without the
    // cost of writing and flushing the same bytes.
    if (auto old = data.read_text(stored); old && old.value() == text)
        if (data.touch(stored))
            return {};
    return data.write_atomic(stored, text, engine::WhenFull::FreeCachedPictures);
}

engine::Routine<> MANAGER::KeepLateAnswer(Stage stage, engine::RoutineHandle post, std::shared_ptr<std::optional<std::string>> answer)
{
    co_await post;
    const StageDocument& doc = stage_document(stage);
    // A request that failed or was cut off leaves the stored copy alone.
    if (!looks_good(*answer) || !engine::JsonDocument::parse(**answer))
        co_return;
    std::string stored = DataFolderRoot() + "/" + SETTINGS::idcomune + "/jsons/" + doc.file_name;
    if (auto written = StoreDocument(stored, **answer); !written) {
        engine::log::error("impossibile salvare " + stored + ": " + written.error());
        co_return;
    }
    engine::log::info(std::string("<color=green>JSON ") + doc.file_name + " ARRIVATO IN RITARDO: SALVATO PER IL PROSSIMO AVVIO</color>");
}

}
