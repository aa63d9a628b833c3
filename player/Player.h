// The program people run: it installs the platform services, builds the guide's screens on a
// frame loop and runs it, in a window or headless. Headless runs use a fixed frame step and are
// deterministic, unless asked to follow the clock (--real-time); a window follows the clock and
// the display. With a script, either is driven by the automation driver.
#pragma once

#include "player/PlayerOptions.h"

#include <nlohmann/json.hpp>

#include <iosfwd>
#include <memory>
#include <string>

namespace engine {
class FrameLoop;
class DataFolder;
class Preferences;
class HttpClient;
class RecordingUrlOpener;
class RecordingWebView;
class RecordingPushClient;
class PushClient;
class RecordingSpeech;
class RecordingClipboard;
class RecordingShareSheet;
class Clipboard;
class Speech;
class UrlOpener;
class EventSystem;
class Offscreen;
class Window;
class RealClock;
class FramePacer;
}

namespace guida::player {

class AutomationDriver;
class EventWriter;
class FrameStats;

class Player {
public:
    // Events (JSON lines) go to `out`.
    Player(PlayerOptions options, std::ostream& out);
    ~Player();

    // Runs what the options ask for; returns the process exit code.
    int run();

    // --- for the automation driver and in-process tests ---
    engine::FrameLoop& loop() { return *m_loop; }
    const PlayerOptions& options() const { return m_options; }
    EventWriter& events() { return *m_events; }
    engine::RecordingWebView& web_view() { return *m_web_view; }
    engine::RecordingPushClient& push() { return *m_push; }
    // Null in a window, where espeak-ng speaks.
    engine::RecordingSpeech* recording_speech() { return m_recording_speech.get(); }
    engine::RecordingUrlOpener* recording_opener() { return m_recording_opener.get(); }
    // Null in a window, where the desktop's clipboard is used.
    engine::RecordingClipboard* recording_clipboard() { return m_recording_clipboard.get(); }
    // Opens the card a shared link names once the start-up has ended (as --open does); false when
    // the address names none.
    bool open_link(const std::string& address);
    engine::Preferences& preferences() { return *m_prefs; }
    engine::DataFolder& data_folder() { return *m_data; }
    // Runs one frame: of the configured step headless; on the clock in a window or in real
    // time, after sleeping while the loop has nothing to do, at most `max_idle_s` (by default
    // one present interval).
    void frame(double max_idle_s = -1);
    double frame_time() const;
    // Frames follow the clock (a window, or --real-time).
    bool real_time() const { return m_pacer != nullptr; }
    // The window was closed: a script stops.
    bool closed() const { return m_closed; }
    // The `frames` field of the `state` event: what the frames cost since the last one.
    nlohmann::ordered_json take_frame_report();
    // Renders the current screen into a PNG file; false (with an error event) when it cannot.
    bool screenshot(const std::string& path);
    // Frames drawn from now on leave out (true) or show every text.
    void set_hide_text(bool hide);

private:
    void install_services();
    void build_screens();
    void make_pacer(double present_interval);
    int run_window();
    int run_script();

    PlayerOptions m_options;
    std::unique_ptr<EventWriter> m_events;
    std::unique_ptr<engine::DataFolder> m_data;
    std::unique_ptr<engine::Preferences> m_prefs;
    std::unique_ptr<engine::HttpClient> m_http;
    std::unique_ptr<engine::RecordingUrlOpener> m_recording_opener;
    std::unique_ptr<engine::UrlOpener> m_desktop_opener;
    std::unique_ptr<engine::RecordingWebView> m_web_view;
    std::unique_ptr<engine::RecordingPushClient> m_push;
    std::unique_ptr<engine::RecordingClipboard> m_recording_clipboard;
    std::unique_ptr<engine::Clipboard> m_clipboard;
    std::unique_ptr<engine::RecordingShareSheet> m_share_sheet;
    // The card --open names, opened once the start-up has ended.
    std::string m_open_pending;
    std::unique_ptr<engine::PushClient> m_system_push; // installed instead of m_push when there is one
    std::unique_ptr<engine::RecordingSpeech> m_recording_speech;
    std::unique_ptr<engine::Speech> m_speech;
    std::unique_ptr<engine::FrameLoop> m_loop;
    std::unique_ptr<engine::EventSystem> m_event_system;
    std::unique_ptr<AutomationDriver> m_driver;
    std::unique_ptr<engine::Offscreen> m_offscreen;
    std::unique_ptr<engine::Window> m_window;
    std::unique_ptr<engine::RealClock> m_clock;
    std::unique_ptr<engine::FramePacer> m_pacer;
    std::unique_ptr<FrameStats> m_frame_stats;
    bool m_closed { false };
};

}
