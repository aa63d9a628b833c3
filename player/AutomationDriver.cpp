/*
 * Runs a text script against a live player, one command a line, and writes errors and wait results
 * out as events. Nodes are found by walking the tree from the loop's root, so tap, drag, pinch and
 * wheel share one way of naming them and one order of counting duplicates. Pointer, touch and key
 * commands feed the loop's input and run frames themselves, while tap acts on the component
 * directly and runs none. The waiting commands are parsed into a Wait, then polled once before
 * each frame until it is over. A command that cannot run is reported and the script goes on; quit,
 * a closed player or the end of the stream stops it.
 */
#include "player/AutomationDriver.h"

#include "app/guide/AppPlatform.h"
#include "app/guide/LocalClock.h"
#include "app/shell/MANAGER.h"
#include "player/EventWriter.h"
#include "player/Player.h"
#include "player/StateReport.h"

#include "engine/core/FrameLoop.h"
#include "engine/core/Log.h"
#include "engine/core/Text.h"
#include "engine/net/HttpClient.h"
#include "engine/platform/RecordingClipboard.h"
#include "engine/platform/RecordingPushClient.h"
#include "engine/platform/RecordingUrlOpener.h"
#include "engine/platform/RecordingWebView.h"
#include "engine/ui/Button.h"
#include "engine/ui/FocusManager.h"
#include "engine/ui/TextField.h"
#include "engine/ui/Toggle.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <istream>
#include <set>
#include <sstream>

