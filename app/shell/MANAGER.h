// The app's one controller: it runs the start-up sequence that loads every server document in
// a fixed order, shows the loading screen and its progress, picks the interface variant, and then
// holds the content the screens read (it is the GuideContent) and navigates between home, list
// and card screens (it is the Navigator). The screen layout binds its fields and its handlers.
#pragma once

#include "app/content/classResources.h"
#include "app/content/classScheda.h"
#include "app/content/classVoci.h"
#include "app/guide/GuideContent.h"
#include "app/guide/Navigator.h"
#include "app/network/PicturePipeline.h"
#include "engine/core/Component.h"
#include "engine/core/Template.h"
#include "engine/json/JsonDocument.h"
#include "engine/media/Picture.h"

#include <array>
#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class ImageView;
class TextLabel;
class WebView;
}

namespace guida {

class zb_WebRequest;
struct PostFailureNote;
class SchedaMgr;
class GalleryMgr;
class InterfaceMgr;
class LingueMgr;
class SearchMgr;

class MANAGER : public engine::Component, public GuideContent, public Navigator {
public:
    using Panel = engine::Node;

    static inline MANAGER* instance = nullptr;

    zb_WebRequest* zb_Web { nullptr };
    Panel* pnlLOADING { nullptr };
    Panel* pnlMAIN { nullptr };
    Panel* pnlVoci { nullptr };
    Panel* pnlScheda { nullptr };
    Panel* pnlWebView { nullptr };
    SchedaMgr* mgrScheda { nullptr };
    SearchMgr* mgrCerca { nullptr };
    std::vector<Panel*> goInterface1;
    std::vector<Panel*> goInterface2;
    Panel* pnlLoadingIcons { nullptr };
    std::vector<engine::ImageView*> imgLoadingIcon;
    Panel* pnlLoadingNoInternet { nullptr };
    GalleryMgr* galleryHome { nullptr };
    InterfaceMgr* interfaceHome { nullptr };
    LingueMgr* lingueHome { nullptr };
    std::vector<std::string> list_of_home_links;
    Panel* pnlPinNews { nullptr };
    Panel* pnlContainerVoci { nullptr };
    engine::Template prefabElementoVoci;
    // The heading between the groups of a dated list ("Oggi", "Più avanti").
    engine::Template prefabIntestazioneVoci;
    engine::TextLabel* txtTitoloVoci { nullptr };
    bool initContinue { true };
    Panel* pnlLoadingProgress { nullptr };
    engine::ImageView* imgProgress { nullptr };
    engine::TextLabel* lblProgress { nullptr };
    std::vector<std::string> listProgressTexts { "Loading structure", "Loading gallery", "Loading maps", "Loading sounds", "Updating data" };
    int indexProgressText { 0 };
    float progressValue { 0 };

    // Set when Init has ended (the automation driver's "ready").
    bool init_ended { false };
    // How long the loading screen stays after the last stage has ended.
    static constexpr double LoadingScreenPauseSeconds = 0.5;
    // One per stage that ran, in order: which document it chose ("server", "stored", or
    // "none" when it had none) and when, in milliseconds of the frame loop's clock.
    struct StartupStage {
        std::string stage;
        std::string source;
        double ms { 0 };
    };
    std::vector<StartupStage> startup_stages;

