// guida in the browser: the player on the page's canvas, one frame per animation frame of the
// browser (emscripten's main loop), never blocking its thread. The data folder lives in
// memory, loaded from the browser's store (IndexedDB) before the guide starts and written back
// behind every frame that changed it (see guida-library.js). The player runs with its recording
// platform services; the page reads their events each frame and acts on them (opens
// addresses, speaks, shows the web page panel), and the automation driver answers
// guida.run(line) with the same events as `guida --script`.
#include "app/content/Directions.h"
#include "app/content/ShareLink.h"
#include "app/content/CivilDate.h"
#include "app/card/SchedaMgr.h"
#include "app/guide/AppPlatform.h"
#include "app/guide/SETTINGS.h"
#include "app/offline/OfflineDownload.h"
#include "app/shell/MANAGER.h"
#include "player/AutomationDriver.h"
#include "player/EventWriter.h"
#include "player/Player.h"
#include "player/PlayerOptions.h"

#include "engine/core/BackgroundWork.h"
#include "engine/core/FrameLoop.h"
#include "engine/net/HttpClient.h"
#include "engine/platform/RecordingUrlOpener.h"
#include "engine/render/Window.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/FocusManager.h"
#include "engine/ui/TextSettings.h"
#include "engine/ui/Toggle.h"
#include "engine/platform/RecordingClipboard.h"
#include "engine/storage/DataFolder.h"

#include <emscripten.h>
#include <emscripten/html5.h>
#include <SDL2/SDL_hints.h>

#include <cerrno>
#include <cstdio>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <unordered_map>

extern "C" {
// guida-library.js
void guida_store_persist_if_changed();
double guida_store_free_bytes();
int guida_store_refused();
int guida_page_open(const char* url);
void guida_store_keep();
}

namespace {

using guida::player::AutomationDriver;
using guida::player::Player;

struct Page {
    std::ostringstream events;
    std::string handed_out;
    std::unique_ptr<Player> player;
    std::unique_ptr<engine::Window> window;
    std::unique_ptr<AutomationDriver> driver;
    std::optional<AutomationDriver::Wait> wait;
    double last_ms { 0 };
    double started_ms { 0 };
    bool drawn { false };
    bool downloading { false };
};

Page* page = nullptr;

// The page hands its query as URLSearchParams writes it, percent-encoded: read with the one
// reader of address fields, which decodes ("?service=http%3A%2F%2F..." is the service's address).
std::string query_value(const std::string& query, const std::string& name)
{
    return guida::address_field(query, name).value_or(std::string());
}

double next_delta(double now)
{
    // A tab in the background gets no frames; coming back is one long frame, as the desktop
    // loop would see after a stall.
    double dt = page->last_ms > 0 ? std::min(0.25, (now - page->last_ms) / 1000.0) : 1.0 / 60.0;
    page->last_ms = now;
    return dt;
}

// Logic frames that routines wait for run back to back inside a slice of the animation frame,
// undrawn, as the desktop's pacer runs them between presents: a start-up that steps frame by
// frame is not held to the display's rate. The last frame of the slice is drawn.
constexpr double LogicSliceMs = 8;

// The first drawn frame holds the page's thread for tens of milliseconds (the GPU's first
// pipelines; in software compositing a read-back of the canvas), and every answer of the start
// (its response, its body, its end are each a task of this thread) waits behind it. So the
// first frames run undrawn while the start's transfers are under way, for this long at most.
constexpr double FirstDrawWaitMs = 100;

// `draw`: the last frame of the slice is drawn (an animation frame); else none is.
void run_frames(bool draw)
{
    double start = emscripten_get_now();
    if (draw && !page->drawn) {
        auto* http = guida::platform().http;
        draw = page->drawn = !(http && http->busy()) || start - page->started_ms >= FirstDrawWaitMs;
    }
    auto& loop = page->player->loop();
    if (page->window)
        page->window->pump_events(loop.input(), loop);
    for (;;) {
        // A waiting script command ends before a frame once its condition holds.
        if (page->wait && page->driver->wait_over(*page->wait))
            page->wait.reset();
        double now = emscripten_get_now();
        bool more = loop.has_frame_waits() && now - start < LogicSliceMs;
        if (more || !draw)
            loop.skip_render_next_frame();
        loop.run_frame(next_delta(now));
        if (!more)
            break;
    }
    guida_store_persist_if_changed();
    // The whole guide going offline: the browser is asked to keep the store through a clean-up.
    auto* download = guida::OfflineDownload::instance;
    bool downloading = download
        && (download->state() == guida::OfflineDownload::State::estimating || download->state() == guida::OfflineDownload::State::running);
    if (downloading && !page->downloading)
        guida_store_keep();
    page->downloading = downloading;
}

void frame() { run_frames(true); }

engine::Input& input() { return page->player->loop().input(); }

}

