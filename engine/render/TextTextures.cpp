/*
 * Turns lines of text into SDL textures and keeps them in a list ordered by last use, with a map
 * from key to list position. A hit moves its entry to the front; a miss renders, inserts at the
 * front, then evicts from the back while a cap is exceeded. List, map and byte total must change
 * together.
 */
#include "engine/render/TextTextures.h"

#include "engine/core/Log.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>

#include <algorithm>
#include <cmath>

namespace engine {

TextTextures::TextTextures(SDL_Renderer* renderer, Fonts& fonts)
    : m_renderer(renderer)
    , m_fonts(fonts)
{
}

TextTextures::~TextTextures() { clear(); }

TextTextures::Line TextTextures::get(std::string_view text, int pixel_size, FontFace face, Color color)
{
    if (text.empty())
        return {};
    auto u8 = [](float v) { return Uint8(std::clamp(std::lround(v * 255.f), 0l, 255l)); };
    const SDL_Color fg { u8(color.r), u8(color.g), u8(color.b), 255 };
    // The digits end at the face letter and the colour takes exactly three bytes, so different
    // requests cannot share a key: bold white at 32 px starts with "32b" and three 0xFF bytes.
    // Alpha is left out because the rendering ignores it.
    std::string key;
    key.reserve(text.size() + 16);
    key += std::to_string(pixel_size);
    key += face == FontFace::Bold ? 'b' : 'r';
    key += char(fg.r);
    key += char(fg.g);
    key += char(fg.b);
    key += text;
    if (auto it = m_index.find(key); it != m_index.end()) {
        if (it->second != m_lru.begin())
            m_lru.splice(m_lru.begin(), m_lru, it->second);
        return it->second->line;
    }

    Line line;
    if (TTF_Font* font = m_fonts.font(pixel_size, face)) {
        // A string_view need not end in a NUL, which SDL_ttf relies on.
        std::string terminated(text);
        if (SDL_Surface* s = TTF_RenderUTF8_Blended(font, terminated.c_str(), fg)) {
            line.texture = SDL_CreateTextureFromSurface(m_renderer, s);
            line.width = s->w;
            line.height = s->h;
            SDL_FreeSurface(s);
            if (line.texture) {
                SDL_SetTextureBlendMode(line.texture, SDL_BLENDMODE_BLEND);
                SDL_SetTextureScaleMode(line.texture, SDL_ScaleModeLinear);
            }
        }
    }
    if (!line.texture)
        log::error(std::string("cannot draw a line of text (") + std::to_string(text.size()) + " bytes at " + std::to_string(pixel_size)
            + " px): " + SDL_GetError());
    // A failure is cached too, so a line that cannot be drawn is not retried every frame.
    std::size_t bytes = line.texture ? std::size_t(line.width) * std::size_t(line.height) * 4 : 0;
    // The key is copied here because the next statement moves it away. At the front, the new entry
    // survives evict(), so the returned texture is alive.
    m_lru.push_front({ key, line, bytes });
    m_index.emplace(std::move(key), m_lru.begin());
    m_bytes += bytes;
    evict();
    return line;
}

void TextTextures::set_capacity(std::size_t lines, std::size_t bytes)
{
    m_max_lines = lines > 0 ? lines : 1;
    m_max_bytes = bytes;
    evict();
}

void TextTextures::evict()
{
    // The newest line always stays, however large: it is about to be drawn.
    while (m_lru.size() > 1 && (m_lru.size() > m_max_lines || m_bytes > m_max_bytes)) {
        Entry& e = m_lru.back();
        if (e.line.texture)
            SDL_DestroyTexture(e.line.texture);
        m_bytes -= e.bytes;
        // The map entry goes while e.key still exists; pop_back destroys it.
        m_index.erase(e.key);
        m_lru.pop_back();
    }
}

void TextTextures::clear()
{
    for (auto& e : m_lru)
        if (e.line.texture)
            SDL_DestroyTexture(e.line.texture);
    m_lru.clear();
    m_index.clear();
    m_bytes = 0;
}

}
