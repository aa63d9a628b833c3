// The text field: editing as keyboards and input methods deliver it (whole characters, marks
// with their letter, no control characters, a length cap), listeners, the keys it takes only
// while focused, and the focus through the loop's focus manager.
#include "support/UiScene.h"

#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/FocusManager.h"
#include "engine/ui/Focusable.h"
#include "engine/ui/Layout.h"
#include "engine/ui/TextField.h"
#include "engine/ui/TextLabel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace engine;

namespace {

constexpr double dt = 1.0 / 60;

// The scene puts a field on a loop and keeps two records that the tests read: `heard` takes the
// text passed to the field's listener, and `news` counts the N presses seen outside the field.
// Together they tell whether a key went to the field, to the app, or to neither.
struct Scene : uitest::Scene {
    TextField* field { nullptr };
    TextLabel* text { nullptr };
    TextLabel* composing { nullptr };
    std::vector<std::string> heard;
    int news { 0 };

    // Stands in for an app shortcut by polling the loop's input for N. `count` is dereferenced
    // without a check, so it has to be set before the first frame runs.
    struct NewsKey : Component {
        int* count { nullptr };
        void on_update() override
        {
            if (input().key_down(Key::N))
                ++*count;
        }
    };

    Scene()
    {
        // The tree is built detached and handed to the loop at the end. Moving the unique_ptr
        // passes on ownership but leaves the nodes where they are, so `field`, `text` and
        // `composing` stay valid.
        auto root = std::make_unique<Node>("screen");
        root->stretch();
        Node& f = root->add_child("field");
        f.place({ 0.5f, 0.5f }, { 600, 80 });
        field = &f.add_component<TextField>();
        f.add_component<Focusable>().set_wants_text_input(true);
        f.add_component<Button>();
        Node& t = f.add_child("text");
        text = &t.add_component<TextLabel>();
        Node& c = f.add_child("composing");
        composing = &c.add_component<TextLabel>();
        Node& caret = f.add_child("caret");
        caret.set_anchors({ 0, 0 }, { 0, 1 });
        caret.set_size_delta({ 4, -20 });
        field->set_parts(text, composing, &caret);
        field->set_placeholder("Cerca");
        field->add_listener([this](const std::string& s) { heard.push_back(s); });
        root->add_component<NewsKey>().count = &news;
        loop.root().add_child(std::move(root));
        loop.run_frame(dt);
    }
    // Sends text by way of the loop's input and a frame, so it arrives only if the field has the
    // focus. `field->insert` skips that path and edits the field directly.
    void type(const std::string& s)
    {
        loop.input().add_typed_text(s);
        loop.run_frame(dt);
    }
};

}

TEST(TextField, EditsWholeCharactersAndTellsItsListeners)
{
    Scene s;
    struct Case {
        const char* what;
        std::string typed;
        int backspaces;
        std::string text;
    };
    // "caffè" holds one code point for its last letter, while "cafe" plus U+0301 holds two, yet
    // one backspace removes the whole letter in both: "caff" and "caf". The literal with \x7f is
    // split because the "d" after it would be read as another hex digit.
    const Case cases[] = {
        { "plain letters", "caffe", 0, "caffe" },
        { "a precomposed letter goes whole", "caffè", 1, "caff" },
        { "a letter with a combining mark goes with its mark", "cafe\u0301", 1, "caf" },
        { "a character beyond the basic plane goes whole", "ok \U0001F600", 1, "ok " },
        { "control characters and broken bytes are dropped", "a\tb\nc\x7f" "d\xff", 0, "abcd" },
        { "deleting an empty field changes nothing", "", 3, "" },
    };
    // All cases share one scene, so the text and the record of what was heard are emptied before
    // each.
    for (const Case& c : cases) {
        s.field->set_text("");
        s.heard.clear();
        s.field->insert(c.typed);
        for (int i = 0; i < c.backspaces; ++i)
            s.field->delete_backward();
        EXPECT_EQ(s.field->text(), c.text) << c.what;
        // An insert and deletions that change nothing may leave `heard` empty, and back() on an
        // empty vector is undefined.
        if (!c.text.empty()) {
            EXPECT_EQ(s.heard.back(), c.text) << c.what;
        }
    }
    s.heard.clear();
    s.field->set_text("silent");
    EXPECT_TRUE(s.heard.empty()) << "set_text is the program's, not an edit";

    s.field->set_text("");
    s.field->set_max_length(4);
    // A text over the cap is cut, not refused: of these eight characters the first four stay.
    s.field->insert("Straße12");
    EXPECT_EQ(s.field->text(), "Stra");
}

