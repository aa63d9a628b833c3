#include "engine/render/Fonts.h"

#include "engine/core/Log.h"

#include <SDL2/SDL_ttf.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#ifndef GUIDA_FONT_DIR
#define GUIDA_FONT_DIR "/usr/share/fonts/truetype/dejavu"
#endif

namespace engine {

namespace {

// Enough for every size on one screen and a zoomed view; each open face keeps a glyph cache.
constexpr std::size_t max_open_fonts = 24;
// Widths are tiny; the map is simply emptied when it grows past this, or its texts past
// max_cached_bytes. Longer texts are measured again each time: a layout measures many long
// prefixes once each, and keeping them would cost memory in the square of their length.
constexpr std::size_t max_cached_widths = 50000;
constexpr std::size_t max_cached_text = 512;
constexpr std::size_t max_cached_bytes = std::size_t(8) << 20;

std::vector<std::uint8_t> read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return {};
    std::streamoff size = in.tellg();
    if (size <= 0)
        return {};
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size))
        return {};
    return bytes;
}

}

std::string Fonts::default_dir()
{
    if (const char* env = std::getenv("GUIDA_FONT_DIR"); env && *env)
        return env;
    return GUIDA_FONT_DIR;
}

Result<std::unique_ptr<Fonts>> Fonts::open(std::string dir)
{
    if (dir.empty())
        dir = default_dir();
    std::unique_ptr<Fonts> fonts(new Fonts);
    fonts->m_regular = read_file(dir + "/DejaVuSans.ttf");
    if (fonts->m_regular.empty())
        return Error { "cannot read the font " + dir + "/DejaVuSans.ttf" };
    fonts->m_bold = read_file(dir + "/DejaVuSans-Bold.ttf");
    if (fonts->m_bold.empty()) {
        log::error("no bold font in " + dir + ": bold text uses the regular face");
        fonts->m_bold = fonts->m_regular;
    }
    if (TTF_Init() != 0)
        return Error { std::string("SDL_ttf: ") + TTF_GetError() };
    fonts->m_ttf_started = true;
    return fonts;
}

Fonts::~Fonts()
{
    for (auto& o : m_open)
        if (o.font)
            TTF_CloseFont(o.font);
    m_open.clear();
    if (m_ttf_started)
        TTF_Quit();
}

TTF_Font* Fonts::font(int pixel_size, FontFace face)
{
    pixel_size = std::max(pixel_size, 1);
    for (auto it = m_open.begin(); it != m_open.end(); ++it)
        if (it->pixel_size == pixel_size && it->face == face) {
            if (it != m_open.begin())
                m_open.splice(m_open.begin(), m_open, it);
            return it->font;
        }
    auto& bytes = face == FontFace::Bold ? m_bold : m_regular;
    // The RWops is freed with the face; the bytes stay ours.
    TTF_Font* f = TTF_OpenFontRW(SDL_RWFromConstMem(bytes.data(), int(bytes.size())), 1, pixel_size);
    if (!f) {
        log::error(std::string("cannot open the font at size ") + std::to_string(pixel_size) + ": " + TTF_GetError());
        return nullptr;
    }
    // Light hinting keeps advances close to linear in the size, so text laid out at one
    // scale looks the same at another.
    TTF_SetFontHinting(f, TTF_HINTING_LIGHT);
    m_open.push_front({ pixel_size, face, f });
    while (m_open.size() > max_open_fonts) {
        TTF_CloseFont(m_open.back().font);
        m_open.pop_back();
    }
    return f;
}

int Fonts::line_width(std::string_view text, int pixel_size, FontFace face)
{
    if (text.empty())
        return 0;
    pixel_size = std::max(pixel_size, 1);
    std::string key;
    key.reserve(text.size() + 8);
    key += std::to_string(pixel_size);
    key += face == FontFace::Bold ? 'b' : 'r';
    key += text;
    if (auto it = m_widths.find(key); it != m_widths.end())
        return it->second;
    TTF_Font* f = font(pixel_size, face);
    int w = 0, h = 0;
    // TTF wants a terminated string; the key's tail is the text itself.
    if (!f || TTF_SizeUTF8(f, key.c_str() + (key.size() - text.size()), &w, &h) != 0)
        w = 0;
    if (text.size() > max_cached_text)
        return w;
    if (m_widths.size() >= max_cached_widths || m_width_bytes + key.size() > max_cached_bytes) {
        m_widths.clear();
        m_width_bytes = 0;
    }
    m_width_bytes += key.size();
    m_widths.emplace(std::move(key), w);
    return w;
}

int Fonts::line_skip(int pixel_size, FontFace face)
{
    TTF_Font* f = font(pixel_size, face);
    return f ? TTF_FontLineSkip(f) : std::max(pixel_size, 1);
}

int Fonts::line_height(int pixel_size, FontFace face)
{
    TTF_Font* f = font(pixel_size, face);
    return f ? TTF_FontHeight(f) : std::max(pixel_size, 1);
}

}
