/*
 * Keeps one SDL texture per Picture, found by the Picture's address and checked against its
 * serial. get returns the stored texture or replaces a stale one through upload, which shrinks a
 * bitmap that is too large, converts its byte order and notes whether it is fully opaque. Entries
 * do not keep their Picture alive, so textures of dead pictures stay until purge_expired, clear or
 * a new Picture at the same address removes them.
 */
#include "engine/render/PictureTextures.h"

#include "engine/core/Log.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <vector>

namespace engine {

namespace {

// Nearest-neighbour shrink, for the rare picture larger than the device's biggest texture.
Bitmap shrink(const Bitmap& in, int w, int h)
{
    Bitmap out(w, h);
    for (int y = 0; y < h; ++y) {
        // The product is taken in 64 bits so large sizes cannot overflow. Shrinking 5 rows to 2
        // reads rows 0 and 2.
        int sy = int(std::int64_t(y) * in.height / h);
        for (int x = 0; x < w; ++x) {
            int sx = int(std::int64_t(x) * in.width / w);
            std::copy_n(in.pixel(sx, sy), 4, out.pixel(x, y));
        }
    }
    return out;
}

}

PictureTextures::PictureTextures(SDL_Renderer* renderer)
    : m_renderer(renderer)
{
    SDL_RendererInfo info {};
    if (renderer && SDL_GetRendererInfo(renderer, &info) == 0) {
        m_max_width = info.max_texture_width;
        m_max_height = info.max_texture_height;
    }
}

PictureTextures::~PictureTextures() { clear(); }

PictureTextures::Texture PictureTextures::get(const PicturePtr& picture)
{
    if (!picture)
        return {};
    auto it = m_entries.find(picture.get());
    if (it != m_entries.end()) {
        Entry& e = it->second;
        // An expired entry at this address belongs to an earlier Picture that was freed.
        if (!e.picture.expired() && e.serial == picture->serial())
            return e.texture;
        if (e.texture.texture)
            SDL_DestroyTexture(e.texture.texture);
        m_entries.erase(it);
    }
    // The entry is stored even when upload gave a null texture; that is what stops a failed
    // picture from being tried again on every frame.
    Entry e { picture, picture->serial(), upload(*picture) };
    m_entries.emplace(picture.get(), e);
    return e.texture;
}

PictureTextures::Texture PictureTextures::upload(const Picture& picture)
{
    const Bitmap* bitmap = &picture.bitmap();
    // A bitmap with fewer bytes than its size calls for is refused, since the conversion below
    // reads width x height x 4 bytes.
    if (bitmap->empty() || bitmap->rgba.size() < std::size_t(bitmap->width) * std::size_t(bitmap->height) * 4)
        return {};
    Bitmap shrunk;
    int w = bitmap->width, h = bitmap->height;
    if ((m_max_width > 0 && w > m_max_width) || (m_max_height > 0 && h > m_max_height)) {
        // One factor for both sides keeps the proportions; a limit of 0 counts as no limit. With
        // limits of 4096 x 4096, an 8192 x 2048 picture gets min(0.5, 2) = 0.5 and becomes 4096 x
        // 1024.
        double f = std::min(m_max_width > 0 ? double(m_max_width) / w : 1.0, m_max_height > 0 ? double(m_max_height) / h : 1.0);
        w = std::max(1, int(w * f));
        h = std::max(1, int(h * f));
        log::error("a picture of " + std::to_string(bitmap->width) + "x" + std::to_string(bitmap->height)
            + " is larger than the largest texture; drawn from a " + std::to_string(w) + "x" + std::to_string(h) + " copy");
        shrunk = shrink(*bitmap, w, h);
        bitmap = &shrunk;
    }
    // ARGB8888 is what SDL's software blitters and every GPU renderer handle fastest.
    SDL_Texture* t = SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, h);
    if (!t) {
        log::error(std::string("cannot create a picture texture: ") + SDL_GetError());
        return {};
    }
    std::vector<std::uint8_t> argb(std::size_t(w) * std::size_t(h) * 4);
    SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_RGBA32, bitmap->rgba.data(), w * 4, SDL_PIXELFORMAT_ARGB8888, argb.data(), w * 4);
    SDL_UpdateTexture(t, nullptr, argb.data(), w * 4);
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
    bool opaque = true;
    // Looks at the alpha bytes only and stops at the first one below 255.
    for (std::size_t i = 3; i < bitmap->rgba.size() && opaque; i += 4)
        opaque = bitmap->rgba[i] == 255;
    return { t, w, h, opaque };
}

std::size_t PictureTextures::purge_expired()
{
    // Also the textures of pictures whose pixels changed or were given up since: they would be
    // uploaded again when drawn anyway.
    return std::erase_if(m_entries, [](auto& kv) {
        // The lock keeps the Picture alive while its serial is read.
        const PicturePtr picture = kv.second.picture.lock();
        if (picture && picture->serial() == kv.second.serial)
            return false;
        if (kv.second.texture.texture)
            SDL_DestroyTexture(kv.second.texture.texture);
        return true;
    });
}

void PictureTextures::clear()
{
    for (auto& [_, e] : m_entries)
        if (e.texture.texture)
            SDL_DestroyTexture(e.texture.texture);
    m_entries.clear();
}

}
