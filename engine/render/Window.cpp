/*
 * Opens an SDL window with a renderer, connects it to a frame loop and turns SDL events into
 * input. Attaching gives the loop a callback that draws and presents; pump_events then feeds
 * queued events to the input and keeps the loop's screen size and canvas scale in step with the
 * window. Positions are converted from SDL's top-down coordinates to pixels with the origin at the
 * bottom left. The mouse acts as touch 0, while fingers get ids from 1 up.
 */
#include "engine/render/Window.h"

#include "engine/core/FrameLoop.h"
#include "engine/core/Input.h"
#include "engine/core/Log.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine {

Result<std::unique_ptr<Window>> Window::open(const std::string& title, Vec2 size)
{
    // Touches and the mouse are told apart here; SDL must not fake one from the other.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    // From here on each early return destroys w, and the destructor undoes just the steps that
    // succeeded.
    std::unique_ptr<Window> w(new Window);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
        return Error { std::string("cannot start SDL video: ") + SDL_GetError() };
    w->m_video_started = true;
    int width = std::max(1, int(std::lround(size.x))), height = std::max(1, int(std::lround(size.y)));
    w->m_window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
        SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!w->m_window)
        return Error { std::string("cannot open the window: ") + SDL_GetError() };
    // Index -1 lets SDL pick the first driver that supports the requested flags.
    w->m_sdl = SDL_CreateRenderer(w->m_window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!w->m_sdl) {
        log::info(std::string("no accelerated renderer (") + SDL_GetError() + "), drawing in software");
        w->m_sdl = SDL_CreateRenderer(w->m_window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!w->m_sdl)
        return Error { std::string("cannot create a renderer: ") + SDL_GetError() };
    w->m_renderer = std::make_unique<Renderer>(w->m_sdl);
    return w;
}

Window::~Window()
{
    // Teardown runs against the order of creation: the loop lets go of its callback, the Renderer
    // frees its textures while their SDL renderer still exists, then the SDL renderer, the window
    // and the subsystems go. A loop that is still attached must be alive here, since detach()
    // calls into it.
    detach();
    m_renderer.reset();
    if (m_sdl)
        SDL_DestroyRenderer(m_sdl);
    if (m_window)
        SDL_DestroyWindow(m_window);
    if (m_video_started)
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

Vec2 Window::pixel_size() const
{
    int w = 0, h = 0;
    // On a high-density screen the output has more pixels than the window has points; the window
    // size is only a fallback when the output size cannot be had.
    if (SDL_GetRendererOutputSize(m_sdl, &w, &h) != 0 || w <= 0 || h <= 0)
        SDL_GetWindowSize(m_window, &w, &h);
    return { float(w), float(h) };
}

double Window::present_interval() const
{
    SDL_DisplayMode mode {};
    int display = SDL_GetWindowDisplayIndex(m_window);
    // SDL reports a refresh rate of 0 when it is unknown, which takes the 60 Hz fallback below
    // instead of dividing by zero.
    if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0)
        return 1.0 / double(mode.refresh_rate);
    return 1.0 / 60.0;
}

void Window::refresh_screen(FrameLoop& loop)
{
    Vec2 px = pixel_size();
    // Without a usable size the loop keeps its last screen, so no zero scale reaches the layout.
    if (px.x <= 0 || px.y <= 0)
        return;
    float scale = Renderer::fit_scale(px);
    if (loop.screen_size() != px || loop.canvas_scale() != scale)
        loop.set_screen(px, scale);
}

void Window::attach(FrameLoop& loop)
{
    // Detaching first clears the callback of the previous loop, so one loop at a time draws into
    // this window. The new callback holds a reference to the loop and the window's own pointer, so
    // both must live until detach().
    detach();
    m_attached = &loop;
    refresh_screen(loop);
    m_renderer->follow(&loop);
    loop.set_renderer([this, &loop] {
        m_renderer->draw(loop);
        SDL_RenderPresent(m_sdl);
    });
}

void Window::detach()
{
    if (!m_attached)
        return;
    m_attached->set_renderer({});
    m_renderer->follow(nullptr);
    m_attached = nullptr;
}

