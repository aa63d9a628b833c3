/*
 * Makes and caches 1x1 textures keyed by their packed colour, emptying the whole cache when a new
 * colour finds it full.
 */
#include "engine/render/Swatches.h"

#include <SDL2/SDL.h>

namespace engine {

namespace {

// A screen uses a few dozen colours; a fading animation may walk through many more.
constexpr std::size_t max_swatches = 512;

}

Swatches::~Swatches() { clear(); }

SDL_Texture* Swatches::get(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a)
{
    const std::uint32_t argb = std::uint32_t(a) << 24 | std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | b;
    if (auto it = m_textures.find(argb); it != m_textures.end())
        return it->second;
    if (m_textures.size() >= max_swatches)
        clear();
    SDL_Texture* t = SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, 1, 1);
    if (t) {
        // The key doubles as the pixel: ARGB8888 is a packed 32-bit format, so opaque red,
        // 0xFFFF0000, uploads as it stands.
        SDL_UpdateTexture(t, nullptr, &argb, 4);
        SDL_SetTextureBlendMode(t, a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(t, SDL_ScaleModeNearest);
    }
    // A null is stored too, so a colour that failed is not retried until the cache is cleared.
    m_textures.emplace(argb, t);
    return t;
}

void Swatches::clear()
{
    for (auto& [_, t] : m_textures)
        if (t)
            SDL_DestroyTexture(t);
    m_textures.clear();
}

}
