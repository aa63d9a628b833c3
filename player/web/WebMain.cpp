// guida in the browser: the player on the page's canvas, one frame per animation frame of the
// browser (emscripten's main loop), never blocking its thread. The data folder lives in
// memory, loaded from the browser's store (IndexedDB) before the guide starts and written back
// behind every frame that changed it (see guida-library.js). The player runs with its recording
// platform services; the page reads their events each frame and acts on them (opens
// addresses, speaks, shows the web page panel), and the automation driver answers
// guida.run(line) with the same events as `guida --script`.
#include "player/AutomationDriver.h"
#include "player/Player.h"
#include "player/PlayerOptions.h"

#include "engine/core/BackgroundWork.h"
#include "engine/core/FrameLoop.h"
#include "engine/render/Window.h"
#include "engine/ui/Button.h"
#include "engine/ui/FocusManager.h"
#include "engine/ui/TextSettings.h"
#include "engine/ui/Toggle.h"
#include "engine/storage/DataFolder.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <cerrno>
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
};

Page* page = nullptr;

std::string query_value(const std::string& query, const std::string& name)
{
    std::string key = name + "=";
    for (std::size_t at = 0; at < query.size();) {
        std::size_t end = query.find('&', at);
        if (end == std::string::npos)
            end = query.size();
        std::string_view part(query.data() + at, end - at);
        if (part.starts_with(key))
            return std::string(part.substr(key.size()));
        at = end + 1;
    }
    return {};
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

void frame()
{
    double start = emscripten_get_now();
    auto& loop = page->player->loop();
    if (page->window)
        page->window->pump_events(loop.input(), loop);
    for (;;) {
        // A waiting script command ends before a frame once its condition holds.
        if (page->wait && page->driver->wait_over(*page->wait))
            page->wait.reset();
        double now = emscripten_get_now();
        bool more = loop.has_frame_waits() && now - start < LogicSliceMs;
        if (more)
            loop.skip_render_next_frame();
        loop.run_frame(next_delta(now));
        if (!more)
            break;
    }
    guida_store_persist_if_changed();
}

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
    page = new Page;
    page->player = std::make_unique<Player>(options, page->events);
    // On the browser's clock: pictures and dictionaries come as they are ready, a frame's
    // budget at a time, as in a desktop window.
    engine::BackgroundWork::of(page->player->loop()).set_deterministic(false);
    engine::TextSettings::of(page->player->loop()).set_wait_for_dictionaries(false);
    // A refused write reaches the app as a full disk.
    auto& data = page->player->data_folder();
    data.set_free_space_hook([] { return guida_store_refused() ? 0 : std::uint64_t(guida_store_free_bytes()); });
    data.set_write_failure_hook([](std::string_view) { return guida_store_refused() ? ENOSPC : 0; });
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
