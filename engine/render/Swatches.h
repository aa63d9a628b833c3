// One-pixel textures of solid colours. Narrow plain rectangles are drawn by stretching one:
// SDL's software renderer pays a large cost per row of a fill (non-temporal stores), so below
// about 500 pixels across a copy is several times faster; on a GPU the two cost the same.
#pragma once

#include <cstdint>
#include <unordered_map>

struct SDL_Renderer;
struct SDL_Texture;

namespace engine {

class Swatches {
public:
    explicit Swatches(SDL_Renderer* renderer) : m_renderer(renderer) { }
    ~Swatches();
    Swatches(const Swatches&) = delete;
    Swatches& operator=(const Swatches&) = delete;

    // The 1x1 texture of a colour (bytes r, g, b, a), nearest scaling, blending only when the
    // colour is translucent. Null when it cannot be made. Valid until the next get or clear.
    SDL_Texture* get(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);

    std::size_t size() const { return m_textures.size(); }
    void clear();

private:
    SDL_Renderer* m_renderer;
    std::unordered_map<std::uint32_t, SDL_Texture*> m_textures;
};

}
