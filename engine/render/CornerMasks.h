// Anti-aliased quarter discs for rounded rectangles of a plain colour: one white texture per
// radius in pixels, its rounded corner at the top left, drawn flipped for the other corners and
// tinted with the rectangle's colour.
#pragma once

#include <map>

struct SDL_Renderer;
struct SDL_Texture;

namespace engine {

class CornerMasks {
public:
    explicit CornerMasks(SDL_Renderer* renderer) : m_renderer(renderer) { }
    ~CornerMasks();
    CornerMasks(const CornerMasks&) = delete;
    CornerMasks& operator=(const CornerMasks&) = delete;

    // The corner of a radius (at least 1 pixel, at most 1024): a radius x radius texture whose
    // alpha is the disc's coverage. Null when it cannot be made. Valid until clear.
    SDL_Texture* get(int radius_pixels);

    std::size_t size() const { return m_masks.size(); }
    void clear();

private:
    SDL_Renderer* m_renderer;
    std::map<int, SDL_Texture*> m_masks;
};

}
