// The whole guide on the harness's frame loop against a copy of the bundled demo municipality:
// the screens are built as the player builds them and the start-up runs as on a phone. Taps are
// real pointer presses at a node's centre, hit-tested like a finger, so a control that another
// node covers cannot be tapped.
#pragma once

#include "AppHarness.h"

#include "app/screens/GuidaScreens.h"
#include "app/shell/MANAGER.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Layout.h"
#include "engine/ui/TextLabel.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace guida::testing {

class ScreensFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::path demo = std::filesystem::path(GUIDA_SOURCE_DIR) / "content" / "demo";
        std::filesystem::copy(demo, h.content, std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    }
    void TearDown() override { SETTINGS::load_build_values(); }

    // The structure document with another interface variant.
    void set_interface_id(int id)
    {
        std::ifstream in(h.content / "2" / "struttura_comune.json", std::ios::binary);
        std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto at = s.find("\"interfaceId\": 1");
        ASSERT_NE(at, std::string::npos);
        s.replace(at, 16, "\"interfaceId\": " + std::to_string(id));
        h.write("2/struttura_comune.json", s);
    }

    void start_app()
    {
        h.new_loop();
        screens::build(*h.loop);
    }
    bool run_to_end(double max_seconds = 60)
    {
        return h.run_until([] { return MANAGER::instance && MANAGER::instance->init_ended; }, max_seconds);
    }
    MANAGER& manager() { return *MANAGER::instance; }
    engine::Node& root() { return h.loop->root(); }

    // Anywhere in the screens, shown or not.
    engine::Node* any(std::string_view name) { return root().find(name, engine::Search::IncludeInactive); }
    // The k-th active node of that name, in tree order (the driver's NAME#K).
    engine::Node* active(std::string_view name, std::size_t k = 0)
    {
        std::vector<engine::Node*> found;
        collect(root(), name, found);
        return k < found.size() ? found[k] : nullptr;
    }
    std::size_t active_count(std::string_view name)
    {
        std::vector<engine::Node*> found;
        collect(root(), name, found);
        return found.size();
    }

    engine::Vec2 centre(const engine::Node& n)
    {
        engine::Rect r = n.rect();
        return n.local_to_screen().apply({ r.x + r.width / 2, r.y + r.height / 2 });
    }
    // What a finger on the node's centre would press, with the layout as it stands now.
    engine::Node* press_target_at(const engine::Node& n)
    {
        engine::ui::apply_layout(root());
        return engine::EventSystem::press_target(engine::EventSystem::hit_test(*h.loop, centre(n)));
    }
    // A real tap: fails when something else lies over the node's centre.
    void tap(engine::Node* n)
    {
        ASSERT_NE(n, nullptr);
        ASSERT_EQ(press_target_at(*n), n) << n->path() << " is covered";
        engine::Vec2 p = centre(*n);
        auto& in = h.loop->input();
        in.set_pointer(p);
        in.set_primary_button(true);
        h.frame();
        in.set_pointer(p);
        in.set_primary_button(false);
        h.frame();
    }
    void tap(std::string_view name, std::size_t k = 0) { tap(active(name, k)); }
    // The driver's `tap`: the node's press action at once, without hit-testing (for controls
    // scrolled out of view).
    void press(engine::Node* n)
    {
        ASSERT_NE(n, nullptr);
        auto* button = n->get_component<engine::Button>();
        ASSERT_NE(button, nullptr) << n->path();
        engine::FrameLoop::Scope scope(*h.loop);
        button->press();
    }

    static std::string text_of(engine::Node* n)
    {
        auto* l = n ? n->find_component_in_subtree<engine::TextLabel>(engine::Search::IncludeInactive) : nullptr;
        return l ? l->text() : std::string("<no label>");
    }
    static bool shown(engine::Node* n) { return n && n->shown(); }

    AppHarness h { "screens" };

private:
    static void collect(engine::Node& n, std::string_view name, std::vector<engine::Node*>& out)
    {
        if (!n.active())
            return;
        if (n.name() == name)
            out.push_back(&n);
        for (auto& c : n.children())
            collect(*c, name, out);
    }
};

}
