// A text over its node's rectangle: UTF-8, with <color=...> runs, line breaking, hyphenation,
// fitting between a largest and a smallest font size, and alignment. Screens set the text; the
// renderer draws layout() and line_runs(), layouts ask preferred_height(); all of it measures
// through TextMetrics, at the text scale and in the language of its loop's TextSettings.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/ui/TextLayout.h"
#include "engine/ui/UiTraits.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class TextAlign { TopLeft, Top, TopRight, Left, Center, Right, BottomLeft, Bottom, BottomRight };
enum class Wrap { Words, None };
// What the text must fit: the node's width (it may run below the rectangle, which a layout
// grows to preferred_height), or the whole rectangle.
enum class Fit { Width, Box };

// A stretch of text in one colour; "\n" stays inside the text.
struct TextRun {
    std::string text;
    Color color;
    friend bool operator==(const TextRun&, const TextRun&) = default;
};

class TextLabel : public Component {
public:
    TextLabel() { add_traits(ui_traits::TextLabel); }
    explicit TextLabel(std::string text) : m_text(std::move(text)) { add_traits(ui_traits::TextLabel); }

    // --- content ---
    // Setting the text it already has changes nothing (revision stays).
    void set_text(std::string text);
    const std::string& text() const { return m_text; }
    // Changes whenever anything that affects drawing or size changes; the renderer caches by it.
    std::uint64_t revision() const { return m_revision; }

    // --- look --- (defaults: 14, dark grey, TopLeft, Words, regular, spacing 1, rich text on)
    // The largest size, before the text scale; the text is laid out at it when it fits.
    void set_font_size(float size);
    float font_size() const { return m_font_size; }
    // The smallest size the text may shrink to (0: no shrinking). The text scale does not
    // raise it: it is the floor of what the label's box holds, at any scale; the layout never
    // goes below it nor above the scaled largest size, which wins where the two cross.
    void set_min_font_size(float size);
    float min_font_size() const { return m_min_font_size > 0 ? m_min_font_size : m_font_size; }
    // At most this many lines (0: any); more are cut, the last shown ending in "…".
    void set_max_lines(int lines);
    int max_lines() const { return m_max_lines; }
    // Default Fit::Width.
    void set_fit(Fit fit);
    Fit fit() const { return m_fit; }
    // The colour of text outside <color> runs.
    void set_color(Color c);
    Color color() const { return m_color; }
    void set_alignment(TextAlign a);
    TextAlign alignment() const { return m_alignment; }
    void set_wrap(Wrap w);
    Wrap wrap() const { return m_wrap; }
    void set_bold(bool on);
    bool bold() const { return m_bold; }
    // Multiplies the distance between lines.
    void set_line_spacing(float spacing);
    float line_spacing() const { return m_line_spacing; }
    // Off: tags are shown as written.
    void set_rich_text(bool on);
    bool rich_text() const { return m_rich_text; }
    // Off: words are never hyphenated (addresses, numbers), only broken where UAX #14 allows.
    void set_hyphenation(bool on);
    bool hyphenation() const { return m_hyphenation; }
    // On: an address, which may also wrap after "/" and "@" and before "." (TextFitting).
    void set_address_breaks(bool on);
    bool address_breaks() const { return m_address_breaks; }

    // Texts longer than this many code points are cut there before layout (logged once per
    // text): a label of one or two lines, or one that does not wrap, shows far less than
    // ShortTextCap; a description wraps and grows, up to LongTextCap.
    static constexpr std::size_t ShortTextCap = 2000;
    static constexpr std::size_t LongTextCap = 50000;
    std::size_t length_cap() const;

    // --- derived, for the renderer and layouts ---
    // The text split into coloured runs, cut to length_cap() (cached until the next change).
    const std::vector<TextRun>& runs() const;
    // The text without its tags.
    std::string plain_text() const;
    // The text laid out for the node's rectangle (the lines as drawn, the size chosen, the
    // extent). Cached: recomputed only when the text, a setting, the rectangle's size, the
    // metrics, the text scale or the language changed.
    const TextLayout& layout() const;
    // Changes each time layout() is recomputed; never the same for two layouts of any labels.
    std::uint64_t layout_serial() const { return m_layout_serial; }
    // The lines of layout() in coloured runs; a hyphen or "…" added at a line's end takes the
    // colour of the character before it.
    const std::vector<std::vector<TextRun>>& line_runs() const;
    // The runs broken into lines as layout() would for the given width (the node's width when
    // width <= 0). Runs of a line carry no "\n".
    std::vector<std::vector<TextRun>> lines(float width = 0) const;
    // Height of the text laid out at `width` (the node's width when width <= 0) at its largest
    // size with no height limit (max_lines still counts), line spacing included:
    // line_height x (1 + (lines - 1) x spacing); 0 for empty text. Cached like layout().
    float preferred_height(float width = 0) const;
    // Width of the widest line without wrapping, at the largest size.
    float preferred_width() const;
    // Distance between baselines at the size layout() chose.
    float line_height() const;
    // font_size() times the text scale: the size aimed at.
    float scaled_font_size() const;

    // Splits rich text into runs. Tags: <color=NAME>, <color=#rrggbb>, <color=#rrggbbaa> ...
    // </color>, nested (a closing tag returns to the enclosing colour). Names are Unity's set
    // (red, green, blue, yellow, orange, white, black, gray, grey, cyan, aqua, magenta, fuchsia,
    // purple, brown, lime, silver, maroon, navy, olive, teal, darkblue, lightblue), case-blind.
    // Anything else that looks like a tag (unknown tags, bad colours, a stray </color>) is kept
    // as literal text. Empty runs are dropped, neighbours of equal colour merged.
    static std::vector<TextRun> parse_rich(std::string_view text, Color base);
    // A colour as written in a tag: a name or #rrggbb / #rrggbbaa.
    static std::optional<Color> parse_color(std::string_view value);

private:
    struct LayoutKey {
        std::uint64_t revision { 0 };
        std::uint64_t settings { 0 };
        const void* metrics { nullptr };
        float pixels_per_unit { 0 };
        float width { 0 };
        float height { 0 };
        friend bool operator==(const LayoutKey&, const LayoutKey&) = default;
    };
    void changed()
    {
        ++m_revision;
        mark_changed();
    }
    LayoutKey key_for(float width, float height) const;
    TextMetrics& metrics() const;
    TextFitting fitting_for(float width, float height) const;

    std::string m_text;
    std::uint64_t m_revision { 1 };
    float m_font_size { 14 };
    Color m_color { 0.196f, 0.196f, 0.196f, 1 };
    TextAlign m_alignment { TextAlign::TopLeft };
    Wrap m_wrap { Wrap::Words };
    bool m_bold { false };
    float m_line_spacing { 1 };
    bool m_rich_text { true };
    bool m_hyphenation { true };
    bool m_address_breaks { false };
    float m_min_font_size { 0 };
    int m_max_lines { 0 };
    Fit m_fit { Fit::Width };

    mutable std::vector<TextRun> m_runs;
    mutable std::uint64_t m_runs_revision { 0 };
    mutable std::string m_plain;
    mutable std::uint64_t m_plain_revision { 0 };
    mutable TextLayout m_layout;
    mutable LayoutKey m_layout_key;
    mutable std::uint64_t m_layout_serial { 0 };
    mutable std::vector<std::vector<TextRun>> m_line_runs;
    mutable std::uint64_t m_line_runs_serial { 0 };
    mutable TextLayout m_preferred;
    mutable LayoutKey m_preferred_key;
    mutable float m_preferred_width { 0 };
    mutable LayoutKey m_preferred_width_key;
};

}
