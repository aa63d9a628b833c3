// The shared look and the small builders every screen layout uses: the palette, the type
// sizes, and helpers that make a node, place it, paint it, give it a caption (a label that
// follows the interface texts) or a press action. Layouts are built detached and attached
// whole, so these helpers never depend on a parent's size at build time.
#pragma once

#include "app/languages/AppTexts.h"
#include "app/screens/Pictograms.h"
#include "engine/core/Math.h"
#include "engine/core/Node.h"
#include "engine/media/Picture.h"
#include "engine/ui/LayoutTypes.h"
#include "engine/ui/TextLabel.h"

#include <functional>
#include <memory>
#include <string>

namespace engine {
class Button;
class ImageView;
class TextField;
}

namespace guida::screens {

// --- palette ---
constexpr engine::Color rgb(int r, int g, int b, float a = 1)
{
    return { float(r) / 255.f, float(g) / 255.f, float(b) / 255.f, a };
}
namespace palette {
inline constexpr engine::Color teal = rgb(31, 95, 107);
inline constexpr engine::Color teal_dark = rgb(20, 66, 75);
inline constexpr engine::Color teal_light = rgb(218, 232, 234);
inline constexpr engine::Color terracotta = rgb(200, 100, 59);
inline constexpr engine::Color terracotta_light = rgb(246, 226, 216);
// Terracotta dark enough for white body text (5.1:1).
inline constexpr engine::Color terracotta_deep = rgb(176, 82, 45);
// "Indicazioni", and an open shop's hours: white text on it keeps its contrast.
inline constexpr engine::Color go = rgb(46, 125, 50);
inline constexpr engine::Color background = rgb(246, 242, 234);
inline constexpr engine::Color card = rgb(255, 255, 255);
inline constexpr engine::Color ink = rgb(43, 43, 43);
inline constexpr engine::Color muted = rgb(118, 112, 104);
inline constexpr engine::Color white = rgb(255, 255, 255);
inline constexpr engine::Color clear = rgb(255, 255, 255, 0);
// Behind white text and icons over photos: even over a white sky they keep 5.7:1.
inline constexpr engine::Color scrim = rgb(0, 0, 0, 0.6f);
}

// --- type sizes, in layout units of the 1080 x 1920 portrait reference ---
namespace type {
inline constexpr float small = 40;
inline constexpr float body = 44;
inline constexpr float large = 52;
inline constexpr float title = 64;
inline constexpr float display = 72;
}

// Layout units a scroll view moves for one notch of the mouse wheel.
inline constexpr float wheel_step = 150;
// The smallest hit area of a control each way, 48 dp at the reference (2.625 units a dp).
inline constexpr float MinTarget = 126;

// --- nodes and rectangles ---
std::unique_ptr<engine::Node> panel(std::string name);
// A new child of `parent`, returned for filling in.
engine::Node& child(engine::Node& parent, std::string name);
// Full width of the parent (less the side margins), `height` tall, its top `top` below the
// parent's top.
void band_top(engine::Node& n, float top, float height, float left = 0, float right = 0);
// Fixed size with pivot and anchor at the same point of the parent, moved by `offset` (y up).
void pin(engine::Node& n, engine::Vec2 anchor, engine::Vec2 size, engine::Vec2 offset = {});
// Fills the parent, inset on every side.
void fill_parent(engine::Node& n, float inset = 0);

// A vertical column that scrolls inside `scroller`: full width, as tall as what it stacks
// (labels at their fitted heights), `padding` left, right, top, bottom and `spacing` apart.
engine::Node& scrolling_column(engine::Node& scroller, std::string name, engine::Padding padding, float spacing);

// --- looks ---
// A plain (or rounded) rectangle of one colour.
engine::ImageView& paint(engine::Node& n, engine::Color color, float corner = 0);
// A picture, tinted; it lets presses through to what lies below, so it can sit on a button.
// Decorative (AccessibleRole::Decorative) unless described.
engine::ImageView& picture(engine::Node& n, engine::PicturePtr picture, engine::Color tint = palette::white);
// A child node showing a pictogram.
engine::Node& glyph(engine::Node& parent, std::string name, Glyph g, engine::Vec2 anchor, float size, engine::Color tint,
    engine::Vec2 offset = {});

// How a label fits its rectangle, from `size` down to `min_size` (0: half of `size`):
// - Grow: wraps at the width and runs as long as the text (the layout grows the rectangle to
//   its preferred height, or it scrolls); shrinks only for a word wider than a line.
// - OneLine: one line (buttons, pills), shrinking, then ending in "…".
// - TwoLines: up to two lines (tiles, captions), shrinking, then ending in "…".
// - Shrink: as many lines as the rectangle holds (titles), shrinking, then ending in "…".
enum class TextFit { Grow, OneLine, TwoLines, Shrink };

struct TextStyle {
    float size { type::body };
    engine::Color color { palette::ink };
    engine::TextAlign align { engine::TextAlign::Left };
    bool bold { false };
    engine::Wrap wrap { engine::Wrap::Words };
    TextFit fit { TextFit::Grow };
    float min_size { 0 };
};
engine::TextLabel& label(engine::Node& n, std::string text, TextStyle style);
// Sets how `l` fits (see TextFit).
void fit_text(engine::TextLabel& l, TextFit fit, float min_size = 0);
// A label that shows interface text `id` (from 1) in the chosen language, and `layout_text`
// until the texts have arrived.
engine::TextLabel& caption(engine::Node& n, int id, std::string layout_text, TextStyle style);
// A caption showing one of the app's own words, its built-in Italian text until (or unless) the
// municipality's document has an entry for it.
engine::TextLabel& caption(engine::Node& n, const AppText& word, TextStyle style);

// --- what assistive technology reads ---
// A node that the screen reader reads with `role` and a label made by `describe` (in the
// chosen language, refreshed every frame); it takes the focus while a screen reader reads.
void describe(engine::Node& n, std::string role, std::function<std::string()> describe);
// A text the screen reader reads as it is drawn, as `role` (AccessibleRole::Text or Heading).
void readable(engine::Node& n, engine::TextLabel& text, std::string role);

// --- controls ---
// A press action with the automation tree's role "button" and `label` as its name; it is hit
// over at least MinTarget each way.
engine::Button& button(engine::Node& n, std::string label, std::function<void()> action);
// The same, named after its caption from then on (AccessibleName).
engine::Button& button(engine::Node& n, engine::TextLabel& caption, std::function<void()> action);
// A one-line text field on `n`, `height` layout units tall: a rounded box with a magnifier, the
// text, what an input method composes and a caret; a tap gives it the focus. The placeholder
// shows `placeholder`'s built-in text until its owner sets it in the chosen language.
engine::TextField& text_field(engine::Node& n, const AppText& placeholder, TextStyle style, float height);
// The same, named by one of the app's own words in the chosen language.
engine::Button& button(engine::Node& n, const AppText& name, std::function<void()> action);

}
