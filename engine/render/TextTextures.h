// Rendered lines of text on one SDL renderer: each distinct (text, pixel size, face, colour) is
// drawn once with SDL_ttf in its colour (a texture tinted at every copy would take SDL's slow
// software path). The least recently used lines go when the cache holds more than its cap of
// lines or bytes.
#pragma once

#include "engine/core/Math.h"
#include "engine/render/Fonts.h"

#include <list>
#include <string>
#include <string_view>
#include <unordered_map>

struct SDL_Renderer;
struct SDL_Texture;

namespace engine {

class TextTextures {
public:
    struct Line {
        SDL_Texture* texture { nullptr };
        int width { 0 };
        int height { 0 };
    };

    TextTextures(SDL_Renderer* renderer, Fonts& fonts);
    ~TextTextures();
    TextTextures(const TextTextures&) = delete;
    TextTextures& operator=(const TextTextures&) = delete;

    // The texture of one line (no "\n") in an opaque colour; the alpha of `color` is ignored
    // (give it at drawing). Null texture for empty text or when SDL_ttf fails. Valid until the
    // next call (which may evict it) or clear.
    Line get(std::string_view text, int pixel_size, FontFace face, Color color);

    // Defaults: 2048 lines, 96 MiB of pixels.
    void set_capacity(std::size_t lines, std::size_t bytes);
    std::size_t size() const { return m_lru.size(); }
    std::size_t bytes() const { return m_bytes; }
    void clear();

private:
    struct Entry {
        std::string key;
        Line line;
        std::size_t bytes { 0 };
    };
    void evict();

    SDL_Renderer* m_renderer;
    Fonts& m_fonts;
    std::list<Entry> m_lru; // most recently used first
    std::unordered_map<std::string, std::list<Entry>::iterator> m_index;
    std::size_t m_bytes { 0 };
    std::size_t m_max_lines { 2048 };
    std::size_t m_max_bytes { std::size_t(96) << 20 };
};

}
