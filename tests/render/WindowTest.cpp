/*
 * Drives a window through SDL's own event queue and checks what reaches the loop. A test pushes
 * made-up events, pump() hands them to the loop's Input, the checks read that state, and
 * run_frame() then ends the frame. The order matters, because presses and touch phases last one
 * frame and would be gone if read after run_frame(). SDL's y runs down from the top while Input's
 * runs up from the bottom, so in the 960 high window y becomes 960 - y.
 */
#include "RenderFixture.h"

#include "engine/render/Window.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>

namespace render_test {
namespace {

// SDL's dummy video driver: a real window object and event queue without a display.
struct DummyWindow : ::testing::Test {
    // The window is attached to this loop, so the loop has to outlive it: TearDown() destroys the
    // window while the loop is still there.
    FrameLoop loop;
    std::unique_ptr<Window> window;

    // The driver is named in the environment before the window opens, since SDL reads it when its
    // video part starts. A skip returns from here before attach(), and the test body does not run;
    // TearDown() then resets an empty pointer.
    void SetUp() override
    {
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        auto opened = Window::open("Guida", { 540, 960 });
        if (!opened.ok())
            GTEST_SKIP() << opened.error();
        window = std::move(opened).value();
        window->attach(loop);
    }
    void TearDown() override { window.reset(); }

