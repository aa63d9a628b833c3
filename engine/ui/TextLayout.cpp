#include "engine/ui/TextLayout.h"

#include "engine/ui/Hyphenator.h"
#include "engine/ui/LineBreaker.h"
#include "engine/ui/TextMetrics.h"

#include <utf8proc.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine {

namespace {

using Break = LineBreaker::Break;
constexpr std::string_view SoftHyphen { "\xC2\xAD" };
constexpr float Slack = 0.01f;
constexpr std::size_t None = std::string_view::npos;

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

std::size_t next_char(std::string_view s, std::size_t i)
{
    ++i;
    while (i < s.size() && is_continuation(static_cast<unsigned char>(s[i])))
        ++i;
    return i;
}

std::size_t previous_char(std::string_view s, std::size_t i)
{
    while (i > 0) {
        --i;
        if (!is_continuation(static_cast<unsigned char>(s[i])))
            break;
    }
    return i;
}

char32_t code_point_at(std::string_view s, std::size_t i)
{
    utf8proc_int32_t cp = -1;
    utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + i), utf8proc_ssize_t(s.size() - i), &cp);
    return cp < 0 ? 0 : char32_t(cp);
}

bool is_letter(char32_t cp)
{
    switch (utf8proc_category(utf8proc_int32_t(cp))) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_MC:
    case UTF8PROC_CATEGORY_ME:
        return true;
    default:
        return false;
    }
}

// Blanks a line may end on without showing them: spaces, tabs, line breaks, zero width space.
std::size_t blank_before(std::string_view s, std::size_t e)
{
    if (e == 0)
        return 0;
    unsigned char c = static_cast<unsigned char>(s[e - 1]);
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v')
        return 1;
    if (e >= 2 && s.substr(e - 2, 2) == "\xC2\x85")
        return 2;
    if (e >= 3) {
        auto t = s.substr(e - 3, 3);
        if (t == "\xE2\x80\x8B" || t == "\xE2\x80\xA8" || t == "\xE2\x80\xA9")
            return 3;
    }
    return 0;
}

std::string without_soft_hyphens(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        if (s.substr(i, 2) == SoftHyphen) {
            i += 2;
            continue;
        }
        out += s[i++];
    }
    return out;
}

struct Opportunity {
    std::size_t end; // the line may end before this byte
    bool must;
};

class Breaker {
public:
    Breaker(std::string_view text, const std::vector<Opportunity>& opportunities, const TextFitting& f, TextMetrics& m,
        Hyphenator* hyphenator, float size)
        : m_text(text)
        , m_opportunities(opportunities)
        , m_fitting(f)
        , m_metrics(m)
        , m_hyphenator(hyphenator)
        , m_size(size)
    {
    }

    bool words_cut() const { return m_cut; }

    float measure(std::string_view drawn) { return m_metrics.measure(drawn, m_size, m_fitting.bold, 0).x; }

    // The line [begin, end) as drawn, with its ending.
    LaidLine line(std::size_t begin, std::size_t end, LaidLine::Ending ending)
    {
        LaidLine l { begin, end, {}, ending, 0 };
        std::string_view raw = m_text.substr(begin, end - begin);
        if (raw.size() >= 2 && raw.substr(raw.size() - 2) == SoftHyphen)
            l.ending = LaidLine::Ending::Hyphen;
        l.text = raw.find(SoftHyphen) == std::string_view::npos ? std::string(raw) : without_soft_hyphens(raw);
        if (l.ending == LaidLine::Ending::Hyphen && (l.text.empty() || l.text.back() != '-'))
            l.text += TextLayout::Hyphen;
        l.width = measure(l.text);
        return l;
    }

    std::size_t trim(std::size_t begin, std::size_t end) const
    {
        while (end > begin) {
            std::size_t n = blank_before(m_text, end);
            if (n == 0)
                break;
            end -= n;
        }
        return std::max(end, begin);
    }

    bool fits_width(float w) const { return m_fitting.width <= 0 || w <= m_fitting.width + Slack; }

    // The line made at the last of `ends` (ascending, not empty) whose line fits the width, by
    // halving; the first when none fits.
    template<class Make>
    LaidLine longest_fitting(const std::vector<std::size_t>& ends, const Make& make) const
    {
        std::size_t lo = 0, hi = ends.size() - 1, found = 0;
        while (lo <= hi) {
            std::size_t mid = (lo + hi) / 2;
            if (fits_width(make(ends[mid]).width)) {
                found = mid;
                lo = mid + 1;
            } else {
                if (mid == 0)
                    break;
                hi = mid - 1;
            }
        }
        return make(ends[found]);
    }

