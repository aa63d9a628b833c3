/*
 * Wires the engine, the app and the platform services into one running program. The constructor
 * creates the services, hands them to the app as non-owning pointers and then builds the screens
 * on the loop; run() adds a window if one is wanted and drives frames by script, to the end of the
 * start-up, or until the window closes. Every frame passes through frame(), which either advances
 * a fixed step or lets the pacer decide when to run. Observers report to the shared event writer
 * through raw pointers, so the order of creation and destruction matters throughout.
 */
#include "player/Player.h"

#include "app/access/ScreenReader.h"
#include "app/content/ShareLink.h"
#include "app/screens/GuidaScreens.h"
#include "app/guide/AppPlatform.h"
#include "app/guide/LocalClock.h"
#include "app/guide/SETTINGS.h"
#include "app/shell/MANAGER.h"
#include "player/AutomationDriver.h"
#include "player/EventWriter.h"
#include "player/FrameStats.h"
#include "player/SystemServices.h"
#include "player/TerminalText.h"

#include "engine/core/Clock.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/BackgroundWork.h"
#include "engine/core/FramePacer.h"
#include "engine/core/Log.h"
#include "engine/media/ImageCodec.h"
#include "engine/net/HttpClient.h"
#include "engine/platform/RecordingClipboard.h"
#include "engine/platform/RecordingShareSheet.h"
#include "engine/platform/RecordingPushClient.h"
#include "engine/platform/RecordingSpeech.h"
#include "engine/platform/RecordingUrlOpener.h"
#include "engine/platform/RecordingWebView.h"
#include "engine/render/Offscreen.h"
#include "engine/render/Renderer.h"
#include "player/SdlClipboard.h"
#include "engine/render/Window.h"
#include "engine/storage/DataFolder.h"
#include "engine/storage/Preferences.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Layout.h"
#include "engine/ui/TextSettings.h"

#include <cstdlib>
#include <filesystem>
#include <utility>
#include <fstream>
#include <iostream>
#include <limits>
#include <unistd.h>

