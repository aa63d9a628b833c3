// A text over its node's rectangle: UTF-8, with <color=...> runs, word wrapping and alignment.
// Screens set the text; the renderer draws lines() and layouts ask preferred_height(); both
// measure through TextMetrics.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Math.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class TextAlign { TopLeft, Top, TopRight, Left, Center, Right, BottomLeft, Bottom, BottomRight };
enum class Wrap { Words, None };

// A stretch of text in one colour; "\n" stays inside the text.
struct TextRun {
    std::string text;
    Color color;
    friend bool operator==(const TextRun&, const TextRun&) = default;
};

class TextLabel : public Component {
public:
    TextLabel() = default;
    explicit TextLabel(std::string text) : m_text(std::move(text)) { }

    // --- content ---
    // Setting the text it already has changes nothing (revision stays).
    void set_text(std::string text);
    const std::string& text() const { return m_text; }
    // Changes whenever anything that affects drawing or size changes; the renderer caches by it.
    std::uint64_t revision() const { return m_revision; }

    // --- look --- (defaults: 14, dark grey, TopLeft, Words, regular, spacing 1, rich text on)
    void set_font_size(float size);
    float font_size() const { return m_font_size; }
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

    // --- derived, for the renderer and layouts ---
    // The text split into coloured runs (cached until the next change).
    const std::vector<TextRun>& runs() const;
    // The text without its tags.
    std::string plain_text() const;
    // The runs broken into lines for the given width (the node's width when width <= 0); with
    // Wrap::None only at "\n". Runs of a line carry no "\n".
    std::vector<std::vector<TextRun>> lines(float width = 0) const;
    // Height of the text laid out at `width` (the node's width when width <= 0), line spacing
    // included: line_height x (1 + (lines - 1) x spacing); 0 for empty text.
    float preferred_height(float width = 0) const;
    // Width of the widest line without wrapping.
    float preferred_width() const;
    float line_height() const;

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
    void changed() { ++m_revision; }

    std::string m_text;
    std::uint64_t m_revision { 1 };
    float m_font_size { 14 };
    Color m_color { 0.196f, 0.196f, 0.196f, 1 };
    TextAlign m_alignment { TextAlign::TopLeft };
    Wrap m_wrap { Wrap::Words };
    bool m_bold { false };
    float m_line_spacing { 1 };
    bool m_rich_text { true };

    mutable std::vector<TextRun> m_runs;
    mutable std::uint64_t m_runs_revision { 0 };
};

}
