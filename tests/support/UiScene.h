// The UI tests' scene: a frame loop with the event system on a 1000 x 2000 screen at scale 1
// (layout units are pixels, y up), boxes and buttons placed by their centre, and the taps,
// keys and focus questions the tests ask. A test's own scene derives from it.
#pragma once

#include "engine/core/FrameLoop.h"
#include "engine/core/Node.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/FocusManager.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Layout.h"

#include <string>
#include <vector>

namespace uitest {

inline void set_phone_screen(engine::FrameLoop& loop) { loop.set_screen({ 1000, 2000 }, 1); }

// A child's top-left corner measured from its parent's top-left corner, x right, y down.
inline engine::Vec2 offset_in_parent(const engine::Node& child)
{
    engine::Rect r = child.rect();
    engine::Vec2 p = child.local_position();
    engine::Rect pr = child.parent()->rect();
    return { p.x + r.x - pr.x, (pr.y + pr.height) - (p.y + r.y + r.height) };
}

// The centre of a node's rectangle in screen pixels.
inline engine::Vec2 screen_center(const engine::Node& n)
{
    engine::Rect r = n.rect();
    return n.local_to_screen().apply({ r.x + r.width / 2, r.y + r.height / 2 });
}

struct Scene {
    static constexpr double frame_step = 1.0 / 60;

    engine::FrameLoop loop;
    engine::EventSystem events { loop };
    engine::FocusManager& focus { events.focus() };
    // The names of the buttons made by button(), as they were pressed.
    std::vector<std::string> pressed;

    Scene()
    {
        set_phone_screen(loop);
        engine::ui::install(loop);
    }

    // A picture-less box of `size` centred at `centre` in its parent.
    engine::Node& box(engine::Node& parent, std::string name, engine::Vec2 centre, engine::Vec2 size = { 100, 100 })
    {
        engine::Node& n = parent.add_child(std::move(name));
        n.place({ 0, 0 }, size);
        n.set_pivot({ 0.5f, 0.5f });
        n.set_anchored_position(centre);
        n.add_component<engine::ImageView>();
        return n;
    }
    // A box with a button that records its name in `pressed`.
    engine::Node& button(engine::Node& parent, std::string name, engine::Vec2 centre, engine::Vec2 size = { 100, 100 })
    {
        engine::Node& n = box(parent, name, centre, size);
        n.add_component<engine::Button>().add_listener([this, name] { pressed.push_back(name); });
        return n;
    }

    void frames(int n = 1)
    {
        for (int i = 0; i < n; ++i)
            loop.run_frame(frame_step);
    }
    // Finger 0 down for a frame, then up for a frame, at screen pixel `at`.
    void tap(engine::Vec2 at)
    {
        loop.input().touch_down(0, at);
        loop.run_frame(frame_step);
        loop.input().touch_up(0, at);
        loop.run_frame(frame_step);
    }
    // The key goes down for one frame.
    void key(engine::Key k)
    {
        loop.input().press_key(k);
        loop.run_frame(frame_step);
    }

    // The focus order by name, and the focused node's name.
    std::vector<std::string> order()
    {
        std::vector<std::string> names;
        for (engine::Node* n : focus.focus_order())
            names.push_back(n->name());
        return names;
    }
    std::string focused()
    {
        engine::Node* n = focus.focused();
        return n ? n->name() : "(none)";
    }
};

}