namespace guida::player {

namespace {

std::string default_data_folder()
{
    // An empty variable counts as unset and falls through to the next choice: XDG_DATA_HOME=/srv/d
    // gives /srv/d/guida, while an empty one gives $HOME/.local/share/guida.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return std::string(xdg) + "/guida";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.local/share/guida";
    return (std::filesystem::temp_directory_path() / "guida").string();
}

float canvas_scale(int w, int h) { return engine::Renderer::fit_scale({ float(w), float(h) }); }

// The window's current frame as a PNG, written beside the path and renamed over it.
engine::Result<void> save_window_png(engine::Window& window, engine::FrameLoop& loop, const std::filesystem::path& path)
{
    auto png = engine::image::encode_png(window.capture(loop));
    if (!png)
        return engine::Error { png.error() };
    // The picture is written to "a.png.part" for "a.png", so a reader of the final path never
    // meets a half-written file. The temporary sits in the same folder, which keeps the rename
    // within one file system.
    std::filesystem::path temporary = path;
    temporary += ".part";
    {
        // The inner block ends the stream's life, so the file is flushed and closed before it is
        // renamed.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(png.value().data()), std::streamsize(png.value().size()));
        if (!out)
            return engine::Error { "cannot write " + temporary.string() };
    }
    std::error_code ec;
    std::filesystem::rename(temporary, path, ec);
    if (ec)
        return engine::Error { "cannot rename " + temporary.string() + ": " + ec.message() };
    return {};
}

}

Player::Player(PlayerOptions options, std::ostream& out)
    : m_options(std::move(options))
    , m_events(std::make_unique<EventWriter>(out))
{
    // The services come first: the screens are built on the loop that install_services() creates
    // and with the platform it installs. The event writer is older still, because the observers
    // set there capture its address.
    install_services();
    build_screens();
}

bool Player::open_link(const std::string& address)
{
    auto folder = shared_folder(address);
    if (!folder)
        return false;
    // Only remembers the folder; the pump set up in install_services() opens the card on a later
    // frame. A second link arriving before then replaces the first, as there is a single slot.
    m_open_pending = *folder;
    return true;
}

Player::~Player()
{
    // What hangs on the loop goes before it: the event system unregisters its input handler
    // from the loop when destroyed. Routines of the tree release their requests as the loop
    // goes, so the HTTP client outlives it.
    m_driver.reset();
    m_event_system.reset();
    m_pacer.reset();
    m_window.reset();
    // Drawing frames on the clock, it is the loop's renderer: it lets go before the loop does.
    if (m_offscreen)
        m_offscreen->detach();
    m_loop.reset();
    m_offscreen.reset();
    // The installed platform holds raw pointers to members of this player, so it is emptied before
    // they are destroyed, but after the loop, whose teardown may still use it.
    install_platform({});
    // The sink captures the event writer's address and would outlive it, since the log is global.
    // Removing it last lets lines logged during the teardown still come out.
    engine::log::set_sink(nullptr);
}

void Player::install_services()
{
    engine::environment::set_dev_environment(m_options.dev);
    // The built-in values are loaded first so that the options below override them; loading them
    // later would undo what the command line asked for.
    SETTINGS::load_build_values();
    if (m_options.debug)
        SETTINGS::debug = true;
    engine::log::set_debug(SETTINGS::debug);
    if (m_options.service)
        SETTINGS::set_service(*m_options.service);
    if (m_options.comune)
        SETTINGS::idcomune = *m_options.comune;
    if (m_options.probe)
        SETTINGS::PROBE_URL = *m_options.probe;
    if (m_options.interfaces)
        SETTINGS::interfacesAvailables = *m_options.interfaces;
    // Each run sets the clock afresh: one process may run several players (the tests).
    LocalClock::fix(m_options.now ? LocalMoment::parse(*m_options.now) : std::nullopt);
    // The same slot that open_link() fills; an empty string means that nothing waits to be opened.
    m_open_pending = m_options.open.value_or("");

    bool scripted = m_options.script.has_value();
    // Captured by the observers below. m_events is declared before the services that hold those
    // observers, and members are destroyed in reverse order, so the writer outlives them.
    EventWriter* events = m_events.get();
    // On a terminal the colour tags show as colours; elsewhere they are dropped.
    const Colours colours = isatty(STDERR_FILENO) ? Colours::Ansi : Colours::None;
    // Under a script, log lines join the other events as JSON, which keeps the output readable
    // line by line by a program; otherwise they go to standard error as plain text.
    engine::log::set_sink([events, scripted, colours](engine::LogLevel level, std::string_view text) {
        if (scripted)
            events->log(level == engine::LogLevel::Error, std::string(text));
        else
            std::cerr << (level == engine::LogLevel::Error ? "[error] " : "") << terminal_text(text, colours) << '\n';
    });

    m_data = std::make_unique<engine::DataFolder>(m_options.data.value_or(default_data_folder()));
    m_prefs = std::make_unique<engine::Preferences>(*m_data);
    engine::HttpSettings http_settings;
    if (m_options.ca_file)
        http_settings.ca_file = *m_options.ca_file;
    m_http = std::make_unique<engine::HttpClient>(http_settings);

    if (m_options.headless || scripted) {
        // A scripted window records as well: the script sees an event instead of a browser opening
        // on the desktop. Speech and the clipboard follow the same condition.
        m_recording_opener = std::make_unique<engine::RecordingUrlOpener>();
        m_recording_opener->set_observer([events](const std::string& url) { events->write({ { "event", "open_url" }, { "url", url } }); });
    } else {
        m_desktop_opener = make_system_opener();
    }
    m_web_view = std::make_unique<engine::RecordingWebView>();
    m_web_view->set_open_observer([events](const std::string& url, const engine::WebViewOptions& options) {
        nlohmann::ordered_json o;
        for (auto& f : options.fields())
            std::visit([&](auto& v) { o[f.name] = v; }, f.value);
        events->write({ { "event", "webview_open" }, { "url", url }, { "options", o } });
    });
    m_web_view->set_clear_cache_observer([events] { events->write({ { "event", "webview_clear_cache" } }); });
    if (m_options.headless || scripted) {
        // Headless, nothing is played: each utterance becomes an event.
        m_recording_speech = std::make_unique<engine::RecordingSpeech>();
        m_recording_speech->set_observer([events](const engine::RecordingSpeech::Utterance& u) {
            events->write({ { "event", "speech" }, { "text", u.text }, { "language", u.language } });
        });
    } else if (auto voice = make_system_speech()) {
        m_speech = std::move(voice.value());
    } else {
        // A missing voice does not stop the run: m_speech stays null and the app receives a null
        // speech pointer.
        std::cerr << "guida: no speech (" << voice.error() << ")\n";
    }
    // Set on every run, with nullopt when the option is absent, so that the override of an earlier
    // player in the same process does not carry over.
    ScreenReader::set_start_override(m_options.screen_reader ? std::optional<bool>(true) : std::nullopt);
    if (m_options.headless || scripted) {
        m_recording_clipboard = std::make_unique<engine::RecordingClipboard>();
        m_recording_clipboard->set_observer([events](const std::string& text) { events->write({ { "event", "clipboard" }, { "text", text } }); });
    } else {
        m_clipboard = std::make_unique<SdlClipboard>();
    }
    if (m_options.share_sheet) {
        m_share_sheet = std::make_unique<engine::RecordingShareSheet>();
        m_share_sheet->set_observer([events](const std::string& title, const std::string& url) {
            events->write({ { "event", "share" }, { "title", title }, { "url", url } });
        });
    }
    // Created even when a system client replaces it, because push() hands out a reference to it
    // and the platform falls back to it when make_system_push() gives none.
    m_push = std::make_unique<engine::RecordingPushClient>();
    m_push->set_observer([events](const engine::RecordingPushClient::Op& op) {
        events->write({ { "event", "push" }, { "op", op.op }, { "appId", op.app_id } });
    });
    if (m_options.system_push)
        m_system_push = make_system_push();

    m_loop = std::make_unique<engine::FrameLoop>();
    m_loop->set_screen({ float(m_options.width), float(m_options.height) }, canvas_scale(m_options.width, m_options.height));
    // On the clock the pacer says how long a frame may wait for the network.
    m_loop->set_pump_wait(m_options.headless && !m_options.real_time);
    // This pump is where the outside world enters the loop: push deliveries, a waiting link, the
    // desktop opener and the network. It captures this player, which is sound because the
    // destructor drops the loop before the members it uses.
    m_loop->add_pump([this](double wait) {
        (m_system_push ? *m_system_push : static_cast<engine::PushClient&>(*m_push)).deliver_pending(m_loop->frame_count());
        // The card can open only once the manager exists and its start-up has ended; until then
        // the folder stays in its slot and is looked at again on each pump.
        if (!m_open_pending.empty() && MANAGER::instance && MANAGER::instance->init_ended) {
            // Emptying the slot before the call makes this a single attempt: a folder that has no
            // card is logged once, not on every frame. When initContinue is false the folder is
            // dropped without a try.
            const std::string folder = std::exchange(m_open_pending, std::string());
            if (MANAGER::instance->initContinue && !MANAGER::instance->OpenScheda(folder))
                engine::log::info("--open: nessuna scheda " + folder);
        }
        if (m_desktop_opener)
            m_desktop_opener->poll();
        if (m_http->step(wait) > 0)
            m_loop->note_activity();
        // Time spent waiting for the network is told to the loop so that the frame reports can
        // leave it out of the work time.
        m_loop->note_wait(m_http->last_wait_seconds());
    });
    m_frame_stats = std::make_unique<FrameStats>();
    // The raw pointer stays good because the destructor resets the loop, and this observer with
    // it, while m_frame_stats is still alive.
    m_loop->set_frame_observer([stats = m_frame_stats.get()](const engine::FrameLoop::FrameReport& r) { stats->add(r.work_s, r.drawn); });
    // On a fixed clock pictures finish in a fixed frame and text waits for its dictionary, so two
    // runs agree; on the real clock (a window, --real-time) they come as they are ready.
    const bool fixed_clock = m_options.headless && !m_options.real_time;
    engine::BackgroundWork::of(*m_loop).set_deterministic(fixed_clock);
    engine::TextSettings::of(*m_loop).set_wait_for_dictionaries(fixed_clock);
    engine::ui::install(*m_loop);
    if (m_options.headless) {
        // Created before the screens so that layout measures text as the screenshots draw it.
        auto offscreen = engine::Offscreen::create(m_options.width, m_options.height);
        if (offscreen) {
            m_offscreen = std::move(offscreen.value());
            // On the clock, frames are drawn as in a window (when something changed); at the
            // fixed step only screenshots draw.
            if (m_options.real_time)
                m_offscreen->attach(*m_loop);
            else
                m_offscreen->follow(*m_loop);
        } else {
            // Not fatal: the run goes on without a surface, and each later screenshot() reports
            // its own error.
            m_events->error("no offscreen surface: " + offscreen.error());
        }
    }
    m_event_system = std::make_unique<engine::EventSystem>(*m_loop);
    // With no display to follow, --dt serves as the present interval. A window's pacer has to wait
    // for run(), where the display's interval becomes known; a fixed-step run gets none, and that
    // null pointer is what frame() and real_time() test.
    if (m_options.headless && m_options.real_time)
        make_pacer(m_options.dt);

    AppPlatform p;
    p.loop = m_loop.get();
    p.data = m_data.get();
    p.prefs = m_prefs.get();
    p.http = m_http.get();
    // The two pointers have different types, so one is cast to the shared base for the conditional
    // to compile. Either branch only lends the object; the player keeps ownership.
    p.url_opener = m_recording_opener ? static_cast<engine::UrlOpener*>(m_recording_opener.get()) : m_desktop_opener.get();
    p.web_view = m_web_view.get();
    p.push = m_system_push ? m_system_push.get() : static_cast<engine::PushClient*>(m_push.get());
    p.font_scale = m_options.text_scale;
    p.clipboard = m_recording_clipboard ? static_cast<engine::Clipboard*>(m_recording_clipboard.get()) : m_clipboard.get();
    p.share_sheet = m_share_sheet.get();
    p.maps = m_options.maps;
    p.reduced_motion = m_options.reduced_motion;
    p.system_language = m_options.system_language;
    if (p.system_language.empty() && !m_options.headless) {
        // The desktop's locale ("de_DE.UTF-8" reads "de"); a headless run has none, so a
        // script's first start is the same on every machine.
        for (const char* name : { "LC_ALL", "LC_MESSAGES", "LANG" })
            if (const char* value = std::getenv(name); value && *value) {
                std::string locale(value);
                // "C", "POSIX" and "C.UTF-8" name no language, so the field stays empty for them.
                // Otherwise the text up to the first "_", "." or "@" is kept: "sr@latin" reads
                // "sr".
                if (locale != "C" && locale != "POSIX" && !locale.starts_with("C."))
                    p.system_language = locale.substr(0, locale.find_first_of("_.@"));
                // The first variable that is set decides, even when it names no language: LC_ALL=C
                // with LANG=de_DE.UTF-8 leaves the language empty, matching the usual precedence
                // of these variables.
                break;
            }
    }
    p.speech = m_recording_speech ? static_cast<engine::Speech*>(m_recording_speech.get()) : m_speech.get();
    install_platform(p);
}

void Player::build_screens() { screens::build(*m_loop); }

void Player::make_pacer(double present_interval)
{
    // The pacer keeps a reference to this clock, so the clock is made first; it is also declared
    // before the pacer and therefore destroyed after it.
    m_clock = std::make_unique<engine::RealClock>();
    // Logic frames are not tied to the display: a start-up that waits frame by frame runs at
    // the machine's speed, and the screen is drawn at the display's rate.
    m_pacer = std::make_unique<engine::FramePacer>(*m_loop, *m_clock, present_interval, [this] { return m_http->busy(); });
}

void Player::frame(double max_idle_s)
{
    // Without a pacer the frame advances by exactly the configured step, however long it really
    // took, which is what makes headless runs repeatable.
    if (!m_pacer) {
        m_loop->run_frame(m_options.dt);
        return;
    }
    // A negative argument stands for one present interval; run_window() passes infinity, leaving
    // the sleep without a time limit.
    m_pacer->wait(max_idle_s < 0 ? m_pacer->present_interval() : max_idle_s);
    // Events are taken after the sleep and before the frame, so the input that ended the sleep is
    // handled in this very frame. When the window is closed the frame still runs, and the caller
    // finds out through closed().
    if (m_window && !m_window->pump_events(m_loop->input(), *m_loop))
        m_closed = true;
    m_pacer->run();
}

nlohmann::ordered_json Player::take_frame_report() { return m_frame_stats->take_report(); }

double Player::frame_time() const { return m_loop->time(); }

bool Player::screenshot(const std::string& name)
{
    // A relative name is placed under the --shots folder and an absolute one is used as it is:
    // with --shots out, "a/b.png" becomes "out/a/b.png".
    std::filesystem::path path = name;
    if (m_options.shots && path.is_relative())
        path = std::filesystem::path(*m_options.shots) / path;
    if (!m_offscreen && !m_window) {
        m_events->error("screenshot " + path.string() + ": no offscreen surface");
        return false;
    }
    // Layout is brought up to date first, since a script may have changed the tree after the last
    // frame. The offscreen surface is then drawn explicitly, because at the fixed step no frame
    // draws it.
    engine::ui::apply_layout(m_loop->root());
    if (m_offscreen)
        m_offscreen->render(*m_loop);
    if (path.has_parent_path()) {
        std::error_code ec;
        // The error code is not examined here: a folder that could not be made shows up as a
        // failed save just below.
        std::filesystem::create_directories(path.parent_path(), ec);
    }
    auto saved = m_offscreen ? m_offscreen->save_png(path) : save_window_png(*m_window, *m_loop, path);
    if (!saved) {
        m_events->error("screenshot " + path.string() + ": " + saved.error());
        return false;
    }
    m_events->write({ { "event", "screenshot" }, { "path", path.string() } });
    return true;
}

void Player::set_hide_text(bool hide)
{
    if (m_offscreen)
        m_offscreen->renderer().set_draw_text(!hide);
}

// The exit code is 1 when no window opens, 2 when the script file cannot be read and 0 otherwise;
// a script command that fails is an event and does not change it.
int Player::run()
{
    if (!m_options.headless) {
        auto window = engine::Window::open("Guida", { float(m_options.width), float(m_options.height) });
        if (!window) {
            std::cerr << "guida: no window (" << window.error() << "); use --headless\n";
            return 1;
        }
        m_window = std::move(window).value();
        m_window->attach(*m_loop);
    }
    if (m_window) {
        make_pacer(m_window->present_interval());
        engine::Window* w = m_window.get();
        // The pacer sleeps inside the window's own event wait, so that input wakes it at once; the
        // second callback lets it cut such a wait short.
        m_pacer->set_input_wait([w](double s) { w->wait_for_events(s); }, [w] { w->interrupt_wait(); });
    }
    if (m_options.script)
        return run_script();
    if (m_options.headless) {
        // Without a script: run the start-up, then stop.
        AutomationDriver driver(*this);
        driver.execute("ready");
        return 0;
    }
    return run_window();
}

int Player::run_script()
{
    m_driver = std::make_unique<AutomationDriver>(*this);
    // "-" reads commands from standard input as they arrive, which allows another program to drive
    // the player step by step.
    if (*m_options.script == "-") {
        m_driver->run(std::cin);
    } else {
        std::ifstream in(*m_options.script);
        if (!in) {
            std::cerr << "guida: cannot read " << *m_options.script << '\n';
            return 2;
        }
        m_driver->run(in);
    }
    return 0;
}

int Player::run_window()
{
    // Nothing to do is nothing done: the loop sleeps until the next input, timer or answer.
    while (!m_closed)
        frame(std::numeric_limits<double>::infinity());
    m_window->detach();
    return 0;
}

}
