/*
 * Checks how a node tree drives its components when a layout is attached, cloned, shown, hidden or
 * removed, and how nodes compute sizes, coordinates and paths. Recorder components append tagged
 * lines to one global list; a test clears it, performs one action and compares the whole list, so
 * a missing, extra or misplaced call fails. The list outlives each test, which is why the clearing
 * must come first. Frames are run by hand, so starts, updates and end-of-frame removals happen at
 * known points.
 */
#include "engine/core/Component.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/Template.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

std::vector<std::string> g_calls;

// Appends its lifecycle calls to a list.
struct Recorder : Component {
    std::string tag;
    explicit Recorder(std::string t) : tag(std::move(t)) { }
    void on_create() override
    {
        // A creation step may rely on its node's parents and children being in place.
        g_calls.push_back(tag + ".create(children=" + std::to_string(node().child_count()) + ")");
    }
    void on_enable() override { g_calls.push_back(tag + ".enable"); }
    void on_disable() override { g_calls.push_back(tag + ".disable"); }
    void on_start() override { g_calls.push_back(tag + ".start"); }
    void on_update() override { g_calls.push_back(tag + ".update"); }
    void on_destroy() override { g_calls.push_back(tag + ".destroy"); }
};

// Built detached from any loop, so its lifecycle calls come only once a test adds it. The hidden
// node is switched off before that, so it is created but not enabled.
std::unique_ptr<Node> layout()
{
    auto root = std::make_unique<Node>("screen");
    root->add_component<Recorder>("screen");
    auto& a = root->add_child("a");
    a.add_component<Recorder>("a");
    auto& hidden = root->add_child("hidden");
    hidden.set_shown(false);
    hidden.add_component<Recorder>("hidden");
    return root;
}

TEST(NodeLifecycle, LayoutIsAttachedWholeThenCreatedThenEnabled)
{
    FrameLoop loop;
    g_calls.clear();
    loop.root().add_child(layout());
    // The first create already counts 2 children, the hidden one included: the tree is in place
    // before any creation step runs.
    EXPECT_EQ(g_calls, (std::vector<std::string> {
                           "screen.create(children=2)", "a.create(children=0)", "hidden.create(children=0)",
                           "screen.enable", "a.enable" }));
    g_calls.clear();
    loop.run_frame(0.016);
    // Starts wait for the first frame, and all of them come before the first update. The hidden
    // node gets neither.
    EXPECT_EQ(g_calls, (std::vector<std::string> { "screen.start", "a.start", "screen.update", "a.update" }));
}

TEST(NodeLifecycle, CloneOfATemplateFollowsTheSameOrder)
{
    FrameLoop loop;
    auto& container = loop.root().add_child("container");
    Template t = [] {
        auto n = std::make_unique<Node>("Voce");
        n->add_component<Recorder>("voce");
        n->add_child("icon").add_component<Recorder>("icon");
        return n;
    };
    // Cleared after the template is set up, so only calls made by cloning are compared.
    g_calls.clear();
    Node* c = clone(t, container);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(g_calls, (std::vector<std::string> { "voce.create(children=1)", "icon.create(children=0)", "voce.enable", "icon.enable" }));
    // The path begins below the root, which is left out.
    EXPECT_EQ(c->path(), "container/Voce");
}

TEST(NodeLifecycle, ShowingAndHidingEnablesAndDisablesTheSubtree)
{
    FrameLoop loop;
    auto& screen = loop.root().add_child(layout());
    loop.run_frame(0.016);
    g_calls.clear();
    screen.find("hidden", Search::IncludeInactive)->set_shown(true);
    EXPECT_EQ(g_calls, (std::vector<std::string> { "hidden.enable" }));
    g_calls.clear();
    screen.set_shown(false);
    // The node called hidden was shown just above, so it is disabled with the rest, parent first.
    EXPECT_EQ(g_calls, (std::vector<std::string> { "screen.disable", "a.disable", "hidden.disable" }));
    EXPECT_EQ(loop.find_node("a"), nullptr) << "lookups find active nodes only";
    EXPECT_NE(screen.find("a", Search::IncludeInactive), nullptr);
}