Bitmap Window::capture(FrameLoop& loop)
{
    // Draws afresh and reads the pixels before any present, because the back buffer's contents are
    // undefined after presenting. RGBA32 means bytes in the order r, g, b, a on either endianness,
    // with rows of width * 4 bytes. A failed read gives an empty bitmap.
    m_renderer->draw(loop);
    Vec2 px = pixel_size();
    Bitmap out(int(px.x), int(px.y));
    if (out.empty() || SDL_RenderReadPixels(m_sdl, nullptr, SDL_PIXELFORMAT_RGBA32, out.rgba.data(), out.width * 4) != 0)
        return {};
    return out;
}

Vec2 Window::from_window_points(int x, int y) const
{
    int ww = 0, wh = 0;
    SDL_GetWindowSize(m_window, &ww, &wh);
    Vec2 px = pixel_size();
    // Scales points to pixels, then flips y. With a window of 540 x 960 points and 1080 x 1920
    // pixels, both factors are 2 and the point (100, 200) becomes (200, 1920 - 400) = (200, 1520).
    float kx = ww > 0 ? px.x / float(ww) : 1, ky = wh > 0 ? px.y / float(wh) : 1;
    return { float(x) * kx, px.y - float(y) * ky };
}

int Window::finger_id(std::int64_t sdl_finger, bool assign)
{
    for (auto& [f, id] : m_fingers)
        if (f == sdl_finger)
            return id;
    // 0 means an unknown finger here; it is free for that because real fingers start at 1 and
    // touch 0 is the mouse.
    if (!assign)
        return 0;
    // Takes the smallest id not in use: with 1 and 2 down, lifting 1 makes the next finger 1
    // again.
    int id = 1;
    while (std::any_of(m_fingers.begin(), m_fingers.end(), [id](auto& p) { return p.second == id; }))
        ++id;
    m_fingers.emplace_back(sdl_finger, id);
    return id;
}

bool Window::pump_events(Input& input, FrameLoop& loop)
{
    // Text input (and an input method's composition window) only while a field asks for it:
    // otherwise letters are shortcuts, not text.
    if (input.text_input_wanted() != m_text_input) {
        m_text_input = input.text_input_wanted();
        if (m_text_input) {
            SDL_StartTextInput();
        } else {
            SDL_StopTextInput();
            // Drops a half-finished composition, so it does not linger after the field stops
            // asking for text.
            input.set_composition({});
        }
    }
    SDL_Event e;
    while (SDL_PollEvent(&e))
        handle(e, input, loop);
    // Covers resizes, moves to a screen of another density and the first frame alike.
    refresh_screen(loop);
    return !m_quit;
}

void Window::wait_for_events(double seconds)
{
    // Whole milliseconds, rounded up, so a short wait is not a busy loop; long ones in slices
    // SDL can take.
    double ms = std::ceil(std::max(0.0, seconds) * 1000);
    // The null pointer leaves the event in the queue for pump_events(). A wait is capped at
    // 3600000 ms, one hour, so it can return before the requested time with no event.
    SDL_WaitEventTimeout(nullptr, int(std::min(ms, 3600000.0)));
}

void Window::interrupt_wait()
{
    SDL_Event e {};
    // A user event does nothing in handle(); its arrival alone ends the wait. SDL allows pushing
    // events from other threads.
    e.type = SDL_USEREVENT;
    SDL_PushEvent(&e);
}

