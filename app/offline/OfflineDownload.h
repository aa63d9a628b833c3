// "The whole guide offline": on request, every picture the reachable cards name (gallery, logo,
// map) is fetched into exactly the files that opening each card would write, so that the cards
// open later without a network. It runs in the background on the picture pipeline at its lowest
// priority (what the user opens now goes first), never waits inside a frame, and goes on while
// the user moves between screens. The home's control starts it, stops it, and shows its panel.
#pragma once

#include "app/offline/OfflinePlan.h"
#include "engine/core/Component.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class ImageView;
class TextLabel;
}

namespace guida {

struct DownloadedBytes;
class GuideContent;
class LocalFormat;

class OfflineDownload : public engine::Component {
public:
    using Panel = engine::Node;
    enum class State { idle, estimating, running, done, failed };

    static inline OfflineDownload* instance = nullptr;

    // Bound by the screen layout; any may be absent.
    GuideContent* guide { nullptr };          // what a run fetches for, its language and texts
    Panel* pnlOffline { nullptr };            // the panel that shows the state below the control
    engine::TextLabel* txtOffline { nullptr }; // the panel's text
    engine::TextLabel* txtBtnOffline { nullptr }; // the control's caption
    Panel* pnlProgressoOffline { nullptr };   // the bar's frame
    engine::ImageView* imgProgressoOffline { nullptr }; // the bar's fill
    Panel* BtnRiprovaOffline { nullptr };     // shown after a run that left files behind
    Panel* imgScaricaOffline { nullptr };     // the chip's icon while it starts a download
    Panel* imgFermaOffline { nullptr };       // and while it stops one

    ~OfflineDownload() override;

    // The control: starts an estimate and then the download; while one runs, stops it. After a
    // complete run it looks again and fetches only what changed since.
    void OnBtn_Offline();
    // Fetches again the files that the last run could not have.
    void OnBtn_Riprova();
    // Puts the panel away (a tap on it); it comes back when the state changes. A running
    // download goes on.
    void OnBtn_ClosePanel();

    State state() const { return m_state; }
    int done() const { return m_done; }
    int total() const { return m_total; }
    int failed() const { return m_failed; }
    // Bytes to fetch, when the server announced the size of every file.
    std::optional<std::uint64_t> estimated_bytes() const { return m_bytes; }
    const std::vector<std::string>& missing_files() const { return m_missing; }
    // What the panel says now, in the chosen language.
    std::string status_text() const;

    // Room to keep free beside the estimate, so that the documents of the next start still fit.
    static constexpr std::uint64_t SpareBytes = 8u * 1024u * 1024u;
    // Assumed for a file whose size the server did not announce.
    static constexpr std::uint64_t AssumedFileBytes = 512u * 1024u;
    // The preference that keeps the date of the last complete download.
    static constexpr const char* CompletePreference = "OfflineCompleto";
    // How long the band says the guide is complete before it leaves the slideshow free.
    static constexpr double CompleteShownSeconds = 5;

protected:
    void on_create() override;
    void on_update() override;
    void on_destroy() override;

private:
    engine::Routine<> Run(std::vector<OfflineFile> only);
    void stop();
    void finish();
    void store(const OfflineFile&, const DownloadedBytes&);
    void refresh_panel();
    std::string room_left(const LocalFormat& format) const;

    State m_state { State::idle };
    int m_done { 0 };
    int m_total { 0 };
    int m_failed { 0 };
    std::optional<std::uint64_t> m_bytes;
    std::uint64_t m_received { 0 }; // bytes of the answers this run kept
    double m_done_for { 0 };        // seconds the band has said the guide is complete
    std::vector<std::string> m_missing;
    std::vector<OfflineFile> m_failed_files;
    std::string m_message; // a state's own words (no room, disk full)
    std::string m_shown;   // what the panel shows, so it is set only when it changes
    struct PanelKey {
        State state { State::idle };
        int done { -1 }, failed { -1 }, total { -1 };
        bool closed { false };
        std::string language;
        std::size_t texts { 0 };
        friend bool operator==(const PanelKey&, const PanelKey&) = default;
    };
    PanelKey m_refreshed; // what the panel was last refreshed for
    bool m_disk_full { false };
    bool m_panel_closed { false };
    State m_closed_in { State::idle };
    // Every run has its own generation; answers of a stopped run find another and are dropped.
    std::shared_ptr<int> m_generation { std::make_shared<int>(0) };
    engine::RoutineHandle m_run;
};

}