TEST(TextField, TakesTypedTextAndItsKeysOnlyWhileFocused)
{
    Scene s;
    s.type("ignored");
    EXPECT_EQ(s.field->text(), "");
    EXPECT_EQ(s.text->text(), "Cerca") << "the placeholder shows while empty";
    s.key(Key::N);
    EXPECT_EQ(s.news, 1) << "unfocused, N is the app's shortcut";

    s.field->focus();
    EXPECT_TRUE(s.field->has_focus());
    s.loop.run_frame(dt);
    EXPECT_TRUE(s.loop.input().text_input_wanted()) << "the window is asked for text input";
    s.type("n");
    s.key(Key::N);
    EXPECT_EQ(s.news, 1) << "focused, keys go to the field only";
    EXPECT_EQ(s.field->text(), "n");
    // "n" and "ave" make "nave", and Backspace takes the "e" off again.
    s.type("ave");
    s.key(Key::Backspace);
    EXPECT_EQ(s.field->text(), "nav");

    s.loop.input().set_composition("e\u0301");
    s.loop.run_frame(dt);
    EXPECT_EQ(s.composing->text(), "e\u0301") << "what the input method composes is shown";
    EXPECT_EQ(s.field->text(), "nav") << "and is not text until committed";
    // This is how an input method commits: the composition ends and the finished letter comes as
    // typed text, both within the one frame that `type` runs.
    s.loop.input().set_composition("");
    s.type("é");
    EXPECT_EQ(s.field->text(), "navé");
    EXPECT_EQ(s.composing->text(), "");

    // Cleared so that Escape's own notice can be counted: emptying the field by key is an edit and
    // is told once, unlike set_text("").
    s.heard.clear();
    s.key(Key::Escape);
    EXPECT_EQ(s.field->text(), "");
    EXPECT_FALSE(s.field->has_focus()) << "Escape empties the field and leaves it";
    ASSERT_EQ(s.heard.size(), 1u);
    EXPECT_EQ(s.heard[0], "");
    s.loop.run_frame(dt);
    EXPECT_FALSE(s.loop.input().text_input_wanted());
}

TEST(TextField, ShowsTagsAsTypedAndKeepsTheCaretInView)
{
    Scene s;
    s.field->focus();
    s.type("<color=red>x</color>");
    EXPECT_EQ(s.text->plain_text(), "<color=red>x</color>") << "typed text is never markup";
    std::string longer(200, 'w');
    // The cap is raised first so that it can't cut the text: 20 characters of tags and 200 letters
    // make 220.
    s.field->set_max_length(500);
    s.field->insert(longer);
    s.loop.run_frame(dt);
    ui::apply_layout(s.loop.root());
    const Node& caret = *s.loop.root().find("caret");
    const Node& box = *s.loop.root().find("field");
    float caret_x = caret.local_position().x;
    // The 4 is the caret's width set in the scene and the 1 is tolerance, so in a field 600 wide
    // the caret may start at 597 at most.
    EXPECT_LE(caret_x + 4, box.rect().width + 1) << "the end of a long text stays inside the field";
    EXPECT_LT(s.text->node().local_position().x, 0) << "its start is shifted out to the left";
}

// A placeholder wider than the field starts at its left edge (clipped on the right), never
// shifted over the field's icon as typed text is shifted to keep its end in view.
TEST(TextField, ALongPlaceholderStartsAtTheLeftEdge)
{
    Scene s;
    s.field->set_insets(40, 10);
    s.field->set_placeholder(std::string(200, 'w'));
    s.loop.run_frame(dt);
    ui::apply_layout(s.loop.root());
    const Node& text = s.text->node();
    // Placeholder and typed text are drawn by the same label, so its node's x can be compared
    // between the two states, with the same 200 letters in each.
    EXPECT_EQ(s.text->plain_text(), std::string(200, 'w'));
    EXPECT_FLOAT_EQ(text.anchored_position().x, 40) << "the placeholder starts at the left inset";
    s.field->focus();
    s.type(std::string(200, 'w'));
    EXPECT_LT(text.anchored_position().x, 40) << "typed text of that width is shifted to keep its end in view";
}