    // Breaks the whole text; stops early once more than `stop_after` lines are made.
    std::vector<LaidLine> run(bool cut_allowed, std::size_t stop_after)
    {
        std::vector<LaidLine> lines;
        const std::size_t n = m_text.size();
        std::size_t pos = 0, first = 0;
        while (pos < n) {
            if (lines.size() > stop_after)
                break;
            while (first < m_opportunities.size() && m_opportunities[first].end <= pos)
                ++first;
            std::size_t best = None, k = first;
            bool overflow = false;
            for (; k < m_opportunities.size(); ++k) {
                const Opportunity& o = m_opportunities[k];
                if (!m_fitting.wrap && !o.must)
                    continue;
                LaidLine candidate = line(pos, trim(pos, o.end), LaidLine::Ending::Break);
                if (fits_width(candidate.width)) {
                    best = k;
                    if (o.must)
                        break;
                } else {
                    overflow = true;
                    break;
                }
            }
            if (!overflow || !m_fitting.wrap) {
                // A paragraph that ends here, or (not wrapping) one that is simply too wide.
                std::size_t at = overflow ? k : best;
                if (at == None || at >= m_opportunities.size())
                    at = m_opportunities.size() - 1;
                const std::size_t e = m_opportunities[at].end;
                lines.push_back(line(pos, trim(pos, e), LaidLine::Ending::Break));
                pos = e;
                continue;
            }
            const std::size_t segment_begin = best != None ? m_opportunities[best].end : pos;
            const std::size_t segment_end = trim(segment_begin, m_opportunities[k].end);
            if (std::size_t p = hyphen_point(pos, segment_begin, segment_end); p != None) {
                lines.push_back(line(pos, p, LaidLine::Ending::Hyphen));
                pos = p;
                continue;
            }
            if (best != None) {
                const std::size_t e = m_opportunities[best].end;
                lines.push_back(line(pos, trim(pos, e), LaidLine::Ending::Break));
                pos = e;
                continue;
            }
            // Not even the first piece fits: cut it between characters.
            m_cut = true;
            if (!cut_allowed)
                break;
            lines.push_back(cut(pos, segment_end));
            pos = lines.back().end;
        }
        // A text that ends with a line break shows the empty line after it.
        if (n > 0 && pos >= n && m_text.back() == '\n' && lines.size() <= stop_after)
            lines.push_back({ n, n, {}, LaidLine::Ending::Break, 0 });
        return lines;
    }

    // The last hyphenation point in [segment_begin, segment_end) after which the line from
    // `pos` still fits with its hyphen; None when there is none.
    std::size_t hyphen_point(std::size_t pos, std::size_t segment_begin, std::size_t segment_end)
    {
        if (!m_hyphenator || !m_hyphenator->available() || !m_fitting.wrap)
            return None;
        std::vector<std::size_t> points;
        std::size_t i = segment_begin;
        while (i < segment_end) {
            if (!is_letter(code_point_at(m_text, i))) {
                i = next_char(m_text, i);
                continue;
            }
            std::size_t word_begin = i;
            while (i < segment_end && is_letter(code_point_at(m_text, i)))
                i = next_char(m_text, i);
            for (std::size_t p : m_hyphenator->points(m_text.substr(word_begin, i - word_begin)))
                if (word_begin + p > pos)
                    points.push_back(word_begin + p);
        }
        for (auto it = points.rbegin(); it != points.rend(); ++it)
            if (fits_width(line(pos, *it, LaidLine::Ending::Hyphen).width))
                return *it;
        return None;
    }

    // The longest run of characters from `pos` that fits, at least one; a hyphen between letters.
    LaidLine cut(std::size_t pos, std::size_t segment_end)
    {
        std::vector<std::size_t> ends;
        for (std::size_t i = next_char(m_text, pos); i <= segment_end && i <= m_text.size(); i = next_char(m_text, i)) {
            ends.push_back(i);
            if (i >= m_text.size())
                break;
        }
        if (ends.empty())
            ends.push_back(next_char(m_text, pos));
        auto make = [&](std::size_t e) {
            bool inside_word = e < m_text.size() && is_letter(code_point_at(m_text, previous_char(m_text, e)))
                && is_letter(code_point_at(m_text, e));
            return line(pos, e, inside_word ? LaidLine::Ending::Hyphen : LaidLine::Ending::Break);
        };
        return longest_fitting(ends, make);
    }

