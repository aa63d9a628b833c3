// A desktop window (resizable, sharp on HiDPI screens) with an accelerated SDL renderer, or
// SDL's software one where there is none. The player's windowed mode attaches it to the frame
// loop and calls pump_events before every frame to turn SDL's events into the loop's Input.
#pragma once

#include "engine/core/Math.h"
#include "engine/core/Result.h"
#include "engine/media/Bitmap.h"
#include "engine/render/Renderer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct SDL_Window;
union SDL_Event;

namespace engine {

class FrameLoop;
class Input;

class Window {
public:
    // Opens the window at `size` in the desktop's points (its drawable may have more pixels).
    // Initialises SDL's video for the window's lifetime.
    static Result<std::unique_ptr<Window>> open(const std::string& title, Vec2 size);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    Renderer& renderer() { return *m_renderer; }
    SDL_Window* sdl_window() const { return m_window; }
    // The drawable in pixels: the screen size handed to the loop.
    Vec2 pixel_size() const;
    // Seconds between two refreshes of the display the window is on (1/60 when unknown).
    double present_interval() const;

    // --- the frame loop ---
    // Sets the loop's screen to the drawable (canvas scale Renderer::fit_scale) and makes the
    // loop draw and present the window in its render phase. The loop must outlive the
    // attachment (detach, or destroy the window first).
    void attach(FrameLoop& loop);
    void detach();
    // Draws the loop's tree now and reads it back (RGBA8) without presenting.
    Bitmap capture(FrameLoop& loop);

    // --- events ---
    // Drains SDL's queue into `input`; positions are drawable pixels from the bottom left.
    // The mouse is finger 0 (touch_down/move/up while the left button is held) and the
    // pointer with its primary button; the wheel adds to the wheel axis; N, arrows, Escape, AC
    // Back, Enter, Space and BackSpace press their keys; typed text and an input method's
    // composition go to the input's text while a text field wants text input (SDL's text input
    // is on only then); touch-screen fingers are ids 1..n, lowest free first. When the drawable changes size the loop's screen follows. False once the user
    // asked to quit.
    bool pump_events(Input& input, FrameLoop& loop);
    // Blocks until an event is waiting (it stays queued for pump_events) or `seconds` pass.
    void wait_for_events(double seconds);
    // Thread-safe: ends a wait_for_events in progress.
    void interrupt_wait();

private:
    Window() = default;
    void handle(const SDL_Event& e, Input& input, FrameLoop& loop);
    void refresh_screen(FrameLoop& loop);
    Vec2 from_window_points(int x, int y) const;
    int finger_id(std::int64_t sdl_finger, bool assign);

    SDL_Window* m_window { nullptr };
    SDL_Renderer* m_sdl { nullptr };
    std::unique_ptr<Renderer> m_renderer;
    FrameLoop* m_attached { nullptr };
    std::vector<std::pair<std::int64_t, int>> m_fingers; // SDL finger -> our id
    bool m_mouse_down { false };
    bool m_quit { false };
    bool m_video_started { false };
    bool m_text_input { true }; // SDL starts with text input on
};

}