    // Events carry the id of the window they are meant for, so the made-up ones are addressed as
    // SDL's own would be.
    std::uint32_t id() const { return SDL_GetWindowID(window->sdl_window()); }
    // SDL_PushEvent() gives 1 when the event is queued, 0 when a filter drops it and a negative
    // number on error. A failed ASSERT leaves only this function, so the test goes on, marked as
    // failed.
    void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
    void mouse_button(std::uint32_t type, int x, int y)
    {
        SDL_Event e {};
        e.type = type;
        e.button.windowID = id();
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = x;
        e.button.y = y;
        push(e);
    }
    void mouse_move(int x, int y)
    {
        SDL_Event e {};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = id();
        e.motion.x = x;
        e.motion.y = y;
        push(e);
    }
    // Unlike the mouse helpers, which take window coordinates, this takes fractions of the window
    // from 0 to 1, as SDL reports touches.
    void finger(std::uint32_t type, SDL_FingerID f, float x, float y)
    {
        SDL_Event e {};
        e.type = type;
        e.tfinger.fingerId = f;
        e.tfinger.x = x;
        e.tfinger.y = y;
        e.tfinger.windowID = id();
        push(e);
    }
    // The modifiers stay zero here; a test that needs Shift fills in its own event.
    void key(SDL_Keycode k, bool repeat = false)
    {
        SDL_Event e {};
        e.type = SDL_KEYDOWN;
        e.key.windowID = id();
        e.key.keysym.sym = k;
        e.key.repeat = repeat ? 1 : 0;
        push(e);
    }
    // Handles what is queued and returns false once the window has been asked to close.
    bool pump() { return window->pump_events(loop.input(), loop); }
};

TEST_F(DummyWindow, SetsTheScreenToFitThePortraitReference)
{
    EXPECT_EQ(loop.screen_size(), (Vec2 { 540, 960 }));
    // The reference is 1080 by 1920, so 540 by 960 is half of it both ways.
    EXPECT_FLOAT_EQ(loop.canvas_scale(), 0.5f);
    // The smaller of the two ratios wins: here height limits, 1000 / 1920 against 1080 / 1080, and
    // in the next check width does, 540 / 1080 against 1920 / 1920.
    EXPECT_FLOAT_EQ(Renderer::fit_scale({ 1080, 1000 }), 1000.f / 1920);
    EXPECT_FLOAT_EQ(Renderer::fit_scale({ 540, 1920 }), 0.5f);

    SDL_SetWindowSize(window->sdl_window(), 800, 960);
    EXPECT_TRUE(pump());
    EXPECT_EQ(loop.screen_size(), window->pixel_size());
    EXPECT_FLOAT_EQ(loop.canvas_scale(), Renderer::fit_scale(window->pixel_size()));
    // Extra width becomes more layout units, not a larger scale. At 800 by 960 pixels the height
    // keeps the scale at 0.5 and the root is 1600 units wide.
    EXPECT_FLOAT_EQ(loop.root().size().x, window->pixel_size().x / loop.canvas_scale());
}

TEST_F(DummyWindow, TheMouseIsFingerZeroAndThePointer)
{
    mouse_move(10, 20);
    mouse_button(SDL_MOUSEBUTTONDOWN, 100, 60);
    ASSERT_TRUE(pump());
    Input& in = loop.input();
    ASSERT_EQ(in.touch_count(), 1);
    EXPECT_EQ(in.touch(0).id, 0);
    EXPECT_EQ(in.touch(0).phase, TouchPhase::Began);
    EXPECT_EQ(in.touch(0).position, (Vec2 { 100, 900 })); // bottom-left origin
    EXPECT_EQ(in.pointer_position(), (Vec2 { 100, 900 }));
    EXPECT_TRUE(in.primary_button());
    EXPECT_TRUE(in.primary_pressed());
    // Ends the frame in which the touch began, so that the next movement is reported as Moved.
    loop.run_frame(1.0 / 60);

    mouse_move(120, 160);
    ASSERT_TRUE(pump());
    EXPECT_EQ(in.touch(0).phase, TouchPhase::Moved);
    EXPECT_EQ(in.touch(0).position, (Vec2 { 120, 800 }));
    loop.run_frame(1.0 / 60);

    mouse_button(SDL_MOUSEBUTTONUP, 130, 160);
    ASSERT_TRUE(pump());
    // A lifted touch stays listed for the frame in which it ends; the run_frame() below removes
    // it, which is why the count is 0 afterwards.
    EXPECT_EQ(in.touch(0).phase, TouchPhase::Ended);
    EXPECT_FALSE(in.primary_button());
    EXPECT_TRUE(in.primary_released());
    loop.run_frame(1.0 / 60);

    // Without a button held, moving only moves the pointer.
    mouse_move(200, 300);
    ASSERT_TRUE(pump());
    EXPECT_EQ(in.touch_count(), 0);
    EXPECT_EQ(in.pointer_position(), (Vec2 { 200, 660 }));
}

TEST_F(DummyWindow, FingersGetIdsFromOne)
{
    finger(SDL_FINGERDOWN, 77, 0.5f, 0.25f);
    finger(SDL_FINGERDOWN, 99, 0.25f, 0.5f);
    ASSERT_TRUE(pump());
    Input& in = loop.input();
    ASSERT_EQ(in.touch_count(), 2);
    // Ids start at 1 because 0 belongs to the mouse. SDL's own finger numbers, 77 and 99, do not
    // come through.
    EXPECT_EQ(in.touch(0).id, 1);
    // 0.5 * 540 = 270 across, and 0.25 down from the top is (1 - 0.25) * 960 = 720 up from the
    // bottom.
    EXPECT_EQ(in.touch(0).position, (Vec2 { 270, 720 }));
    EXPECT_EQ(in.touch(1).id, 2);
    EXPECT_EQ(in.touch(1).position, (Vec2 { 135, 480 }));
    loop.run_frame(1.0 / 60);

    // The first lifts; a new finger takes the lowest free id.
    finger(SDL_FINGERMOTION, 99, 0.3f, 0.5f);
    finger(SDL_FINGERUP, 77, 0.5f, 0.25f);
    ASSERT_TRUE(pump());
    // Finger 99 is still at index 1, because the lifted finger keeps its place until the frame
    // ends.
    EXPECT_EQ(in.touch(1).phase, TouchPhase::Moved);
    EXPECT_EQ(in.touch(1).position.x, 162);
    EXPECT_EQ(in.touch(0).phase, TouchPhase::Ended);
    loop.run_frame(1.0 / 60);
    finger(SDL_FINGERDOWN, 55, 1, 1);
    ASSERT_TRUE(pump());
    ASSERT_EQ(in.touch_count(), 2);
    // With 77 gone, finger 99 has moved to index 0 and kept id 2. The new finger comes after it
    // and takes the freed id 1, so index and id are not the same thing.
    EXPECT_EQ(in.touch(1).id, 1);
    EXPECT_EQ(in.touch(1).position, (Vec2 { 540, 0 }));
    // A finger SDL never reported down is ignored.
    finger(SDL_FINGERUP, 12345, 0, 0);
    ASSERT_TRUE(pump());
    EXPECT_EQ(in.touch_count(), 2);
}

TEST_F(DummyWindow, KeysAndWheel)
{
    struct Case {
        SDL_Keycode sdl;
        Key key;
    };
    const Case cases[] = {
        { SDLK_n, Key::N }, { SDLK_LEFT, Key::Left }, { SDLK_RIGHT, Key::Right }, { SDLK_UP, Key::Up }, { SDLK_DOWN, Key::Down },
        { SDLK_ESCAPE, Key::Escape }, { SDLK_AC_BACK, Key::Back }, { SDLK_RETURN, Key::Enter }, { SDLK_KP_ENTER, Key::Enter },
        { SDLK_SPACE, Key::Space }, { SDLK_TAB, Key::Tab }, { SDLK_PAGEUP, Key::PageUp }, { SDLK_PAGEDOWN, Key::PageDown },
    };
    Input& in = loop.input();
    for (const Case& c : cases) {
        key(c.sdl);
        ASSERT_TRUE(pump());
        EXPECT_TRUE(in.key_down(c.key)) << int(c.key);
        // A press lasts one frame, so this clears it before the repeat is tried; otherwise the
        // first press would hide a repeat wrongly counted.
        loop.run_frame(1.0 / 60);
        EXPECT_FALSE(in.key_down(c.key));
        // Auto-repeat is not a new press.
        key(c.sdl, true);
        ASSERT_TRUE(pump());
        EXPECT_FALSE(in.key_down(c.key));
    }

    SDL_Event e {};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = id();
    e.wheel.y = 2;
    e.wheel.preciseY = 2;
    push(e);
    // A flipped wheel reports the opposite sign, so it is subtracted: 2 - 0.5 = 1.5. The
    // whole-number field would give 2 - 1 = 1, which shows that the precise value is used and that
    // events in one pump add up.
    e.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    e.wheel.y = 1;
    e.wheel.preciseY = 0.5f;
    push(e);
    ASSERT_TRUE(pump());
    EXPECT_FLOAT_EQ(in.wheel(), 1.5f);
}

TEST_F(DummyWindow, ShiftTabGoesBackAndAHeldBackspaceGoesOnDeleting)
{
    Input& in = loop.input();
    SDL_Event e {};
    e.type = SDL_KEYDOWN;
    e.key.windowID = id();
    e.key.keysym.sym = SDLK_TAB;
    e.key.keysym.mod = KMOD_LSHIFT;
    push(e);
    ASSERT_TRUE(pump());
    EXPECT_TRUE(in.key_down(Key::BackTab));
    EXPECT_FALSE(in.key_down(Key::Tab));
    loop.run_frame(1.0 / 60);
    key(SDLK_BACKSPACE);
    ASSERT_TRUE(pump());
    EXPECT_TRUE(in.key_down(Key::Backspace));
    loop.run_frame(1.0 / 60);
    // Backspace is the exception to the rule that repeats are no new press, which KeysAndWheel
    // checks for other keys.
    key(SDLK_BACKSPACE, true);
    ASSERT_TRUE(pump());
    EXPECT_TRUE(in.key_down(Key::Backspace)) << "a repeat deletes one more";
}

// Typed text (UTF-8, as an input method commits it) and the composition on its way reach the
// input while a field wants text; a commit ends the composition, and so does the field letting go.
TEST_F(DummyWindow, TypedTextAndCompositionReachTheInput)
{
    Input& in = loop.input();
    // SDL keeps committed text and composition in different members of the event union, so the
    // type decides which one is filled. snprintf() cuts text to the member's fixed buffer and ends
    // it with a zero.
    auto text_event = [&](std::uint32_t type, const char* text) {
        SDL_Event e {};
        e.type = type;
        if (type == SDL_TEXTINPUT) {
            e.text.windowID = id();
            std::snprintf(e.text.text, sizeof e.text.text, "%s", text);
        } else {
            e.edit.windowID = id();
            std::snprintf(e.edit.text, sizeof e.edit.text, "%s", text);
        }
        push(e);
    };
    // A request counts once a frame has run, and SDL's text input is switched on only by the pump
    // after that.
    in.want_text_input();
    loop.run_frame(1.0 / 60);
    ASSERT_TRUE(in.text_input_wanted());
    ASSERT_TRUE(pump());
    EXPECT_TRUE(SDL_IsTextInputActive());

    text_event(SDL_TEXTEDITING, "caf");
    ASSERT_TRUE(pump());
    EXPECT_EQ(in.composition(), "caf");
    EXPECT_EQ(in.typed_text(), "");

    text_event(SDL_TEXTINPUT, "caff\xC3\xA8");
    text_event(SDL_TEXTINPUT, " ");
    ASSERT_TRUE(pump());
    EXPECT_EQ(in.typed_text(), "caff\xC3\xA8 ") << "commits append, in order";
    EXPECT_EQ(in.composition(), "");
    EXPECT_EQ(in.take_typed_text(), "caff\xC3\xA8 ");
    EXPECT_EQ(in.typed_text(), "");

    // The field lets go: text input stops and a composition left over is dropped.
    text_event(SDL_TEXTEDITING, "z");
    // Asking again keeps the field's claim alive, so this pump still delivers the composition.
    in.want_text_input();
    ASSERT_TRUE(pump());
    EXPECT_EQ(in.composition(), "z");
    // The first frame uses up the request made above; the second finds none, so text is no longer
    // wanted. The window acts on that in the next pump, which stops SDL's text input and clears
    // the composition.
    loop.run_frame(1.0 / 60);
    loop.run_frame(1.0 / 60);
    ASSERT_FALSE(in.text_input_wanted());
    ASSERT_TRUE(pump());
    EXPECT_FALSE(SDL_IsTextInputActive());
    EXPECT_EQ(in.composition(), "");
}

TEST_F(DummyWindow, DrawsTheLoopAndQuits)
{
    panel(loop.root(), "panel", 0, 0, 540, 960, { 0, 1, 0, 1 });
    loop.run_frame(1.0 / 60);
    Bitmap shot = window->capture(loop);
    ASSERT_FALSE(shot.empty());
    EXPECT_EQ(at(shot, 10, 10), (Rgba { 0, 255, 0 }));
    // At scale 0.5 the panel's 540 units cover only 270 pixels, so column 400 lies beyond it and
    // shows the background. A capture that ignored the scale would be green here.
    EXPECT_EQ(at(shot, 400, 10), black);

    SDL_Event quit {};
    quit.type = SDL_QUIT;
    push(quit);
    EXPECT_FALSE(pump());
}

}
}
