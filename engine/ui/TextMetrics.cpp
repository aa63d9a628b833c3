/*
 * Breaks text into lines by measured width, and supplies the estimate that stands in for real
 * fonts. Text is split at newlines first; wrap_lines then packs words greedily into the lines of
 * each paragraph, asking measure for the width of one piece at a time.
 * EstimatedTextMetrics::measure calls wrap_lines in turn when it is given a width limit. The two
 * do not recurse without end, because wrap_lines passes 0 as the limit and so reaches the branch
 * that only splits.
 */
#include "engine/ui/TextMetrics.h"

#include <algorithm>

namespace engine {

namespace {

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Counts the bytes that start a code point, so "è" (C3 A8) counts as one.
std::size_t code_points(std::string_view s)
{
    std::size_t n = 0;
    for (unsigned char c : s)
        if (!is_continuation(c))
            ++n;
    return n;
}

// The pieces are views into text and must not outlive it. A newline at the end leaves an empty
// last piece: "a\n" gives "a" and "".
std::vector<std::string_view> split_paragraphs(std::string_view text)
{
    std::vector<std::string_view> out;
    if (text.empty())
        return out;
    std::size_t start = 0;
    for (;;) {
        std::size_t nl = text.find('\n', start);
        if (nl == std::string_view::npos) {
            out.push_back(text.substr(start));
            return out;
        }
        out.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
}

}

std::vector<std::string> TextMetrics::wrap_lines(std::string_view text, float font_size, bool bold, float max_width)
{
    std::vector<std::string> lines;
    auto width = [&](std::string_view s) { return measure(s, font_size, bold, 0).x; };
    auto next_code_point = [](std::string_view s, std::size_t i) {
        ++i;
        while (i < s.size() && is_continuation(static_cast<unsigned char>(s[i])))
            ++i;
        return i;
    };
    constexpr std::size_t none = std::string_view::npos;
    for (std::string_view para : split_paragraphs(text)) {
        if (max_width <= 0 || para.empty()) {
            lines.emplace_back(para);
            continue;
        }
        const std::size_t n = para.size();
        const std::size_t first = lines.size();
        std::size_t line_start = 0; // the first line keeps its leading spaces
        std::size_t line_end = none; // end of the last word that fits on the line
        std::size_t pos = 0;
        for (;;) {
            std::size_t word_start = pos;
            while (word_start < n && para[word_start] == ' ')
                ++word_start;
            if (word_start == n)
                break; // spaces at the end of a line are dropped
            std::size_t word_end = word_start;
            while (word_end < n && para[word_end] != ' ')
                ++word_end;
            // Measured from the line's start, so the spaces between words count. At size 10 the
            // estimate is 5.5 per code point: with max_width 30, "ab cd" (27.5) fits and "ab cd
            // efg" (49.5) does not.
            if (width(para.substr(line_start, word_end - line_start)) <= max_width) {
                line_end = pos = word_end;
                continue;
            }
            if (line_end != none) {
                lines.emplace_back(para.substr(line_start, line_end - line_start));
                // The word that did not fit is tried again at the start of a new line; with
                // line_end cleared, a second failure goes on to the cut below.
                line_start = pos = word_start;
                line_end = none;
                continue;
            }
            // A word wider than a whole line: cut it, at least one code point per line.
            std::size_t cut = next_code_point(para, word_start);
            while (cut < word_end) {
                std::size_t next = next_code_point(para, cut);
                if (width(para.substr(line_start, next - line_start)) > max_width)
                    break;
                cut = next;
            }
            lines.emplace_back(para.substr(line_start, cut - line_start));
            // The rest of a cut word is read as a new word, so following words can still join its
            // line.
            line_start = pos = cut;
        }
        // Neither branch runs when a cut ended exactly at the paragraph's end.
        if (line_end != none)
            lines.emplace_back(para.substr(line_start, line_end - line_start));
        else if (lines.size() == first)
            lines.emplace_back(); // a line of spaces only
    }
    return lines;
}

Vec2 EstimatedTextMetrics::measure(std::string_view text, float font_size, bool bold, float max_width)
{
    std::vector<std::string> lines;
    if (max_width > 0)
        lines = wrap_lines(text, font_size, bold, max_width);
    else
        for (auto p : split_paragraphs(text))
            lines.emplace_back(p);
    float w = 0;
    for (auto& l : lines)
        w = std::max(w, 0.55f * font_size * float(code_points(l)));
    return { w, float(lines.size()) * line_height(font_size, bold) };
}

TextMetrics& estimated_text_metrics()
{
    static EstimatedTextMetrics estimate;
    return estimate;
}

}