extern "C" {

// Runs one script line; 1 when it is done, 0 when it waits across frames (guida_waiting).
EMSCRIPTEN_KEEPALIVE int guida_run(const char* line)
{
    if (!page || page->wait)
        return 1;
    std::string text = line;
    if (auto wait = page->driver->begin_wait(text)) {
        if (!page->driver->wait_over(*wait)) {
            page->wait = std::move(wait);
            return 0;
        }
        return 1;
    }
    auto first = text.substr(0, text.find(' '));
    if (first != "frames" && first != "seconds" && first != "ready" && first != "until")
        page->driver->execute(text);
    return 1;
}

// A transfer ended between animation frames: its answer is taken now, in frames that draw
// nothing (the next animation frame draws), as the desktop's pacer wakes when one arrives. A
// start's chain of requests then waits for no display refresh between them.
EMSCRIPTEN_KEEPALIVE void guida_wake()
{
    if (page)
        run_frames(false);
}

EMSCRIPTEN_KEEPALIVE int guida_waiting() { return page && page->wait ? 1 : 0; }

// The event lines written since the last call.
EMSCRIPTEN_KEEPALIVE const char* guida_frame_events()
{
    if (!page)
        return "";
    page->handed_out = page->events.str();
    page->events.str({});
    return page->handed_out.c_str();
}

// The page's accessible mirror: a line per focusable active node in tree (reading) order,
// "role TAB label TAB name#K TAB 1 for a control". Cheaper than `dump` by far: the page asks
// twice a second, and a list of a thousand entries must not cost a frame.
EMSCRIPTEN_KEEPALIVE const char* guida_mirror()
{
    static std::string text;
    text.clear();
    if (!page)
        return "";
    std::unordered_map<std::string, int> seen;
    auto clean = [](std::string s) {
        for (char& c : s)
            if (c == '\t' || c == '\n')
                c = ' ';
        return s;
    };
    auto walk = [&](auto& self, const engine::Node& node) -> void {
        if (!node.active())
            return;
        int k = seen[node.name()]++;
        if (engine::FocusManager::is_focusable(node) && !node.label().empty()) {
            auto* button = node.get_component<engine::Button>();
            auto* toggle = node.get_component<engine::Toggle>();
            bool control = (button && button->enabled()) || (toggle && toggle->enabled() && toggle->interactable());
            text += clean(node.role()) + '\t' + clean(node.label()) + '\t' + clean(node.name()) + '#' + std::to_string(k) + '\t'
                + (control ? "1" : "0") + '\n';
        }
        for (auto& c : node.children())
            self(self, *c);
    };
    walk(walk, page->player->loop().root());
    return text.c_str();
}

// ---- the phone's own controls, from the page ----

// How many screens lie over the home (each a step of the browser's history): the language menu,
// the web page, the map, the card, and each level of the list screen.
EMSCRIPTEN_KEEPALIVE int guida_back_depth()
{
    using guida::MANAGER;
    MANAGER* m = page ? MANAGER::instance : nullptr;
    if (!m)
        return 0;
    auto shown = [](const engine::Node* n) { return n && n->active(); };
    int depth = 0;
    if (engine::Node* menu = page->player->loop().find_node("pnlContainerButtons"); shown(menu))
        ++depth;
    depth += shown(m->pnlWebView);
    depth += m->mgrScheda && shown(m->mgrScheda->pnlMAPPA);
    depth += shown(m->pnlScheda);
    if (shown(m->pnlVoci))
        depth += std::max<int>(1, int(m->stack().size()));
    return depth;
}

// The phone's back gesture or the browser's back button: the back control of the screen on top.
EMSCRIPTEN_KEEPALIVE void guida_press_back()
{
    if (page)
        input().press_key(engine::Key::Back);
}

// Whether a focused field wants text now (the page then focuses its text input).
EMSCRIPTEN_KEEPALIVE int guida_wants_text() { return page && input().text_input_wanted() ? 1 : 0; }

// Whether a press at (x, y), canvas pixels from the top left, lands on a text field: the page
// focuses its text input inside the touch itself, which a phone needs to open its keyboard.
EMSCRIPTEN_KEEPALIVE int guida_text_field_at(double x, double y)
{
    if (!page)
        return 0;
    auto& loop = page->player->loop();
    engine::Node* hit = engine::EventSystem::hit_test(loop, { float(x), loop.screen_size().y - float(y) });
    for (engine::Node* n = hit; n; n = n->parent())
        if (engine::FocusManager::wants_text_input(*n))
            return 1;
    return 0;
}

// Text from the page's input: committed text, the composition under way, and the editing keys.
EMSCRIPTEN_KEEPALIVE void guida_type(const char* utf8)
{
    if (page)
        input().add_typed_text(utf8);
}

EMSCRIPTEN_KEEPALIVE void guida_compose(const char* utf8)
{
    if (page)
        input().set_composition(utf8);
}

EMSCRIPTEN_KEEPALIVE void guida_key(const char* name)
{
    if (!page)
        return;
    static const std::unordered_map<std::string, engine::Key> keys { { "Backspace", engine::Key::Backspace },
        { "Escape", engine::Key::Escape }, { "Enter", engine::Key::Enter }, { "Tab", engine::Key::Tab }, { "BackTab", engine::Key::BackTab },
        { "ArrowUp", engine::Key::Up }, { "ArrowDown", engine::Key::Down }, { "PageUp", engine::Key::PageUp },
        { "PageDown", engine::Key::PageDown } };
    if (auto it = keys.find(name); it != keys.end())
        input().press_key(it->second);
}

// env(safe-area-inset-*) in CSS pixels and the canvas's pixels per CSS pixel: the screens'
// fitters keep clear of them, in layout units.
EMSCRIPTEN_KEEPALIVE void guida_set_safe_area(double left, double top, double right, double bottom, double pixels_per_css)
{
    if (!page)
        return;
    float scale = page->player->loop().canvas_scale();
    auto units = [&](double css) { return int(std::ceil(std::max(0.0, css) * pixels_per_css / double(scale > 0 ? scale : 1))); };
    engine::Padding area;
    area.left = units(left), area.top = units(top), area.right = units(right), area.bottom = units(bottom);
    guida::platform().safe_area = area;
    page->player->loop().note_activity();
}

// The municipality the guide shows (the build's, or the page's ?comune=).
EMSCRIPTEN_KEEPALIVE const char* guida_comune()
{
    static std::string comune;
    comune = guida::SETTINGS::idcomune;
    return comune.c_str();
}

// prefers-reduced-motion.
EMSCRIPTEN_KEEPALIVE void guida_set_reduced_motion(int on) { guida::platform().reduced_motion = on != 0; }

// Called by the page once the stored data folder is in memory.
EMSCRIPTEN_KEEPALIVE void guida_start(const char* query_text)
{
    std::string query = query_text;
    guida::player::PlayerOptions options;
    // Recording services: their events are the page's work list (see above).
    options.headless = true;
    // Scripted: log lines are events too, as under `guida --script` (the page prints them).
    options.script = "guida.run";
    options.data = "/data/guida";
    std::string service = query_value(query, "service");
    options.service = service.empty() ? std::string(emscripten_run_script_string("location.origin")) : service;
    std::string probe = query_value(query, "probe");
    options.probe = probe.empty() ? *options.service + "/probe" : probe;
    if (auto comune = query_value(query, "comune"); !comune.empty())
        options.comune = comune;
    // The app's own screen reader, for a run that checks its speech (the phone's reader reads
    // the accessible mirror instead).
    options.screen_reader = query_value(query, "screenreader") == "1";
    // A shared link's card ("#scheda=FOLDER"), and for tests a fixed clock ("now=" in the query
    // or the fragment).
    const std::string fragment = emscripten_run_script_string("location.hash");
    options.open = guida::shared_folder(fragment);
    options.now = guida::address_field(query, "now");
    if (!options.now)
        options.now = guida::address_field(fragment, "now");
    if (options.now && !guida::LocalMoment::parse(*options.now)) {
        std::printf("guida: now=%s is not YYYY-MM-DDTHH:MM; the clock runs\n", options.now->c_str());
        options.now.reset();
    }
    // "Indicazioni" opens the maps app of the phone the browser runs on; "Condividi" uses the
    // system's share sheet where the browser has one, else the page copies the link.
    options.maps = guida::maps_platform_for(emscripten_run_script_string("navigator.userAgent"));
    options.share_sheet = emscripten_run_script_int("typeof navigator.share === 'function' ? 1 : 0") == 1;
    // Under automation (?record=1) the push client records too; otherwise it is the browser's.
    options.system_push = query_value(query, "record") != "1";
    page = new Page;
    page->started_ms = emscripten_get_now();
    page->player = std::make_unique<Player>(options, page->events);
    // On the browser's clock: pictures and dictionaries come as they are ready, a frame's
    // budget at a time, as in a desktop window.
    engine::BackgroundWork::of(page->player->loop()).set_deterministic(false);
    engine::TextSettings::of(page->player->loop()).set_wait_for_dictionaries(false);
    // The page opens each address while the frame that took the tap runs (the popup blocker
    // allows a window only then) and says whether it could; under automation it only records.
    if (auto* opener = page->player->recording_opener()) {
        opener->set_observer([opener, events = &page->player->events()](const std::string& url) {
            events->write({ { "event", "open_url" }, { "url", url } });
            if (int opened = guida_page_open(url.c_str()); opened >= 0)
                opener->set_fails(opened == 0);
        });
    }
    // The page answers each copy with the browser's own result; under automation (record=1) the
    // page acts on nothing, and a copy succeeds at once as headless.
    if (auto* clipboard = page->player->recording_clipboard(); clipboard && query_value(query, "record") != "1")
        clipboard->set_answers_later(true);
    // A refused write reaches the app as a full disk.
    auto& data = page->player->data_folder();
    data.set_free_space_hook([] {
        double free = guida_store_free_bytes();
        return guida_store_refused() ? 0 : free < 0 ? UINT64_MAX : std::uint64_t(free);
    });
    data.set_write_failure_hook([](std::string_view) { return guida_store_refused() ? ENOSPC : 0; });
    // Keys typed into the page's text input are the page's to hand on, not SDL's.
    SDL_SetHint(SDL_HINT_EMSCRIPTEN_KEYBOARD_ELEMENT, "#canvas");
    auto window = engine::Window::open("Guida", { 540, 960 });
    if (window) {
        page->window = std::move(window.value());
        page->window->attach(page->player->loop());
    }
    page->driver = std::make_unique<AutomationDriver>(*page->player);
    emscripten_set_main_loop(frame, 0, 0);
}

}

int main()
{
    // The page calls guida_start when the store is loaded; the runtime stays up.
    emscripten_exit_with_live_runtime();
    return 0;
}
