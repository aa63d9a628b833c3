/*
 * Owns a memory surface, a software SDL renderer drawing into it and a Renderer on top, and turns
 * the result into a Bitmap or a PNG file. A frame is drawn either on demand through render or by
 * the loop itself, once attach has installed a callback there. capture reads whatever the last
 * drawing left on the surface, and save_png builds on capture.
 */
#include "engine/render/Offscreen.h"

#include "engine/core/FrameLoop.h"
#include "engine/media/ImageCodec.h"

#include <SDL2/SDL.h>

#include <fstream>
#include <system_error>
#include <unistd.h>

namespace engine {

Result<std::unique_ptr<Offscreen>> Offscreen::create(int width, int height)
{
    if (width < 1 || height < 1 || width > 16384 || height > 16384)
        return Error { "offscreen size out of range: " + std::to_string(width) + "x" + std::to_string(height) };
    std::unique_ptr<Offscreen> o(new Offscreen);
    o->m_width = width;
    o->m_height = height;
    // ARGB8888 takes SDL's fastest software blits; capture() converts to Bitmap order.
    o->m_surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!o->m_surface)
        return Error { std::string("cannot create the offscreen surface: ") + SDL_GetError() };
    o->m_sdl = SDL_CreateSoftwareRenderer(o->m_surface);
    if (!o->m_sdl)
        return Error { std::string("cannot create the software renderer: ") + SDL_GetError() };
    o->m_renderer = std::make_unique<Renderer>(o->m_sdl);
    return o;
}

Offscreen::~Offscreen()
{
    detach();
    // The Renderer's textures belong to m_sdl, which in turn draws into m_surface, so the three go
    // in this order.
    m_renderer.reset();
    if (m_sdl)
        SDL_DestroyRenderer(m_sdl);
    if (m_surface)
        SDL_FreeSurface(m_surface);
}

void Offscreen::render(FrameLoop& loop)
{
    m_renderer->draw(loop);
    // SDL batches draw commands; the flush makes them reach the surface's pixels now.
    SDL_RenderFlush(m_sdl);
}

void Offscreen::attach(FrameLoop& loop)
{
    detach();
    m_attached = &loop;
    m_renderer->follow(&loop);
    // The callback holds this object and the loop by address, which is why detach has to replace
    // it before either one goes.
    loop.set_renderer([this, &loop] { render(loop); });
}

void Offscreen::detach()
{
    if (m_attached) {
        m_attached->set_renderer({});
        m_attached = nullptr;
    }
    // A renderer that only followed a loop (screenshots on demand) lets go of it too.
    m_renderer->follow(nullptr);
}

Bitmap Offscreen::capture()
{
    SDL_RenderFlush(m_sdl);
    Bitmap out(m_width, m_height);
    if (SDL_MUSTLOCK(m_surface))
        SDL_LockSurface(m_surface);
    // Surface rows may be padded, so the source steps by its pitch while the Bitmap's rows are
    // packed at 4 bytes a pixel.
    SDL_ConvertPixels(m_width, m_height, m_surface->format->format, m_surface->pixels, m_surface->pitch,
        SDL_PIXELFORMAT_RGBA32, out.rgba.data(), m_width * 4);
    if (SDL_MUSTLOCK(m_surface))
        SDL_UnlockSurface(m_surface);
    return out;
}

Result<void> Offscreen::save_png(const std::filesystem::path& path)
{
    auto png = image::encode_png(capture());
    if (!png)
        return Error { png.error() };
    std::filesystem::path tmp = path;
    // The process id keeps two processes saving the same path from writing into one temporary
    // file.
    tmp += ".tmp" + std::to_string(::getpid());
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out)
            return Error { "cannot write " + tmp.string() };
        out.write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
        // Buffered bytes may fail only when they are written out, so the stream is checked after
        // the flush.
        out.flush();
        if (!out) {
            out.close();
            std::error_code ignored;
            std::filesystem::remove(tmp, ignored);
            return Error { "cannot write " + tmp.string() };
        }
    }
    std::error_code ec;
    // The stream's scope has ended, so the file is closed before it takes the final name.
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
        std::error_code ignored;
        std::filesystem::remove(tmp, ignored);
        return Error { "cannot save " + path.string() + ": " + ec.message() };
    }
    return {};
}

}