    // --- the offline band and "Riprova" ---
    // The home's slim band "Contenuti salvati il <date>", shown after a start in which some
    // stage used its stored copy; the date is that of the stored structure document.
    Panel* pnlOffline { nullptr };
    engine::TextLabel* txtOffline { nullptr };
    // The loading screen's spinner: it stops (hides) while the no-connection notice shows.
    Panel* goSpinner { nullptr };
    // "dd/mm/yyyy" of the stored structure document when the band shows, else "".
    std::string offline_saved_date; // "YYYY-MM-DD"
    // "Contenuti salvati il 25/12/2026", the date in the chosen language's way.
    std::string SavedContentText() const;
    // The band's words: that text, or "Nuovo tentativo in corso…" while Aggiorna is at work.
    void ShowOfflineBandText();
    // The no-connection notice's button and what shows in its place while the start-up runs
    // again ("Nuovo tentativo in corso…").
    Panel* BtnRiprova { nullptr };
    Panel* goTentativo { nullptr };
    // The offline band's "Aggiorna" and its words while it asks the service.
    Panel* BtnAggiorna { nullptr };
    // The no-connection notice's button: runs the start-up again, as a new start of the app;
    // when it stops again the feedback band says so.
    void OnBtn_Riprova();
    // The offline band's button: when the service answers, the start-up runs again in place (a
    // new start that ends on the home); when it does not, the feedback band says so.
    void OnBtn_Aggiorna();
    // Riprova or Aggiorna is at work.
    bool retrying() const { return m_retrying; }

    ~MANAGER() override;

    // --- start-up ---
    engine::Routine<> Init();
    engine::Routine<> PreparaStruttura();
    engine::Routine<> PreparaLingue();
    engine::Routine<> PreparaHomeInterfaceText();
    engine::Routine<> PreparaHomeGallery();
    engine::Routine<> PreparaHomeLinks();
    engine::Routine<> PreparaConfig();
    // A card or a list built from one entry's text; null when the routine was stopped.
    engine::Routine<SchedaPtr> CreaScheda(std::string item);
    engine::Routine<VociPtr> CreaListaVoci(std::string item);

    // The fetch with fallback shared by the six stages: the chosen text (a good answer just
    // stored, or the stored copy) with its parsed tree; nothing when the stage has no document,
    // in which case the start-up has been stopped.
    enum class Stage { Struttura, Lingue, InterfaceTexts, HomeGallery, HomeLinks, Config };
    struct FetchedDocument {
        std::string text;
        engine::JsonDocument json;
    };
    engine::Routine<std::optional<FetchedDocument>> FetchDocument(Stage stage);
    // The six requests start together at launch, each with its own time-out; each stage takes
    // its answer when it comes to it, within the shared budget, so choosing, logging and
    // storing keep the stages' order.
    // A stage's stored copy, read and parsed on an engine thread from launch: on a warm start
    // the answer is most often that copy again, and then the frame thread parses nothing.
    struct StoredCopy {
        std::optional<engine::Result<std::string>> text;
        std::optional<engine::Result<engine::JsonDocument>> json;
        // The text may be read from here on, while the job still parses it.
        std::atomic<bool> text_read { false };
        engine::Completion ready;
    };
    struct EarlyRequest {
        std::shared_ptr<std::optional<std::string>> answer;
        engine::Completion arrived;
        engine::RoutineHandle post;
        std::shared_ptr<PostFailureNote> note;
        std::shared_ptr<StoredCopy> stored; // none when there was no stored copy at launch
    };
    void StartDocumentRequests();
    // The stored copy of a document read and parsed on an engine thread; none without one.
    std::shared_ptr<StoredCopy> ReadStoredCopyAhead(const char* file_name);
    void DropStoredCopy(std::shared_ptr<StoredCopy> copy);
    // Requests no stage took (the start-up stopped before them) are not waited for.
    void DropDocumentRequests();
    std::array<std::optional<EarlyRequest>, 6> m_early_requests;
    // The pictures a document names (the flags, the home gallery's), asked for as soon as its
    // answer arrives, so they come while the stages before its own still run. Held until Init ends.
    void PrefetchNamedPictures(Stage stage, const std::string& text);
    std::vector<PictureFetch> FlagPictures(const engine::JsonNode& root) const;
    std::vector<PictureFetch> HomeGalleryPictures(const engine::JsonNode& root) const;
    bool HomeGalleryNeedsProbe() const;
    std::vector<PicturePipeline::Claims> m_early_pictures;
    // A request that outlived the budget: a good answer is stored for the next start and
    // changes nothing on screen.
    engine::Routine<> KeepLateAnswer(Stage stage, engine::RoutineHandle post, std::shared_ptr<std::optional<std::string>> answer);
    // Stores a good answer over the stored copy (atomically; a full disk frees cached pictures).
    static engine::Result<void> StoreDocument(const std::string& stored, const std::string& text);
    // The stored copy of a document: data folder, "/", idcomune, "/jsons/", file name.
    static std::string StoredDocumentPath(const char* file_name);
    static std::string DataFolderRoot();

