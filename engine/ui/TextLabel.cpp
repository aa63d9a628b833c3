#include "engine/ui/TextLabel.h"

#include "engine/core/Node.h"
#include "engine/ui/TextMetrics.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace engine {

namespace {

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
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool istarts_with(std::string_view s, std::string_view prefix) { return s.size() >= prefix.size() && iequals(s.substr(0, prefix.size()), prefix); }

int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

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

std::optional<Color> TextLabel::parse_color(std::string_view value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    if (!value.empty() && value[0] == '#') {
        std::string_view hex = value.substr(1);
        if (hex.size() != 6 && hex.size() != 8)
            return std::nullopt;
        float parts[4] { 1, 1, 1, 1 };
        for (std::size_t i = 0; i < hex.size(); i += 2) {
            int hi = hex_digit(hex[i]), lo = hex_digit(hex[i + 1]);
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

std::vector<TextRun> TextLabel::parse_rich(std::string_view text, Color base)
{
    std::vector<TextRun> runs;
    std::vector<Color> stack { base };
    std::size_t literal_start = 0;
    std::size_t i = 0;
    auto flush = [&](std::size_t end) {
        append_run(runs, text.substr(literal_start, end - literal_start), stack.back());
    };
    while (i < text.size()) {
        if (text[i] != '<') {
            ++i;
            continue;
        }
        std::string_view rest = text.substr(i);
        std::size_t close = rest.find('>');
        if (close == std::string_view::npos)
            break; // no tag can start here or later
        std::string_view tag = rest.substr(0, close + 1);
        if (istarts_with(tag, "<color=")) {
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

const std::vector<TextRun>& TextLabel::runs() const
{
    if (m_runs_revision != m_revision) {
        if (m_rich_text)
            m_runs = parse_rich(m_text, m_color);
        else {
            m_runs.clear();
            append_run(m_runs, m_text, m_color);
        }
        m_runs_revision = m_revision;
    }
    return m_runs;
}

std::string TextLabel::plain_text() const
{
    std::string out;
    for (auto& r : runs())
        out += r.text;
    return out;
}

float TextLabel::line_height() const { return text_metrics::get().line_height(m_font_size, m_bold); }

std::vector<std::vector<TextRun>> TextLabel::lines(float width) const
{
    if (width <= 0)
        width = node().size().x;
    const auto& rs = runs();
    std::string plain = plain_text();
    auto texts = text_metrics::get().wrap_lines(plain, m_font_size, m_bold, m_wrap == Wrap::Words ? std::max(width, 0.001f) : 0.f);

    // Byte ranges of the runs within the plain text.
    std::vector<std::size_t> run_start;
    std::size_t offset = 0;
    for (auto& r : rs) {
        run_start.push_back(offset);
        offset += r.text.size();
    }

    std::vector<std::vector<TextRun>> out;
    std::size_t cursor = 0;
    for (auto& line : texts) {
        std::size_t at = plain.find(line, cursor);
        if (at == std::string::npos)
            at = cursor;
        std::size_t end = std::min(at + line.size(), plain.size());
        std::vector<TextRun> pieces;
        for (std::size_t k = 0; k < rs.size(); ++k) {
            std::size_t a = std::max(at, run_start[k]);
            std::size_t b = std::min(end, run_start[k] + rs[k].text.size());
            if (a < b)
                append_run(pieces, std::string_view(plain).substr(a, b - a), rs[k].color);
        }
        out.push_back(std::move(pieces));
        cursor = end;
    }
    return out;
}

float TextLabel::preferred_height(float width) const
{
    if (width <= 0)
        width = node().size().x;
    auto& metrics = text_metrics::get();
    std::size_t n = metrics.wrap_lines(plain_text(), m_font_size, m_bold, m_wrap == Wrap::Words ? std::max(width, 0.001f) : 0.f).size();
    if (n == 0)
        return 0;
    return metrics.line_height(m_font_size, m_bold) * (1 + float(n - 1) * m_line_spacing);
}

float TextLabel::preferred_width() const
{
    auto& metrics = text_metrics::get();
    return metrics.measure(plain_text(), m_font_size, m_bold, 0).x;
}

}
