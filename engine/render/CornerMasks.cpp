#include "engine/render/CornerMasks.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace engine {

namespace {

// Radii seen by one screen are few; past this many the set starts again.
constexpr std::size_t max_masks = 64;

}

CornerMasks::~CornerMasks() { clear(); }

SDL_Texture* CornerMasks::get(int r)
{
    r = std::clamp(r, 1, 1024);
    if (auto it = m_masks.find(r); it != m_masks.end())
        return it->second;
    if (m_masks.size() >= max_masks)
        clear();

    // Coverage of each pixel by the disc centred on the texture's bottom-right corner,
    // estimated on a 4x4 grid of samples.
    std::vector<std::uint32_t> argb(std::size_t(r) * std::size_t(r));
    const float rr = float(r) * float(r);
    for (int y = 0; y < r; ++y)
        for (int x = 0; x < r; ++x) {
            int inside = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx) {
                    float dx = float(r) - (float(x) + (float(sx) + 0.5f) / 4);
                    float dy = float(r) - (float(y) + (float(sy) + 0.5f) / 4);
                    if (dx * dx + dy * dy <= rr)
                        ++inside;
                }
            argb[std::size_t(y) * std::size_t(r) + std::size_t(x)] = std::uint32_t((inside * 255 + 8) / 16) << 24 | 0xFFFFFFu;
        }
    SDL_Texture* t = SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, r, r);
    if (t) {
        SDL_UpdateTexture(t, nullptr, argb.data(), r * 4);
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
    }
    m_masks.emplace(r, t);
    return t;
}

void CornerMasks::clear()
{
    for (auto& [_, t] : m_masks)
        if (t)
            SDL_DestroyTexture(t);
    m_masks.clear();
}

}