    // --- navigation ---
    void OnBtn_ShowNotizie(engine::TextLabel* _titolo);
    void OnBtn_ShowMangiare(engine::TextLabel* _titolo);
    void OnBtn_ShowShop(engine::TextLabel* _titolo);
    void OnBtn_ShowSport(engine::TextLabel* _titolo);
    void OnBtn_ShowServizi(engine::TextLabel* _titolo);
    void OnBtn_ShowProdotti(engine::TextLabel* _titolo);
    void OnBtn_ShowEventi(engine::TextLabel* _titolo);
    void OnBtn_ShowPreferiti(engine::TextLabel* _titolo);
    void ShowNews() override;
    bool OpenScheda(const std::string& folder) override;
    void ShowFavourites(const std::string& title) override;
    // The level the home's "Preferiti" opens, made afresh at each opening.
    ResourceList resPreferiti;
    // The starred cards again, when their level is on top (a star changed on a card over it).
    void RefreshFavourites();
    void OnBtn_BackVoci() override;
    void OnBtn_BackToHome() override;
    // Escape, BackSpace and the phone's back key: the on-screen back control of the screen on
    // top (web page panel, map view, card, list, language menu); nothing on the home.
    void OnBackKey();
    engine::Routine<> SHOW_CONTENT(ResourceList m_res) override;
    const std::vector<ResourceList>& stack() const override { return parentRes; }
    const std::vector<classTextUI>* interface_texts() const override;
    void ShowResults(const ResourceList& results, const std::string& title) override;
    void RefreshResults(const ResourceList& results, const std::string& title) override;
    void CloseResults() override;

    // --- home links, policy page, browser messages ---
    void OnBtn_OpenHomeLink(Panel* _go);
    void ShowPolicy();
    // The municipality's accessibility statement, beside the policy on the service's site.
    void ShowAccessibilita();
    void OnMessageFromBrowser(const std::string& _message);

protected:
    void on_create() override;
    void on_enable() override;
    void on_update() override;

private:
    void ShowCategory(const ResourceList& list, const std::string& title);
    // The list screen's title: where one is, from the category down.
    void ShowWhereOneIs();
    // A level's name by language: the category's caption for the lowest, else its list's.
    std::vector<std::string> LevelName(std::size_t level) const;
    std::string m_category_title;
    // The builders proper read the entry in place; `keep` holds the document it lives in.
    using KeepAlive = std::shared_ptr<const void>;
    engine::Routine<SchedaPtr> BuildScheda(KeepAlive keep, engine::JsonNode entry);
    engine::Routine<VociPtr> BuildListaVoci(KeepAlive keep, engine::JsonNode entry);
    engine::Routine<SchedaPtr> build_card(KeepAlive keep, engine::JsonNode entry);
    engine::Routine<engine::PicturePtr> fetch_icon(std::string remote, std::string folder, std::string name);
    void StopWithNoConnection();
    // Puts the controller back as it was created, before Init runs again.
    void ResetForNewStart();
    engine::Routine<> StartAgain();
    engine::Routine<> RefreshWhenAnswering();
    void ShowTrying(bool on);
    bool m_retrying { false };
    // After Init: the offline band when some stage read its stored copy.
    void ShowOfflineBand();
    int m_build_interface_id { 1 };
    void NoteStage(Stage stage, const char* source);
    bool m_second_instance { false };
    // The sweep of temporaries left by an interrupted run, started at creation.
    engine::Completion m_stale_sweep;
    // Gone with the controller: an answer that comes later finds it expired.
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };
    int m_message_subscription { 0 };
    engine::WebView* m_message_source { nullptr };
};

}
