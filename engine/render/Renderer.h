// Draws a node tree onto an SDL renderer's target: ImageViews (pictures tinted, filled from the
// left, letter-boxed, rounded; or plain rectangles of their colour), TextLabels (DejaVu Sans
// through SDL_ttf) and Mask clipping, parent before children, later siblings on top. Window and
// Offscreen each own one; the frame loop calls it in its render phase once attached.
#pragma once

#include "engine/core/Math.h"
#include "engine/core/Node.h"
#include "engine/render/CornerMasks.h"
#include "engine/render/FontMetrics.h"
#include "engine/render/Fonts.h"
#include "engine/render/PictureTextures.h"
#include "engine/render/Swatches.h"
#include "engine/render/TextTextures.h"
#include "engine/ui/TextLabel.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct SDL_Renderer;
struct SDL_Rect;

namespace engine {

class FrameLoop;
class ImageView;
class TextLabel;

class Renderer {
public:
    // The portrait reference the canvas scale fits: 1080 x 1920 layout units.
    static constexpr Vec2 reference_size { 1080, 1920 };
    // min(width / 1080, height / 1920): the canvas scale that fits the reference on a screen.
    // A landscape screen is not scaled below `landscape_scale` while its width holds the
    // reference width at that scale: fitting its height would shrink everything to a strip.
    static constexpr float landscape_scale = 0.375f;
    static float fit_scale(Vec2 screen_pixels);

    // `target` is not owned and must outlive the renderer. Opens the fonts (Fonts::open) and
    // registers a picture_memory release hook that calls release_unused.
    explicit Renderer(SDL_Renderer* target);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // --- drawing ---
    // Clears the target and draws the loop's tree: the loop's screen (screen_size() pixels,
    // origin bottom left, y up) is stretched over the whole target (SDL_GetRendererOutputSize).
    // Does not present. Also makes the text metrics follow this loop (see follow). The ring of
    // the loop's keyboard focus (FocusManager::focus_visible) is drawn on top.
    void draw(FrameLoop& loop);
    // Draws the subtree (its shown nodes; root's own parents are not looked at for visibility)
    // without clearing. `screen` is the size in pixels of the screen that local_to_screen()
    // maps to; it is stretched over the target. While it draws, labels measure through this
    // renderer's metrics whichever their loop has.
    void draw_tree(const Node& root, Vec2 screen);
    void set_clear_color(Color c) { m_clear = c; }
    Color clear_color() const { return m_clear; }
    // Off: labels are not drawn (everything else is), so what lies behind each text can be
    // sampled and its contrast measured.
    void set_draw_text(bool on) { m_draw_text = on; }
    bool draw_text() const { return m_draw_text; }

    // --- text metrics ---
    // Labels measure at the pixel scale the loop will be drawn at (its canvas scale times the
    // target's size over the loop's screen size), read at every measurement, so a layout pass
    // after a resize already measures at the new scale. The loop must outlive the renderer or
    // be unfollowed with follow(nullptr). Following installs this renderer's FontMetrics in the
    // loop's TextSettings (and takes them out of the loop it followed before).
    void follow(FrameLoop* loop);
    // Null when the fonts could not be opened (text is then not drawn).
    FontMetrics* metrics() { return m_metrics.get(); }
    Fonts* fonts() { return m_fonts.get(); }

    // --- caches ---
    // Drops the textures of Pictures nothing holds any longer, and label layouts not drawn
    // lately. Also run by picture_memory::release_unused() and every few hundred frames.
    void release_unused();
    // Drops every texture (for a lost rendering device); they are made again when drawn.
    void reset_textures();
    std::size_t picture_texture_count() const { return m_pictures.size(); }
    std::size_t text_texture_count() const { return m_text ? m_text->size() : 0; }
    // Cap of cached rendered lines; see TextTextures.
    void set_text_cache_capacity(std::size_t lines, std::size_t bytes);

    // --- statistics of the last draw ---
    struct Stats {
        std::size_t nodes { 0 };     // shown nodes visited
        std::size_t images { 0 };    // ImageViews drawn
        std::size_t text_runs { 0 }; // pieces of text drawn
        std::size_t culled { 0 };    // subtrees skipped by an empty clip
    };
    const Stats& stats() const { return m_stats; }

    SDL_Renderer* target() const { return m_target; }

private:
    struct Clip {
        int x { 0 }, y { 0 }, w { 0 }, h { 0 };
        bool on { false };
    };
    struct LineRun {
        std::string text;
        Color color;
        int x { 0 }; // pixels from the line's start
    };
    struct DrawnLine {
        std::vector<LineRun> runs;
        int width { 0 }; // pixels
    };
    // A label's lines as last drawn, reused while its layout and the pixel size are the same.
    struct LabelLayout {
        std::uint64_t serial { 0 };
        int pixel_size { 0 };
        std::vector<DrawnLine> lines;
        std::uint64_t used { 0 };
    };

    void draw_node(const Node& node, const Affine& to_target, Clip clip);
    void draw_focus_ring(FrameLoop& loop);
    void draw_image(const ImageView& image, const Affine& m);
    void draw_label(const TextLabel& label, const Affine& m);
    const LabelLayout& layout_of(const TextLabel& label, int pixel_size);
    void set_clip(const Clip& clip);

    SDL_Renderer* m_target;
    std::unique_ptr<Fonts> m_fonts;
    std::unique_ptr<FontMetrics> m_metrics;
    PictureTextures m_pictures;
    std::unique_ptr<TextTextures> m_text;
    CornerMasks m_corners;
    Swatches m_swatches;
    std::unordered_map<const TextLabel*, LabelLayout> m_layouts;
    FrameLoop* m_loop { nullptr };
    Color m_clear { 0, 0, 0, 1 };
    bool m_draw_text { true };
    int m_release_hook { 0 };
    std::uint64_t m_draws { 0 };
    int m_out_w { 0 };
    int m_out_h { 0 };
    Stats m_stats;
};

}
