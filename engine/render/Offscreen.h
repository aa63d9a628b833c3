// Draws a frame loop's tree with SDL's software renderer into a surface in memory, for
// screenshots of headless runs and for the render tests. Needs no display and no SDL video
// initialisation. The automation driver's `screenshot` renders one and saves it as PNG.
#pragma once

#include "engine/core/Result.h"
#include "engine/media/Bitmap.h"
#include "engine/render/Renderer.h"

#include <filesystem>
#include <memory>

struct SDL_Surface;

namespace engine {

class FrameLoop;

class Offscreen {
public:
    // A width x height surface (each 1..16384) with its renderer. The renderer installs its
    // text metrics, so create the Offscreen before the screens are laid out.
    static Result<std::unique_ptr<Offscreen>> create(int width, int height);
    ~Offscreen();
    Offscreen(const Offscreen&) = delete;
    Offscreen& operator=(const Offscreen&) = delete;

    int width() const { return m_width; }
    int height() const { return m_height; }
    Renderer& renderer() { return *m_renderer; }

    // --- drawing ---
    // Clears and draws the loop's tree now; the loop's screen is stretched over the surface
    // (same size: pixel for pixel). From then on the text metrics follow this loop.
    void render(FrameLoop& loop);
    // Renders in the loop's render phase every frame, until detach (or destruction). The loop
    // must outlive the attachment.
    void attach(FrameLoop& loop);
    // Ends the attachment and the text metrics' following; call it while the loop still lives.
    void detach();
    // Only the text metrics follow the loop: for runs that render on demand (screenshots).
    void follow(FrameLoop& loop) { m_renderer->follow(&loop); }

    // --- reading the pixels ---
    // The surface as it stands: RGBA8, rows top to bottom, opaque where the clear colour is.
    Bitmap capture();
    // capture() encoded as PNG, written to a temporary file beside `path` and renamed over it.
    Result<void> save_png(const std::filesystem::path& path);

private:
    Offscreen() = default;

    int m_width { 0 };
    int m_height { 0 };
    SDL_Surface* m_surface { nullptr };
    SDL_Renderer* m_sdl { nullptr };
    std::unique_ptr<Renderer> m_renderer;
    FrameLoop* m_attached { nullptr };
};

}