    // `l` ended with "…", taking in the rest of its paragraph, cut to the width.
    LaidLine ellipsized(const LaidLine& l)
    {
        std::size_t paragraph_end = m_text.size();
        for (const Opportunity& o : m_opportunities)
            if (o.must && o.end > l.begin) {
                paragraph_end = trim(l.begin, o.end);
                break;
            }
        paragraph_end = std::max(paragraph_end, l.end);
        std::vector<std::size_t> ends { l.begin };
        for (std::size_t i = l.begin; i < paragraph_end;) {
            i = next_char(m_text, i);
            ends.push_back(std::min(i, paragraph_end));
        }
        auto make = [&](std::size_t e) {
            LaidLine out { l.begin, e, {}, LaidLine::Ending::Ellipsis, 0 };
            std::size_t shown = trim(l.begin, e);
            out.end = shown;
            out.text = without_soft_hyphens(m_text.substr(l.begin, shown - l.begin));
            out.text += TextLayout::Ellipsis;
            out.width = measure(out.text);
            return out;
        };
        return longest_fitting(ends, make);
    }

private:
    std::string_view m_text;
    const std::vector<Opportunity>& m_opportunities;
    const TextFitting& m_fitting;
    TextMetrics& m_metrics;
    Hyphenator* m_hyphenator;
    float m_size;
    bool m_cut { false };
};

std::vector<Opportunity> opportunities_of(std::string_view text, std::string_view language)
{
    std::vector<Opportunity> out;
    auto breaks = LineBreaker::breaks(text, language);
    for (std::size_t i = 0; i < breaks.size(); ++i)
        if (breaks[i] == Break::Must || breaks[i] == Break::Allow)
            out.push_back({ i + 1, breaks[i] == Break::Must });
    if (!text.empty() && (out.empty() || out.back().end != text.size()))
        out.push_back({ text.size(), true });
    return out;
}

}

TextLayout TextLayout::fit(std::string_view plain, const TextFitting& f, TextMetrics& metrics)
{
    const float max_size = f.max_size > 0 ? f.max_size : 1;
    const float min_size = f.min_size > 0 && f.min_size < max_size ? f.min_size : max_size;
    const std::vector<Opportunity> opportunities = opportunities_of(plain, f.language);
    Hyphenator* hyphenator = f.language.empty() || !f.hyphenate ? nullptr : &Hyphenator::for_language(f.language);

    auto block = [&](const TextLayout& l, std::size_t n) { return n == 0 ? 0.f : l.line_height + l.line_step * float(n - 1); };
    auto line_limit = [&](const TextLayout& l) {
        std::size_t limit = f.max_lines > 0 ? std::size_t(f.max_lines) : std::numeric_limits<std::size_t>::max();
        if (f.height > 0) {
            std::size_t by_height = 0;
            if (l.line_height <= f.height + Slack)
                by_height = l.line_step > 0 ? 1 + std::size_t(std::floor((f.height - l.line_height) / l.line_step + Slack))
                                            : std::numeric_limits<std::size_t>::max();
            limit = std::min(limit, by_height);
        }
        return limit;
    };
    auto finish = [&](TextLayout& l) {
        float widest = 0;
        for (auto& line : l.lines)
            widest = std::max(widest, line.width);
        l.size = { widest, block(l, l.lines.size()) };
    };

    // Lays out at one size; `last` allows cutting words and ends the text with "…".
    auto at = [&](float size, bool last) {
        TextLayout l;
        l.font_size = size;
        l.line_height = metrics.line_height(size, f.bold);
        l.line_step = l.line_height * f.line_spacing;
        if (plain.empty())
            return l;
        const std::size_t limit = line_limit(l);
        Breaker breaker(plain, opportunities, f, metrics, hyphenator, size);
        l.lines = breaker.run(last, last ? std::numeric_limits<std::size_t>::max() - 1 : limit);
        bool wide = false;
        for (auto& line : l.lines)
            wide = wide || !breaker.fits_width(line.width);
        l.fits = !breaker.words_cut() && l.lines.size() <= limit && !wide;
        if (last && !l.fits) {
            const std::size_t keep = std::max<std::size_t>(1, std::min(limit, l.lines.size()));
            const bool dropped = l.lines.size() > keep;
            l.lines.resize(keep);
            for (std::size_t i = 0; i < l.lines.size(); ++i)
                if ((dropped && i + 1 == l.lines.size()) || !breaker.fits_width(l.lines[i].width))
                    l.lines[i] = breaker.ellipsized(l.lines[i]);
        }
        finish(l);
        return l;
    };

    TextLayout first = at(max_size, max_size <= min_size);
    if (first.fits || max_size <= min_size)
        return first;

    // Whole pixels between the two sizes, largest first; fitting is taken as monotonic.
    const float ppu = std::max(metrics.pixels_per_unit(), 0.001f);
    int hi = int(std::ceil(max_size * ppu - Slack)) - 1;
    int lo = int(std::floor(min_size * ppu + Slack)) + 1;
    int best = -1;
    while (lo <= hi) {
        int mid = lo + (hi - lo) / 2;
        if (at(float(mid) / ppu, false).fits) {
            best = mid;
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    if (best > 0)
        return at(float(best) / ppu, false);
    return at(min_size, true);
}

}
