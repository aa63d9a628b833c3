/*
 * Turns a label's string into coloured runs, and these into lines fitted to the node's size. The
 * setters store a value that differs and call changed(); the work waits until a const getter asks
 * for a result. Then runs() parses and cuts the text, plain_text() joins the runs, layout() fits
 * the joined text, and line_runs() maps the laid out lines back to colours by byte offset. Caches
 * sit between the steps: the first two compare m_revision, the layouts and the preferred width a
 * LayoutKey, the line runs the layout's serial. A new input to layout therefore has to reach
 * m_revision or the key, or old results stay in use.
 */
#include "engine/ui/TextLabel.h"

#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Text.h"
#include "engine/ui/TextMetrics.h"
#include "engine/ui/TextSettings.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace engine {

namespace {

// `rgb` is 0xrrggbb without alpha; parse_color() makes named colours opaque.
struct NamedColor {
    std::string_view name;
    unsigned rgb;
};

// Unity's rich-text colour names.
constexpr std::array<NamedColor, 23> k_names { {
    { "aqua", 0x00ffff }, { "black", 0x000000 }, { "blue", 0x0000ff }, { "brown", 0xa52a2a },
    { "cyan", 0x00ffff }, { "darkblue", 0x0000a0 }, { "fuchsia", 0xff00ff }, { "green", 0x008000 },
    { "grey", 0x808080 }, { "gray", 0x808080 }, { "lightblue", 0xadd8e6 }, { "lime", 0x00ff00 },
    { "magenta", 0xff00ff }, { "maroon", 0x800000 }, { "navy", 0x000080 }, { "olive", 0x808000 },
    { "orange", 0xffa500 }, { "purple", 0x800080 }, { "red", 0xff0000 }, { "silver", 0xc0c0c0 },
    { "teal", 0x008080 }, { "white", 0xffffff }, { "yellow", 0xffff00 },
} };

bool iequals(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    // The casts matter: std::tolower is undefined for a negative char, and UTF-8 bytes can be
    // negative.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool istarts_with(std::string_view s, std::string_view prefix) { return s.size() >= prefix.size() && iequals(s.substr(0, prefix.size()), prefix); }

// The longest tag there is: "<color='lightblue'>" and "<color=#rrggbbaa>" are shorter.
constexpr std::size_t MaxTagLength = 24;

// UTF-8 continuation bytes are 10xxxxxx, so counting the other bytes counts code points: "é" is C3
// A9 and counts once.
bool starts_code_point(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

// Cuts the runs after `cap` code points; the number of code points they had.
std::size_t cut_runs(std::vector<TextRun>& runs, std::size_t cap)
{
    // The full count is returned even after a cut, so the caller sees that one happened by
    // comparing it with `cap`.
    std::size_t total = 0;
    for (auto& r : runs)
        total += std::size_t(std::count_if(r.text.begin(), r.text.end(), starts_code_point));
    if (total <= cap)
        return total;
    std::size_t kept = 0;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        std::string& text = runs[r].text;
        for (std::size_t i = 0; i < text.size(); ++i) {
            // Continuation bytes never reach kept++, so the cut falls on a first byte and splits
            // no character. With cap 2 and runs "a", "bc", the 'c' finds kept at 2 and the second
            // run becomes "b".
            if (!starts_code_point(text[i]) || kept++ < cap)
                continue;
            text.resize(i);
            // A cut at the very start of a run leaves it empty, so that run goes too; callers get
            // no empty runs.
            runs.resize(text.empty() ? r : r + 1);
            return total;
        }
    }
    return total;
}

// Keeps two rules for the run lists: no run is empty, and neighbours differ in colour.
// "a<color=red></color>b" thus ends as the single run "ab".
void append_run(std::vector<TextRun>& runs, std::string_view text, Color color)
{
    if (text.empty())
        return;
    if (!runs.empty() && runs.back().color == color)
        runs.back().text += text;
    else
        runs.push_back({ std::string(text), color });
}

}

// Accepts #rrggbb, #rrggbbaa or a name in any case, optionally in matching quotes. The size test
// keeps a lone quote from counting as both ends. On nullopt, parse_rich() leaves the tag in the
// text as written.
std::optional<Color> TextLabel::parse_color(std::string_view value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    if (!value.empty() && value[0] == '#') {
        std::string_view hex = value.substr(1);
        if (hex.size() != 6 && hex.size() != 8)
            return std::nullopt;
        // Alpha stays 1 when there are only six digits: "#ff8000" gives 1, 128/255, 0, 1.
        float parts[4] { 1, 1, 1, 1 };
        for (std::size_t i = 0; i < hex.size(); i += 2) {
            int hi = engine::text::hex_digit(hex[i]), lo = engine::text::hex_digit(hex[i + 1]);
            if (hi < 0 || lo < 0)
                return std::nullopt;
            parts[i / 2] = float(hi * 16 + lo) / 255.f;
        }
        return Color { parts[0], parts[1], parts[2], parts[3] };
    }
    for (auto& n : k_names)
        if (iequals(n.name, value))
            return Color { float((n.rgb >> 16) & 0xff) / 255.f, float((n.rgb >> 8) & 0xff) / 255.f, float(n.rgb & 0xff) / 255.f, 1 };
    return std::nullopt;
}

// Text from literal_start on is pending and is flushed in the current colour when a known tag is
// met. In "a<color=red>b</color>c" the first tag flushes "a" and sets literal_start to 12, the
// second flushes "b" in red and pops, and the end flushes "c" in the base colour. The base is
// never popped, so stack.back() is valid and a stray "</color>" stays text. A colour left open
// runs to the end.
std::vector<TextRun> TextLabel::parse_rich(std::string_view text, Color base)
{
    std::vector<TextRun> runs;
    std::vector<Color> stack { base };
    std::size_t literal_start = 0;
    std::size_t i = 0;
    auto flush = [&](std::size_t end) {
        append_run(runs, text.substr(literal_start, end - literal_start), stack.back());
    };
    // The next '>' is looked for again only once passed, so a text of many '<' stays linear.
    std::size_t close = 0;
    while (i < text.size()) {
        if (text[i] != '<') {
            ++i;
            continue;
        }
        if (close <= i && (close = text.find('>', i)) == std::string_view::npos)
            break; // no tag can start here or later
        std::string_view tag = text.substr(i, close + 1 - i);
        if (tag.size() <= MaxTagLength && istarts_with(tag, "<color=")) {
            // The prefix has 7 bytes and the tag ends in '>', so it has at least 8 and the
            // subtraction cannot wrap.
            if (auto c = parse_color(tag.substr(7, tag.size() - 8))) {
                flush(i);
                stack.push_back(*c);
                i += tag.size();
                literal_start = i;
                continue;
            }
        } else if (iequals(tag, "</color>") && stack.size() > 1) {
            flush(i);
            stack.pop_back();
            i += tag.size();
            literal_start = i;
            continue;
        }
        ++i; // not a tag we know: its text stays as written
    }
    flush(text.size());
    return runs;
}

void TextLabel::set_text(std::string text)
{
    // An equal value stops here, so callers such as TextField::place() can set the text again
    // without discarding cached layouts.
    if (text == m_text)
        return;
    m_text = std::move(text);
    changed();
}

void TextLabel::set_font_size(float size)
{
    if (size == m_font_size)
        return;
    m_font_size = size;
    changed();
}

// The colour is part of the runs, so it has to go through changed() even though it moves no glyph.
void TextLabel::set_color(Color c)
{
    if (c == m_color)
        return;
    m_color = c;
    changed();
}

void TextLabel::set_alignment(TextAlign a)
{
    if (a == m_alignment)
        return;
    m_alignment = a;
    changed();
}

void TextLabel::set_wrap(Wrap w)
{
    if (w == m_wrap)
        return;
    m_wrap = w;
    changed();
}

void TextLabel::set_bold(bool on)
{
    if (on == m_bold)
        return;
    m_bold = on;
    changed();
}

void TextLabel::set_line_spacing(float spacing)
{
    if (spacing == m_line_spacing)
        return;
    m_line_spacing = spacing;
    changed();
}

void TextLabel::set_rich_text(bool on)
{
    if (on == m_rich_text)
        return;
    m_rich_text = on;
    changed();
}

void TextLabel::set_hyphenation(bool on)
{
    if (on == m_hyphenation)
        return;
    m_hyphenation = on;
    changed();
}

void TextLabel::set_address_breaks(bool on)
{
    if (on == m_address_breaks)
        return;
    m_address_breaks = on;
    changed();
}

const std::vector<TextRun>& TextLabel::runs() const
{
    if (m_runs_revision != m_revision) {
        if (m_rich_text)
            m_runs = parse_rich(m_text, m_color);
        else {
            // append_run() adds to what is there, so the runs of the previous text have to go
            // first.
            m_runs.clear();
            append_run(m_runs, m_text, m_color);
        }
        // The cap applies after parsing, so tags do not count towards it. Being inside the
        // revision check, the error is logged once per change and not on every call.
        const std::size_t cap = length_cap();
        if (std::size_t length = cut_runs(m_runs, cap); length > cap) {
            // Its first 40 characters on one line, to find it by.
            std::string start = m_runs.empty() ? std::string() : m_runs.front().text;
            // Continuation bytes pass even after the 40th character is counted, so the excerpt
            // ends on a whole character. It is taken from the first run alone and may be shorter.
            std::size_t end = 0;
            for (std::size_t chars = 0; end < start.size() && (chars < 40 || !starts_code_point(start[end])); ++end)
                chars += starts_code_point(start[end]) ? 1 : 0;
            start.resize(end);
            for (char& c : start)
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                    c = ' ';
            log::error("a text of " + std::to_string(length) + " characters is cut to " + std::to_string(cap)
                + " before layout: \"" + start + "...\"");
        }
        m_runs_revision = m_revision;
    }
    return m_runs;
}

// Returns a copy, but also fills m_plain. layout(), lines() and preferred_height() call it just
// for that and then read m_plain. Tags and cut text are not in it, and the byte offsets of laid
// out lines count in this string.
std::string TextLabel::plain_text() const
{
    if (m_plain_revision != m_revision) {
        m_plain.clear();
        for (auto& r : runs())
            m_plain += r.text;
        m_plain_revision = m_revision;
    }
    return m_plain;
}

void TextLabel::set_min_font_size(float size)
{
    if (size == m_min_font_size)
        return;
    m_min_font_size = size;
    changed();
}

void TextLabel::set_max_lines(int lines)
{
    // Clamped before the comparison, so a negative value on a label that already has 0 changes
    // nothing.
    lines = std::max(lines, 0);
    if (lines == m_max_lines)
        return;
    m_max_lines = lines;
    changed();
}

void TextLabel::set_fit(Fit fit)
{
    if (fit == m_fit)
        return;
    m_fit = fit;
    changed();
}

std::size_t TextLabel::length_cap() const
{
    // A line limit of 0 does not count as short; such a label gets the long cap unless wrapping is
    // off.
    return (m_max_lines > 0 && m_max_lines <= 2) || m_wrap == Wrap::None ? ShortTextCap : LongTextCap;
}

float TextLabel::scaled_font_size() const { return m_font_size * TextSettings::of(node()).scale(); }

TextLabel::LayoutKey TextLabel::key_for(float width, float height) const
{
    TextSettings& settings = TextSettings::of(node());
    auto& metrics = settings.metrics();
    // The label's own properties are covered by m_revision; the rest are outside inputs that can
    // change without a setter call. The order has to match LayoutKey's members.
    return { m_revision, settings.generation(), &metrics, metrics.pixels_per_unit(), width, height };
}

TextMetrics& TextLabel::metrics() const { return TextSettings::of(node()).metrics(); }

TextFitting TextLabel::fitting_for(float width, float height) const
{
    const TextSettings& settings = TextSettings::of(node());
    const float scale = settings.scale();
    TextFitting f;
    f.max_size = m_font_size * scale;
    // The smallest size is what the box allows; a larger scale only raises the size aimed at.
    f.min_size = std::min(min_font_size(), f.max_size);
    f.bold = m_bold;
    f.wrap = m_wrap == Wrap::Words;
    f.width = std::max(width, 0.001f);
    f.height = height;
    f.max_lines = m_max_lines;
    f.line_spacing = m_line_spacing;
    f.language = m_hyphenation ? settings.language() : std::string_view();
    f.hyphenate = !settings.dictionary_pending();
    f.address_breaks = m_address_breaks;
    return f;
}

const TextLayout& TextLabel::layout() const
{
    const Vec2 size = node().size();
    // Only Fit::Box depends on the height, so other labels are not fitted again when just their
    // height changes. The lower bound keeps an empty box distinct from the 0 that the other fits
    // pass.
    const float height = m_fit == Fit::Box ? std::max(size.y, 0.001f) : 0.f;
    LayoutKey key = key_for(size.x, height);
    // Serial 0 means nothing was laid out yet, which forces the first fit whatever the initial key
    // holds.
    if (!(key == m_layout_key) || m_layout_serial == 0) {
        plain_text();
        m_layout = TextLayout::fit(m_plain, fitting_for(size.x, height), metrics());
        m_layout_key = key;
        // Unique across labels, so a cache keyed by it never mistakes a new label for an old one.
        static std::uint64_t serials = 0;
        m_layout_serial = ++serials;
    }
    return m_layout;
}

namespace {

// The coloured pieces of a line as drawn: its bytes of the plain text without soft hyphens,
// then what the layout added (a hyphen, "…") in the colour of the last piece. `first` and
// `first_offset` are a run that starts at or before the line and where it starts; they move on
// to the run holding the line's end, so the lines of a text pass over its runs once.
std::vector<TextRun> pieces_of(const std::vector<TextRun>& runs, const LaidLine& line, Color base, std::size_t& first,
    std::size_t& first_offset)
{
    std::vector<TextRun> out;
    std::size_t offset = first_offset, drawn = 0;
    // Gives added text a colour even when the line has no bytes of its own. `first` may be one
    // past the last run, hence the min.
    Color last = runs.empty() ? base : runs[std::min(first, runs.size() - 1)].color;
    for (std::size_t index = first; index < runs.size(); ++index) {
        const TextRun& r = runs[index];
        if (offset + r.text.size() <= line.begin) {
            first = index + 1;
            first_offset = offset + r.text.size();
        }
        std::size_t a = std::max(line.begin, offset), b = std::min(line.end, offset + r.text.size());
        if (a < b) {
            std::string piece;
            std::string_view view = std::string_view(r.text).substr(a - offset, b - a);
            for (std::size_t i = 0; i < view.size(); ++i) {
                // A soft hyphen is the two bytes C2 AD; this step and the loop's own skip both.
                if (view.substr(i, 2) == "\xC2\xAD") {
                    ++i;
                    continue;
                }
                piece += view[i];
            }
            drawn += piece.size();
            append_run(out, piece, r.color);
            last = r.color;
        }
        offset += r.text.size();
        if (offset >= line.end)
            break;
    }
    // `drawn` counts bytes without soft hyphens, so whatever line.text has beyond it was added by
    // the layout: 2 bytes drawn of "hy-" leave "-".
    if (line.text.size() > drawn)
        append_run(out, std::string_view(line.text).substr(drawn), last);
    return out;
}

std::vector<std::vector<TextRun>> runs_of(const TextLayout& layout, const std::vector<TextRun>& runs, Color base)
{
    std::vector<std::vector<TextRun>> out;
    out.reserve(layout.lines.size());
    std::size_t first = 0, first_offset = 0;
    for (const LaidLine& line : layout.lines)
        out.push_back(pieces_of(runs, line, base, first, first_offset));
    return out;
}

}

const std::vector<std::vector<TextRun>>& TextLabel::line_runs() const
{
    // Has to come before the serial is compared, as layout() is what renews it.
    const TextLayout& l = layout();
    if (m_line_runs_serial != m_layout_serial) {
        m_line_runs = runs_of(l, runs(), m_color);
        m_line_runs_serial = m_layout_serial;
    }
    return m_line_runs;
}

float TextLabel::line_height() const { return layout().line_height; }

std::vector<std::vector<TextRun>> TextLabel::lines(float width) const
{
    // The node's own width is served from the cache; any other width is fitted anew on each call
    // and leaves the cached layout alone.
    if (width <= 0 || width == node().size().x)
        return line_runs();
    const float height = m_fit == Fit::Box ? std::max(node().size().y, 0.001f) : 0.f;
    plain_text();
    return runs_of(TextLayout::fit(m_plain, fitting_for(width, height), metrics()), runs(), m_color);
}

float TextLabel::preferred_height(float width) const
{
    if (width <= 0)
        width = node().size().x;
    LayoutKey key = key_for(width, 0);
    if (!(key == m_preferred_key)) {
        plain_text();
        TextFitting f = fitting_for(width, 0);
        // Equal sizes rule out shrinking, so this is the height at the full scaled size, whatever
        // the fit mode. It has its own cache, so asking does not displace layout(); only the last
        // width is remembered.
        f.min_size = f.max_size;
        m_preferred = TextLayout::fit(m_plain, f, metrics());
        m_preferred_key = key;
    }
    return m_preferred.size.y;
}

float TextLabel::preferred_width() const
{
    // The fixed -1 stands in for the box, so resizing the node does not cause a new measurement.
    LayoutKey key = key_for(-1, -1);
    if (!(key == m_preferred_width_key)) {
        m_preferred_width = metrics().measure(plain_text(), scaled_font_size(), m_bold, 0).x;
        m_preferred_width_key = key;
    }
    return m_preferred_width;
}

}