void Window::handle(const SDL_Event& e, Input& input, FrameLoop& loop)
{
    const std::uint32_t own_id = SDL_GetWindowID(m_window);
    switch (e.type) {
    case SDL_QUIT:
        m_quit = true;
        break;
    case SDL_WINDOWEVENT:
        if (e.window.windowID != own_id)
            break;
        if (e.window.event == SDL_WINDOWEVENT_CLOSE)
            m_quit = true;
        else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            refresh_screen(loop);
        // What the window showed may be gone: the next frame draws again.
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED
            || e.window.event == SDL_WINDOWEVENT_SHOWN || e.window.event == SDL_WINDOWEVENT_RESTORED)
            loop.mark_changed();
        break;
    case SDL_RENDER_DEVICE_RESET:
    case SDL_RENDER_TARGETS_RESET:
        // The textures may have lost their contents with the device, so they are dropped and made
        // again by the next draw.
        m_renderer->reset_textures();
        loop.mark_changed();
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        // Mouse events that SDL made from touches are skipped, since the finger cases already
        // report them.
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT)
            break;
        Vec2 p = from_window_points(e.button.x, e.button.y);
        input.set_pointer(p);
        // m_mouse_down pairs the calls: a second press without a release is ignored, and so is a
        // release whose press was not seen here.
        if (e.type == SDL_MOUSEBUTTONDOWN && !m_mouse_down) {
            m_mouse_down = true;
            input.touch_down(0, p);
            input.set_primary_button(true);
        } else if (e.type == SDL_MOUSEBUTTONUP && m_mouse_down) {
            m_mouse_down = false;
            input.touch_up(0, p);
            input.set_primary_button(false);
        }
        break;
    }
    case SDL_MOUSEMOTION: {
        if (e.motion.which == SDL_TOUCH_MOUSEID)
            break;
        Vec2 p = from_window_points(e.motion.x, e.motion.y);
        input.set_pointer(p);
        // The pointer follows each move for hovering, but touch 0 moves only while the button is
        // held.
        if (m_mouse_down)
            input.touch_move(0, p);
        break;
    }
    case SDL_MOUSEWHEEL: {
        if (e.wheel.which == SDL_TOUCH_MOUSEID)
            break;
        float dy = e.wheel.preciseY;
        // With flipped scrolling SDL delivers the opposite sign; negating it gives the input one
        // direction on either setting.
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
            dy = -dy;
        input.add_wheel(dy);
        break;
    }
    case SDL_TEXTINPUT:
        input.add_typed_text(e.text.text);
        // Committed text replaces what was being composed, so the composition is cleared.
        input.set_composition({});
        break;
    case SDL_TEXTEDITING:
        input.set_composition(e.edit.text);
        break;
    case SDL_KEYDOWN: {
        // Held down, BackSpace goes on deleting; other keys act once.
        if (e.key.repeat && e.key.keysym.sym != SDLK_BACKSPACE)
            break;
        switch (e.key.keysym.sym) {
        case SDLK_n: input.press_key(Key::N); break;
        case SDLK_LEFT: input.press_key(Key::Left); break;
        case SDLK_RIGHT: input.press_key(Key::Right); break;
        case SDLK_UP: input.press_key(Key::Up); break;
        case SDLK_DOWN: input.press_key(Key::Down); break;
        case SDLK_ESCAPE: input.press_key(Key::Escape); break;
        case SDLK_AC_BACK: input.press_key(Key::Back); break;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: input.press_key(Key::Enter); break;
        case SDLK_SPACE: input.press_key(Key::Space); break;
        case SDLK_TAB: input.press_key((e.key.keysym.mod & KMOD_SHIFT) ? Key::BackTab : Key::Tab); break;
        case SDLK_BACKSPACE: input.press_key(Key::Backspace); break;
        case SDLK_PAGEUP: input.press_key(Key::PageUp); break;
        case SDLK_PAGEDOWN: input.press_key(Key::PageDown); break;
        default: break;
        }
        break;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
        // Window id 0 means SDL did not tie the touch to a window; such touches are accepted.
        if (e.tfinger.windowID != 0 && e.tfinger.windowID != own_id)
            break;
        // Finger positions are 0..1 of the window, top down.
        Vec2 px = pixel_size();
        // These fractions scale straight to pixels, without going through window points: y = 0.25
        // on a 1920 pixel height gives 0.75 * 1920 = 1440 from the bottom.
        Vec2 p { e.tfinger.x * px.x, (1 - e.tfinger.y) * px.y };
        if (e.type == SDL_FINGERDOWN) {
            input.touch_down(finger_id(e.tfinger.fingerId, true), p);
        } else if (int id = finger_id(e.tfinger.fingerId, false)) {
            if (e.type == SDL_FINGERMOTION) {
                input.touch_move(id, p);
            } else {
                input.touch_up(id, p);
                // The id is released only after touch_up has used it; moves and lifts of a finger
                // with no recorded press get id 0 and are skipped.
                std::erase_if(m_fingers, [&](auto& f) { return f.first == e.tfinger.fingerId; });
            }
        }
        break;
    }
    default:
        break;
    }
}

}