namespace guida::player {

using engine::Node;
using engine::Vec2;

namespace {

std::vector<std::string> words(const std::string& s)
{
    std::istringstream in(s);
    std::vector<std::string> out;
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

// Accepts the word only if strtof consumes all of it: "12.5" gives 12.5, while "12px" leaves end
// on the 'p' and gives nothing. A value too large for a float comes back infinite and is refused
// too.
std::optional<float> number(const std::string& s)
{
    char* end = nullptr;
    float v = std::strtof(s.c_str(), &end);
    // "inf" and "nan" read as numbers too; as a count or a bound they would run for ever.
    if (s.empty() || !end || *end || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// The name part of a command whose last `trailing` words are numbers.
std::string leading_name(const std::vector<std::string>& w, std::size_t trailing)
{
    std::string name;
    // Starts at 1 to skip the command and stops before the numbers: "drag Card list 0 120" with
    // trailing 2 gives "Card list". The words are joined by single spaces, so a run of spaces in
    // the script cannot match a node name that has one.
    for (std::size_t i = 1; i + trailing < w.size(); ++i) {
        if (!name.empty())
            name += ' ';
        name += w[i];
    }
    return name;
}

// Matches whole path segments only: "Menu/Open" fits "Canvas/Menu/Open", but "nu/Open" does not,
// because the character before it is not a slash. The strict size comparison comes first and keeps
// the index of that character from going below zero.
bool path_ends_with(const std::string& path, const std::string& segments)
{
    if (path == segments)
        return true;
    return path.size() > segments.size() && path.compare(path.size() - segments.size(), segments.size(), segments) == 0
        && path[path.size() - segments.size() - 1] == '/';
}

// The value at a dotted path of the state; a number segment indexes an array. Null when the
// path leads nowhere.
nlohmann::ordered_json at_path(const nlohmann::ordered_json& state, const std::vector<std::string>& path)
{
    const nlohmann::ordered_json* node = &state;
    for (auto& segment : path) {
        std::size_t index = 0;
        // The index counts only if the whole segment is digits, checked below through parsed.ptr.
        // An object is tried by key first, so a key such as "2" in an object still works.
        auto parsed = std::from_chars(segment.data(), segment.data() + segment.size(), index);
        if (node->is_object() && node->contains(segment))
            node = &(*node)[segment];
        else if (node->is_array() && parsed.ec == std::errc {} && parsed.ptr == segment.data() + segment.size() && index < node->size())
            node = &(*node)[index];
        else
            return nullptr;
    }
    return *node;
}

std::vector<std::string> split_path(const std::string& path)
{
    std::vector<std::string> out;
    std::size_t from = 0;
    for (;;) {
        auto dot = path.find('.', from);
        // At the last segment dot is npos, and the huge count that results is clamped by substr to
        // the rest of the string. There is thus at least one segment, even for an empty path, and
        // callers may use front().
        out.push_back(path.substr(from, dot - from));
        if (dot == std::string::npos)
            return out;
        from = dot + 1;
    }
}

// A JSON value (true, 3, null, "two words", [1,2]) or else a bare word, taken as a string.
nlohmann::ordered_json value_of(const std::string& text)
{
    // The false turns exceptions off, so text that is not JSON comes back as discarded rather than
    // thrown. Thus 3 becomes a number, "3" in quotes a string, and Row#0 falls back to a plain
    // string.
    auto parsed = nlohmann::ordered_json::parse(text, nullptr, false);
    return parsed.is_discarded() ? nlohmann::ordered_json(text) : parsed;
}

// Walks depth first, a parent before its children, which fixes what the index after '#' means. A
// skipped node takes its whole subtree with it, even children that are active themselves. The node
// passed in is not tested, so the root cannot be matched.
void collect_matches(Node& node, const std::string& name, std::vector<Node*>& out)
{
    for (auto& c : node.children()) {
        // A node that goes at the end of this frame (a list's old rows) is no longer there to press.
        if (!c->active() || c->removal_pending())
            continue;
        if (c->name() == name || path_ends_with(c->path(), name))
            out.push_back(c.get());
        collect_matches(*c, name, out);
    }
}

struct KeyName {
    const char* name;
    engine::Key key;
};
// Names are compared exactly, with case; only N has a lower-case form as well.
const KeyName KeyNames[] = { { "N", engine::Key::N }, { "n", engine::Key::N }, { "LEFT", engine::Key::Left },
    { "RIGHT", engine::Key::Right }, { "UP", engine::Key::Up }, { "DOWN", engine::Key::Down },
    { "ESCAPE", engine::Key::Escape }, { "BACK", engine::Key::Back }, { "BACKSPACE", engine::Key::Backspace },
    { "TAB", engine::Key::Tab }, { "SHIFT_TAB", engine::Key::BackTab }, { "ENTER", engine::Key::Enter },
    { "SPACE", engine::Key::Space }, { "PAGEUP", engine::Key::PageUp }, { "PAGEDOWN", engine::Key::PageDown } };

std::optional<engine::Key> key_named(const std::string& name)
{
    for (const KeyName& k : KeyNames)
        if (name == k.name)
            return k.key;
    return std::nullopt;
}

}

// The application's state with the focus added, used both by the state command and by until. The
// focus is null when there is no focus manager or nothing is focused; otherwise it has the form
// tap accepts, so a script can wait for a value like Row#1.
nlohmann::ordered_json AutomationDriver::current_state() const
{
    auto state = app_state(m_player.loop().root(), m_player.preferences());
    auto* focus = engine::FocusManager::of(m_player.loop());
    Node* focused = focus ? focus->focused() : nullptr;
    state["focus"] = focused ? nlohmann::ordered_json(name_for_tap(*focused)) : nlohmann::ordered_json(nullptr);
    return state;
}

// Counts with the same collect_matches that find uses, so passing the result to find gives back
// the same node as long as the tree has not changed. The index is added even for a unique name,
// which also keeps a name that itself ends in '#' and digits readable by find. A node not among
// the matches, an inactive one for example, gets index 0.
std::string AutomationDriver::name_for_tap(const Node& node) const
{
    std::vector<Node*> matches;
    collect_matches(m_player.loop().root(), node.name(), matches);
    auto it = std::find(matches.begin(), matches.end(), &node);
    std::size_t k = it == matches.end() ? 0 : std::size_t(it - matches.begin());
    return node.name() + "#" + std::to_string(k);
}

void AutomationDriver::run(std::istream& script)
{
    for (std::string line; !m_player.closed() && std::getline(script, line);)
        if (!execute(line))
            return;
}

// Turns "Row#2" into the third match for "Row"; without an index the first match is taken. Returns
// null when the index is past the matches.
Node* AutomationDriver::find(const std::string& name_with_index) const
{
    std::string name = name_with_index;
    std::size_t index = 0;
    // Only the last '#' is looked at, and only if something follows it. When no number can be read
    // there, the '#' stays part of the name and the index stays 0.
    if (auto hash = name.rfind('#'); hash != std::string::npos && hash + 1 < name.size()) {
        std::size_t k = 0;
        auto tail = std::string_view(name).substr(hash + 1);
        if (std::from_chars(tail.data(), tail.data() + tail.size(), k).ec == std::errc {}) {
            index = k;
            name = name.substr(0, hash);
        }
    }
    std::vector<Node*> matches;
    collect_matches(m_player.loop().root(), name, matches);
    return index < matches.size() ? matches[index] : nullptr;
}

// Returns false for quit alone; a malformed or unknown command writes an error event and returns
// true, so the lines after it still run.
bool AutomationDriver::execute(const std::string& raw)
{
    // A '#' makes a comment only at the start of the line, since elsewhere it picks an index, as
    // in "tap Row#2". The check below also catches a comment that is indented.
    std::string line(engine::text::trim(raw.substr(0, raw.find('#') == 0 ? 0 : raw.size())));
    if (line.empty() || line[0] == '#')
        return true;
    auto w = words(line);
    const std::string& cmd = w[0];
    std::string rest(engine::text::trim(std::string_view(line).substr(cmd.size())));
    auto& events = m_player.events();
    // Used as "return bad(), true": the comma reports the line and still tells run to continue.
    auto bad = [&] { events.error("cannot run: " + line); };

    if (cmd == "quit")
        return false;
    if (cmd == "frames" || cmd == "seconds" || cmd == "ready" || cmd == "until" || cmd == "settle") {
        // begin_wait reports its own errors, so an empty result needs no message here. The wait is
        // tested before each frame, so one that is already over runs no frame at all.
        if (auto wait = begin_wait(line))
            while (!wait_over(*wait) && !m_player.closed())
                // On the clock a frame sleeps at most until the wait's end, so it ends on time.
                m_player.frame(wait->kind == Wait::Frames ? -1 : std::max(0.0, wait->end - m_player.frame_time()));
    } else if (cmd == "tap") {
        if (rest.empty())
            return bad(), true;
        tap(rest);
    } else if (cmd == "click") {
        auto x = w.size() == 3 ? number(w[1]) : std::nullopt;
        auto y = w.size() == 3 ? number(w[2]) : std::nullopt;
        if (!x || !y)
            return bad(), true;
        click(*x, *y);
    } else if (cmd == "touch") {
        if (w.size() != 5 || (w[1] != "down" && w[1] != "move" && w[1] != "up"))
            return bad(), true;
        auto id = number(w[2]), x = number(w[3]), y = number(w[4]);
        if (!id || !x || !y)
            return bad(), true;
        touch(w[1], int(*id), *x, *y);
    } else if (cmd == "key") {
        if (w.size() != 2)
            return bad(), true;
        auto key = key_named(w[1]);
        if (!key)
            return bad(), true;
        // The frame that follows lets the key be handled before the next command is read.
        m_player.loop().input().press_key(*key);
        m_player.frame();
    } else if (cmd == "type") {
        // The rest of the line as written, inner and trailing spaces included.
        std::string_view text = std::string_view(raw).substr(raw.find("type") + 4);
        // Only the one space that separates the command from its text goes; further spaces are
        // typed. A carriage return left by a script with Windows line endings is dropped below, as
        // getline strips only the newline.
        if (!text.empty() && text[0] == ' ')
            text.remove_prefix(1);
        if (!text.empty() && text.back() == '\r')
            text.remove_suffix(1);
        type(text);
    } else if (cmd == "drag" || cmd == "pinch") {
        if (w.size() < 4)
            return bad(), true;
        auto a = number(w[w.size() - 2]), b = number(w[w.size() - 1]);
        if (!a || !b)
            return bad(), true;
        // The size check above leaves at least one word for the name once the two numbers are
        // taken off. A pinch also needs a starting distance above zero.
        if (cmd == "drag")
            drag(leading_name(w, 2), *a, *b);
        else if (*a <= 0)
            return bad(), true;
        else
            pinch(leading_name(w, 2), *a, *b);
    } else if (cmd == "wheel") {
        if (w.size() < 3)
            return bad(), true;
        auto d = number(w.back());
        if (!d)
            return bad(), true;
        wheel(leading_name(w, 1), *d);
    } else if (cmd == "push-permission") {
        if (w.size() != 2 || (w[1] != "granted" && w[1] != "refused"))
            return bad(), true;
        m_player.push().set_next_permission_answer(w[1] == "granted");
    } else if (cmd == "opener") {
        auto* opener = m_player.recording_opener();
        if (w.size() != 2 || (w[1] != "fail" && w[1] != "ok") || !opener)
            return bad(), true;
        opener->set_fails(w[1] == "fail");
    } else if (cmd == "clipboard") {
        // "ok" and "fail" answer at once; "later" waits for "clipboard-answer", as the page does.
        auto* clipboard = m_player.recording_clipboard();
        if (w.size() != 2 || (w[1] != "ok" && w[1] != "fail" && w[1] != "later") || !clipboard)
            return bad(), true;
        clipboard->set_fails(w[1] == "fail");
        clipboard->set_answers_later(w[1] == "later");
    } else if (cmd == "clipboard-answer") {
        auto* clipboard = m_player.recording_clipboard();
        if (w.size() != 2 || (w[1] != "copied" && w[1] != "refused") || !clipboard)
            return bad(), true;
        engine::FrameLoop::Scope scope(m_player.loop());
        if (!clipboard->finish(w[1] == "copied"))
            engine::log::info("clipboard-answer: nessuna copia in attesa");
    } else if (cmd == "open-link") {
        if (rest.empty() || !m_player.open_link(rest))
            return bad(), true;
    } else if (cmd == "push-click") {
        engine::FrameLoop::Scope scope(m_player.loop());
        engine::PushClient::NotificationData data;
        // Without an argument the notification is clicked with empty data, rather than with an
        // empty "scheda".
        if (!rest.empty())
            data["scheda"] = rest;
        m_player.push().simulate_click(std::move(data));
    } else if (cmd == "now") {
        auto moment = w.size() == 2 ? LocalMoment::parse(w[1]) : std::nullopt;
        if (!moment)
            return bad(), true;
        LocalClock::fix(moment);
    } else if (cmd == "webview-navigate") {
        if (rest.empty())
            return bad(), true;
        m_player.web_view().navigate(rest);
    } else if (cmd == "browser-message") {
        engine::FrameLoop::Scope scope(m_player.loop());
        m_player.web_view().deliver_message(rest);
    } else if (cmd == "dump") {
        events.write({ { "event", "tree" }, { "root", tree_of(m_player.loop().root(), m_player.loop().screen_size().y) } });
    } else if (cmd == "state") {
        auto state = current_state();
        // The fields are copied into a new object because ordered_json keeps insertion order:
        // "event" has to go in first to come out first.
        nlohmann::ordered_json event { { "event", "state" } };
        for (auto& [k, v] : state.items())
            event[k] = v;
        event["frames"] = m_player.take_frame_report();
        events.write(event);
    } else if (cmd == "hide-text") {
        if (w.size() != 2 || (w[1] != "on" && w[1] != "off"))
            return bad(), true;
        m_player.set_hide_text(w[1] == "on");
    } else if (cmd == "screenshot") {
        if (rest.empty())
            return bad(), true;
        m_player.screenshot(rest);
    } else {
        events.error("unknown command: " + line);
    }
    return true;
}

// Checks the command and works out when it ends, without running a frame. Returns nothing after
// reporting a bad argument. Times are on the player's frame clock, counted from the moment the
// command starts.
std::optional<AutomationDriver::Wait> AutomationDriver::begin_wait(const std::string& line)
{
    auto w = words(line);
    const std::string& cmd = w[0];
    std::string rest(engine::text::trim(std::string_view(line).substr(cmd.size())));
    auto bad = [&] {
        m_player.events().error("cannot run: " + line);
        return std::nullopt;
    };
    Wait wait;
    wait.start = m_player.frame_time();
    if (cmd == "frames") {
        auto n = w.size() == 2 ? number(w[1]) : std::nullopt;
        if (!n || *n < 0)
            return bad();
        wait.kind = Wait::Frames;
        wait.count = int(*n);
    } else if (cmd == "seconds") {
        auto s = w.size() == 2 ? number(w[1]) : std::nullopt;
        if (!s || *s < 0)
            return bad();
        wait.kind = Wait::Seconds;
        // The small margin absorbs rounding in the frame times: a clock that lands a hair short of
        // the end still counts as there, instead of costing one more frame.
        wait.end = wait.start + *s - 1e-9;
    } else if (cmd == "ready") {
        auto s = w.size() == 2 ? number(w[1]) : std::optional<float>(120.f);
        if (!s)
            return bad();
        wait.kind = Wait::Ready;
        wait.end = wait.start + *s;
    } else if (cmd == "until") {
        // until PATH VALUE [S]: VALUE may hold spaces inside JSON quotes or brackets.
        if (w.size() < 3)
            return bad();
        // Three words leave the limit at 10 seconds, so in "until a.b 3" the 3 is the value. From
        // four words on the last one must be the limit, so a value with spaces in it has to be
        // followed by its seconds.
        std::optional<float> s = 10.f;
        std::size_t value_end = w.size();
        if (w.size() >= 4) {
            s = number(w.back());
            value_end = w.size() - 1;
            if (!s || *s < 0)
                return bad();
        }
        // The value is cut from the line rather than joined from words, which keeps its inner
        // spaces. For "until a.b true 5", rest is "a.b true 5"; dropping the path leaves "true 5",
        // and dropping the last word leaves "true".
        std::string_view value = engine::text::trim(std::string_view(rest).substr(w[1].size()));
        if (value_end < w.size())
            value = engine::text::trim(value.substr(0, value.size() - w.back().size()));
        wait.kind = Wait::Until;
        wait.path = w[1];
        wait.expected = value_of(std::string(value));
        wait.end = wait.start + *s - 1e-9;
        auto segments = split_path(wait.path);
        // A mistyped first segment fails at once instead of running to the time limit. Deeper
        // segments are not checked, since they may appear while waiting; until then at_path gives
        // null, which an expected value of null also matches.
        if (!current_state().contains(segments.front())) {
            m_player.events().error("until: the state has no field " + segments.front());
            return std::nullopt;
        }
    } else if (cmd == "settle") {
        auto s = w.size() == 2 ? number(w[1]) : std::optional<float>(20.f);
        if (!s || *s < 0)
            return bad();
        wait.kind = Wait::Settle;
        wait.end = wait.start + *s;
    } else {
        return std::nullopt;
    }
    return wait;
}

bool AutomationDriver::screen_complete() const
{
    // Routines that are still building the screen, matched by exact name against the loop's live
    // ones. A routine started under a name not in this set does not hold up settle, so a renamed
    // one must be changed here too.
    static const std::set<std::string> building = { "MANAGER.Init", "MANAGER.SHOW_CONTENT", "MANAGER.CreaListaVoci",
        "MANAGER.CreaScheda", "SchedaMgr.Init", "GetSprite", "GalleryMgr.PreparePins" };
    // The platform may have no HTTP client; then only the routines decide.
    if (auto* http = guida::platform().http; http && http->busy())
        return false;
    for (const std::string& name : m_player.loop().live_routine_names())
        if (building.count(name))
            return false;
    return true;
}

// Called once before each frame, and it changes the wait: it counts frames and, for settle, the
// complete checks in a row. Ready, until and settle write their event in the call that returns
// true, so a finished wait must not be polled again.
bool AutomationDriver::wait_over(Wait& wait)
{
    double now = m_player.frame_time();
    bool over = false;
    switch (wait.kind) {
    case Wait::Frames:
        over = wait.frames >= wait.count;
        break;
    case Wait::Seconds:
        over = now >= wait.end;
        break;
    case Wait::Ready: {
        // The instance may not exist yet in the first frames, which counts as not ended.
        bool ended = MANAGER::instance && MANAGER::instance->init_ended;
        if (ended || now >= wait.end) {
            // An end of the start-up wins over the time limit when both fall on the same frame.
            // The seconds written here are the player's clock, not the time since the command,
            // unlike in until and settle.
            std::string state = !ended ? "timeout" : (MANAGER::instance->initContinue ? "ready" : "stopped");
            m_player.events().write({ { "event", "ready" }, { "state", state }, { "seconds", now } });
            over = true;
        }
        break;
    }
    case Wait::Until: {
        auto actual = at_path(current_state(), split_path(wait.path));
        // A value that arrives on the very frame the time runs out is still reported as "reached".
        // On a timeout, "actual" shows what the state held instead.
        if (actual == wait.expected || now >= wait.end) {
            m_player.events().write({ { "event", "until" }, { "path", wait.path }, { "value", wait.expected },
                { "state", actual == wait.expected ? "reached" : "timeout" }, { "actual", actual }, { "frames", wait.frames },
                { "seconds", now - wait.start } });
            over = true;
        }
        break;
    }
    case Wait::Settle: {
        // Complete for two frames running: a tap's routine starts its requests on the next one.
        wait.count = screen_complete() ? wait.count + 1 : 0;
        // Three complete checks in a row have two frames between them. One incomplete check sets
        // the count back to 0, so a short pause between two requests does not end the wait.
        if (wait.count > 2 || now >= wait.end) {
            m_player.events().write({ { "event", "settle" }, { "state", wait.count > 2 ? "reached" : "timeout" },
                { "frames", wait.frames }, { "seconds", now - wait.start } });
            over = true;
        }
        break;
    }
    }
    // Counted only when the caller goes on to run a frame, so frames equals the frames run so far.
    // For "frames 3" the calls see 0, 1 and 2, each followed by a frame, and the fourth sees 3 and
    // ends.
    if (!over)
        ++wait.frames;
    return over;
}

// Needs a focused node with a TextField. The focus is checked once, before the first character,
// and not again while the frames run.
void AutomationDriver::type(std::string_view text)
{
    auto* focus = engine::FocusManager::of(m_player.loop());
    Node* focused = focus ? focus->focused() : nullptr;
    if (!focused || !focused->get_component<engine::TextField>())
        return m_player.events().error("no text field has the focus");
    // One character a frame, as keys come.
    for (std::size_t i = 0; i < text.size();) {
        // Bytes of the form 10xxxxxx continue a UTF-8 character and go with the byte before them:
        // "è" is C3 A8, sent as two bytes in one frame. Starting from 1 makes the loop advance
        // even on broken text.
        std::size_t n = 1;
        while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xc0) == 0x80)
            ++n;
        m_player.loop().input().add_typed_text(text.substr(i, n));
        m_player.frame();
        i += n;
    }
}

// Works on the component itself, without a pointer position, so what lies on top of the node on
// screen does not matter. A node with both components is pressed as a button. No frame is run:
// effects that need one wait for the next command that runs frames.
void AutomationDriver::tap(const std::string& name)
{
    Node* node = find(name);
    if (!node)
        return m_player.events().error("no active node named " + name);
    engine::FrameLoop::Scope scope(m_player.loop());
    if (auto* button = node->get_component<engine::Button>())
        button->press();
    else if (auto* toggle = node->get_component<engine::Toggle>())
        toggle->set_is_on(!toggle->is_on());
    else
        m_player.events().error("node " + name + " has no button");
}

// Flips y between the script's coordinates and the loop's, which run in opposite directions: on a
// screen 800 high, 100 becomes 700.
Vec2 AutomationDriver::to_screen(float x, float y) const { return { x, m_player.loop().screen_size().y - y }; }

// Gives the centre of the node's rectangle in script coordinates, so callers can add their offsets
// and pass the result through to_screen. Leaves x and y unset when it returns false, after
// reporting the missing node.
bool AutomationDriver::centre_of(const std::string& name, float& x, float& y)
{
    Node* node = find(name);
    if (!node) {
        m_player.events().error("no active node named " + name);
        return false;
    }
    auto r = node->rect();
    Vec2 s = node->local_to_screen().apply({ r.x + r.width / 2, r.y + r.height / 2 });
    x = s.x;
    y = m_player.loop().screen_size().y - s.y;
    return true;
}

// Press and release each get a frame of their own; set within the same frame, the input would only
// hold the released button.
void AutomationDriver::click(float x, float y)
{
    auto& in = m_player.loop().input();
    Vec2 p = to_screen(x, y);
    in.set_pointer(p);
    in.set_primary_button(true);
    m_player.frame();
    in.set_pointer(p);
    in.set_primary_button(false);
    m_player.frame();
}

void AutomationDriver::touch(const std::string& phase, int id, float x, float y)
{
    auto& in = m_player.loop().input();
    Vec2 p = to_screen(x, y);
    if (phase == "down")
        in.touch_down(id, p);
    else if (phase == "move")
        in.touch_move(id, p);
    else
        in.touch_up(id, p);
    m_player.frame();
}

// Takes twelve frames: one for the press, ten for equal steps, one for the release. With dy 100
// the finger moves 10 at a time. The start is read once, so the path stays the same even if the
// node moves along with the finger.
void AutomationDriver::drag(const std::string& name, float dx, float dy)
{
    float x, y;
    if (!centre_of(name, x, y))
        return;
    auto& in = m_player.loop().input();
    in.touch_down(0, to_screen(x, y));
    m_player.frame();
    for (int i = 1; i <= 10; ++i) {
        in.touch_move(0, to_screen(x + dx * float(i) / 10, y + dy * float(i) / 10));
        m_player.frame();
    }
    in.touch_up(0, to_screen(x + dx, y + dy));
    m_player.frame();
}

// Two fingers on a horizontal line, kept at equal distances from the node's centre while their gap
// goes from d0 to d1. From 100 to 200 the first step has d = 110, which puts them 55 to each side.
void AutomationDriver::pinch(const std::string& name, float d0, float d1)
{
    float x, y;
    if (!centre_of(name, x, y))
        return;
    auto& in = m_player.loop().input();
    in.touch_down(0, to_screen(x - d0 / 2, y));
    in.touch_down(1, to_screen(x + d0 / 2, y));
    m_player.frame();
    float d = d0;
    for (int i = 1; i <= 10; ++i) {
        d = d0 + (d1 - d0) * float(i) / 10;
        in.touch_move(0, to_screen(x - d / 2, y));
        in.touch_move(1, to_screen(x + d / 2, y));
        m_player.frame();
    }
    // d still holds the last step's gap, so the fingers lift where they last moved to.
    in.touch_up(0, to_screen(x - d / 2, y));
    in.touch_up(1, to_screen(x + d / 2, y));
    m_player.frame();
}

void AutomationDriver::wheel(const std::string& name, float delta)
{
    float x, y;
    if (!centre_of(name, x, y))
        return;
    auto& in = m_player.loop().input();
    // The pointer is put over the node before the wheel turns, within the same frame, and it stays
    // there afterwards.
    in.set_pointer(to_screen(x, y));
    in.add_wheel(delta);
    m_player.frame();
}

}