TEST(NodeRemoval, AtOnceVersusAtTheEndOfTheFrame)
{
    FrameLoop loop;
    auto& container = loop.root().add_child("container");
    container.add_child("first").add_component<Recorder>("first");
    container.add_child("second").add_component<Recorder>("second");
    loop.run_frame(0.016);

    g_calls.clear();
    container.child(0)->remove(Removal::Now);
    EXPECT_EQ(container.child_count(), 1u);
    // Removal::Now disables and destroys before remove() returns; no frame is needed.
    EXPECT_EQ(g_calls, (std::vector<std::string> { "first.disable", "first.destroy" }));

    struct Checker : Component {
        Node* container {};
        std::vector<std::size_t> counts;
        void on_update() override { counts.push_back(container->child_count()); }
    };
    auto& checker = loop.root().add_child("checker").add_component<Checker>();
    checker.container = &container;
    container.remove_children(Removal::AtEndOfFrame);
    // Only scheduled so far: the child still counts until the frame ends.
    EXPECT_EQ(container.child_count(), 1u);
    bool seen_before_render = false;
    loop.set_renderer([&] { seen_before_render = container.child_count() == 0; });
    loop.run_frame(0.016);
    EXPECT_TRUE(seen_before_render) << "removed at the end of the frame, before drawing";
    loop.run_frame(0.016);
    // The checker's update in the first frame runs before the removal and sees 1; in the second it
    // sees 0.
    EXPECT_EQ(checker.counts, (std::vector<std::size_t> { 1, 0 }));
}

TEST(NodeRemoval, ComponentRemovingItsOwnNodeDuringItsStepIsSafe)
{
    FrameLoop loop;
    struct SelfRemover : Component {
        int steps = 0;
        void on_update() override
        {
            ++steps;
            node().remove(Removal::Now);
            ++steps; // still alive: freed after the phase
        }
    };
    auto& n = loop.root().add_child("n");
    n.add_component<SelfRemover>();
    loop.run_frame(0.016);
    EXPECT_EQ(loop.root().child_count(), 0u);
}

TEST(NodeRect, ScreenPointToOwnCoordinates)
{
    FrameLoop loop;
    // The second argument is screen points per unit: 540 / 0.5 = 1080 and 960 / 0.5 = 1920 give
    // the root's size.
    loop.set_screen({ 540, 960 }, 0.5f);
    auto& panel = loop.root().add_child("panel");
    panel.place({ 0.5f, 0.5f }, { 200, 100 });
    EXPECT_EQ(loop.root().size(), (Vec2 { 1080, 1920 }));
    // The panel's pivot is the root's centre: screen (270, 480).
    Vec2 p = panel.screen_to_local({ 270, 480 });
    EXPECT_NEAR(p.x, 0, 1e-3);
    EXPECT_NEAR(p.y, 0, 1e-3);
    // Half the panel's width is 100 units, or 50 screen points, so 49 is inside and 51 outside.
    EXPECT_TRUE(panel.contains_screen_point({ 270 + 49, 480 }));
    EXPECT_FALSE(panel.contains_screen_point({ 270 + 51, 480 }));
    panel.set_scale(2);
    // Scale 2 cancels the screen's 0.5, so 50 screen points are now 50 of the panel's own units.
    p = panel.screen_to_local({ 270 + 50, 480 });
    EXPECT_NEAR(p.x, 50, 1e-3);

    auto& fill = panel.add_child("fill");
    fill.stretch(10, 10, 10, 10);
    // The insets take 10 from each side: 200 - 20 = 180 and 100 - 20 = 80. The panel's scale does
    // not enter into the size.
    EXPECT_EQ(fill.size(), (Vec2 { 180, 80 }));
    EXPECT_NEAR(fill.local_position().x, 0, 1e-4);
}

TEST(NodePath, PathAndFind)
{
    FrameLoop loop;
    auto& a = loop.root().add_child("pnlVoci");
    auto& b = a.add_child("Container");
    b.add_child("Voce");
    b.add_child("Voce");
    EXPECT_EQ(b.child(1)->path(), "pnlVoci/Container/Voce");
    // Siblings may share a name and then have equal paths; the lookup gives the first one in child
    // order.
    EXPECT_EQ(loop.find_node("Voce"), b.child(0));
}

}
