// The two faces of the UI's text, DejaVu Sans regular and bold, opened at whole pixel sizes.
// The renderer draws with them and its FontMetrics measures with them, so layout and drawing
// agree to the pixel. SDL_ttf stays initialised while a Fonts lives.
#pragma once

#include "engine/core/Result.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

typedef struct _TTF_Font TTF_Font;

namespace engine {

enum class FontFace { Regular, Bold };

class Fonts {
public:
    // Reads DejaVuSans.ttf and DejaVuSans-Bold.ttf from `dir` (empty: the GUIDA_FONT_DIR
    // environment variable, else the build's font folder). A missing bold face falls back to
    // the regular one; a missing regular face is an error.
    static Result<std::unique_ptr<Fonts>> open(std::string dir = {});
    static std::string default_dir();
    ~Fonts();
    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;

    // --- faces ---
    // The face at a pixel size (at least 1); null only when SDL_ttf cannot open it. Valid until
    // the next call that opens a size (a small number of sizes stays open, least recently used
    // ones are closed).
    TTF_Font* font(int pixel_size, FontFace face);

    // --- measuring, in pixels ---
    // Advance width of one line of UTF-8 text (no "\n"), kerning included. Cached (short texts).
    int line_width(std::string_view text, int pixel_size, FontFace face);
    // Distance between baselines, and the height of a drawn line.
    int line_skip(int pixel_size, FontFace face);
    int line_height(int pixel_size, FontFace face);

    // Open faces and cached widths, for tests.
    std::size_t open_font_count() const { return m_open.size(); }
    std::size_t cached_width_count() const { return m_widths.size(); }

private:
    Fonts() = default;

    struct Open {
        int pixel_size { 0 };
        FontFace face { FontFace::Regular };
        TTF_Font* font { nullptr };
    };

    std::vector<std::uint8_t> m_regular;
    std::vector<std::uint8_t> m_bold;
    std::list<Open> m_open; // most recently used first
    std::unordered_map<std::string, int> m_widths;
    std::size_t m_width_bytes { 0 }; // of the keys
    bool m_ttf_started { false };
};

}
