#include "engine/ui/TextLayout.h"

#include "engine/ui/Hyphenator.h"
#include "engine/ui/LineBreaker.h"
#include "engine/ui/TextMetrics.h"

#include <utf8proc.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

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

struct Breaks {
    std::vector<Opportunity> all;    // ascending; the last one is a must break at the text's end
    std::vector<std::size_t> musts;  // indices into all of the must breaks
};

// A line candidate further than this from its line's start is first held against the line's
// reach, so no measurement runs far past what the width can hold.
constexpr std::size_t NearBytes = 256;
// The first prefix measured for a reach; each next one twice as long.
constexpr std::size_t FirstProbe = 64;
// After this many break opportunities that fit one line, the next are tried at doubling
// steps and the last that fits is found by halving: a line of thousands of zero-width breaks
// costs a few measurements, not one per break.
constexpr std::size_t LinearCandidates = 32;

class Breaker {
public:
    Breaker(std::string_view text, const Breaks& breaks, const TextFitting& f, TextMetrics& m, Hyphenator* hyphenator, float size)
        : m_text(text)
        , m_opportunities(breaks.all)
        , m_musts(breaks.musts)
        , m_fitting(f)
        , m_metrics(m)
        , m_hyphenator(hyphenator)
        , m_size(size)
    {
    }

    bool words_cut() const { return m_cut; }
    // Off: no line ends in a hyphen (dictionary points and soft hyphens are not taken).
    void set_hyphenate(bool on) { m_hyphenate = on; }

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

    // The line made at the last of `ends` (ascending, not empty) whose line fits the width; the
    // first when none fits. Searched from `hint`, a guess of the answer, in doubling steps and
    // then by halving, so a good guess costs a few measurements.
    template<class Make>
    LaidLine longest_fitting(const std::vector<std::size_t>& ends, const Make& make, std::size_t hint) const
    {
        auto fits = [&](std::size_t i) { return fits_width(make(ends[i]).width); };
        std::size_t hi = ends.size() - 1, found = 0;
        hint = std::min(hint, hi);
        if (fits(hint)) {
            found = hint;
            for (std::size_t step = 1; found < hi; step *= 2) {
                const std::size_t next = std::min(hi, found + step);
                if (!fits(next)) {
                    hi = next - 1;
                    break;
                }
                found = next;
            }
        } else {
            for (std::size_t step = 1;; step *= 2) {
                if (hint == 0)
                    return make(ends[0]);
                hi = hint - 1;
                hint = hint > step ? hint - step : 0;
                if (fits(hint)) {
                    found = hint;
                    break;
                }
            }
        }
        // `found` fits, nothing past `hi` does.
        for (std::size_t lo = found + 1; lo <= hi;) {
            const std::size_t mid = lo + (hi - lo) / 2;
            if (fits(mid)) {
                found = mid;
                lo = mid + 1;
            } else {
                hi = mid - 1;
            }
        }
        return make(ends[found]);
    }

    // Where among `ends` (from `begin`) a line probably stops, from the width of the prefix that
    // bounded its reach; the middle when there was none.
    std::size_t guess(const std::vector<std::size_t>& ends, std::size_t begin) const
    {
        if (m_reach_from != begin || m_reach_width <= 0 || m_fitting.width <= 0)
            return ends.size() / 2;
        const double bytes = double(m_reach - begin) * double(m_fitting.width) / double(m_reach_width);
        const std::size_t end = begin + std::size_t(bytes);
        return std::size_t(std::lower_bound(ends.begin(), ends.end(), end) - ends.begin());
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
            const Scan scan = scan_line(pos, first);
            if (!scan.overflow) {
                // A paragraph that ends here, or (not wrapping) one that is simply too wide.
                const std::size_t e = m_opportunities[scan.best].end;
                lines.push_back(line(pos, trim(pos, e), LaidLine::Ending::Break));
                pos = e;
                continue;
            }
            const std::size_t best = scan.best;
            const std::size_t segment_begin = best != None ? m_opportunities[best].end : pos;
            const std::size_t segment_end = trim(segment_begin, m_opportunities[scan.stop].end);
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
        if (!m_hyphenate || !m_hyphenator || !m_hyphenator->available() || !m_fitting.wrap)
            return None;
        const std::size_t limit = within_reach(pos, segment_end);
        std::vector<std::size_t> points;
        std::size_t i = segment_begin;
        while (i < limit) {
            if (!is_letter(code_point_at(m_text, i))) {
                i = next_char(m_text, i);
                continue;
            }
            // A word longer than any in a dictionary is only skipped, and only up to the limit.
            std::size_t word_begin = i, letters = 0;
            while (i < segment_end && is_letter(code_point_at(m_text, i)) && (letters <= Hyphenator::MaxWordLetters || i < limit)) {
                i = next_char(m_text, i);
                ++letters;
            }
            if (letters > Hyphenator::MaxWordLetters)
                continue;
            for (std::size_t p : m_hyphenator->points(m_text.substr(word_begin, i - word_begin)))
                if (word_begin + p > pos && word_begin + p <= limit)
                    points.push_back(word_begin + p);
        }
        // Lines grow with the point: the ones that fit come first.
        std::size_t lo = 0, hi = points.size();
        while (lo < hi) {
            std::size_t mid = lo + (hi - lo) / 2;
            if (fits_width(line(pos, points[mid], LaidLine::Ending::Hyphen).width))
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo == 0 ? None : points[lo - 1];
    }

    // The longest run of characters from `pos` that fits, at least one; a hyphen between letters.
    LaidLine cut(std::size_t pos, std::size_t segment_end)
    {
        const std::size_t limit = within_reach(pos, segment_end);
        std::vector<std::size_t> ends;
        for (std::size_t i = next_char(m_text, pos); i <= limit && i <= m_text.size(); i = next_char(m_text, i)) {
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
        return longest_fitting(ends, make, guess(ends, pos));
    }

    // `l` ended with "…", taking in the rest of its paragraph, cut to the width.
    LaidLine ellipsized(const LaidLine& l)
    {
        std::size_t paragraph_end = paragraph_end_after(l.begin);
        if (l.begin < m_text.size())
            paragraph_end = trim(l.begin, paragraph_end);
        paragraph_end = std::max(paragraph_end, l.end);
        const std::size_t limit = within_reach(l.begin, paragraph_end);
        std::vector<std::size_t> ends { l.begin };
        for (std::size_t i = l.begin; i < limit;) {
            i = next_char(m_text, i);
            ends.push_back(std::min(i, limit));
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
        return longest_fitting(ends, make, guess(ends, l.begin));
    }

private:
    struct Scan {
        std::size_t best;  // the last opportunity whose line fits; None: not even the first
        std::size_t stop;  // the first that does not fit, or the paragraph's must break
        bool overflow;     // whether `stop` does not fit
    };

    // The opportunities from `first` (the first past `pos`) up to the end of the paragraph,
    // tried one by one and, on a line of very many, at doubling steps and then by halving.
    Scan scan_line(std::size_t pos, std::size_t first)
    {
        const std::size_t must = must_from(first);
        if (!m_fitting.wrap || m_fitting.width <= 0)
            return { must, must, false };
        std::size_t best = None, k = first, step = 1, fitted = 0;
        for (;;) {
            if (!fits_until(pos, m_opportunities[k].end))
                break;
            best = k;
            if (k == must)
                return { best, k, false };
            if (++fitted >= LinearCandidates)
                step *= 2;
            k = std::min(k + step, must);
        }
        // The first that does not fit lies after `best`, at `k` at the latest.
        std::size_t lo = best == None ? first : best + 1, hi = k;
        while (lo < hi) {
            std::size_t mid = lo + (hi - lo) / 2;
            if (fits_until(pos, m_opportunities[mid].end)) {
                best = mid;
                lo = mid + 1;
            } else {
                hi = mid;
            }
        }
        return { best, hi, true };
    }

    bool fits_until(std::size_t pos, std::size_t opportunity_end)
    {
        const std::size_t e = trim(pos, opportunity_end);
        if (e > within_reach(pos, e))
            return false;
        return fits_width(line(pos, e, LaidLine::Ending::Break).width);
    }

    // The first must break at or after opportunity k (the text's end is one).
    std::size_t must_from(std::size_t k) const
    {
        auto it = std::lower_bound(m_musts.begin(), m_musts.end(), k);
        return it == m_musts.end() ? m_opportunities.size() - 1 : *it;
    }

    // Where the paragraph holding byte `pos` ends: the first must break past it.
    std::size_t paragraph_end_after(std::size_t pos) const
    {
        auto it = std::upper_bound(m_musts.begin(), m_musts.end(), pos,
            [&](std::size_t p, std::size_t index) { return p < m_opportunities[index].end; });
        return it == m_musts.end() ? m_text.size() : m_opportunities[*it].end;
    }

    // `end`, or less when a line from `pos` could never reach it within the width.
    std::size_t within_reach(std::size_t pos, std::size_t end)
    {
        if (end <= pos + NearBytes || m_fitting.width <= 0)
            return end;
        return std::min(end, reach(pos));
    }

    // A bound on where a line from `pos` can end: no line whose shown text ends past it fits
    // the width. Prefixes of doubling length are measured until one is clearly too wide (by a
    // margin that covers a hyphen or "…" and any kerning), so finding it costs in proportion to
    // the line, not to the rest of the paragraph. The widths of prefixes are taken as growing.
    std::size_t reach(std::size_t pos)
    {
        if (pos == m_reach_from)
            return m_reach;
        const std::size_t limit = paragraph_end_after(pos);
        const float too_wide = m_fitting.width + 2 * m_size;
        std::size_t found = limit;
        float found_width = 0;
        for (std::size_t probe = FirstProbe; pos + probe < limit; probe *= 2) {
            std::size_t end = pos + probe;
            while (end < limit && is_continuation(static_cast<unsigned char>(m_text[end])))
                ++end;
            if (end >= limit)
                break;
            end = trim(pos, end);
            std::string_view raw = m_text.substr(pos, end - pos);
            const float w = raw.find(SoftHyphen) == std::string_view::npos ? measure(raw) : measure(without_soft_hyphens(raw));
            if (w > too_wide) {
                found = end;
                found_width = w;
                break;
            }
        }
        m_reach_from = pos;
        m_reach = found;
        m_reach_width = found_width;
        return found;
    }

    std::string_view m_text;
    const std::vector<Opportunity>& m_opportunities;
    const std::vector<std::size_t>& m_musts;
    const TextFitting& m_fitting;
    TextMetrics& m_metrics;
    Hyphenator* m_hyphenator;
    float m_size;
    bool m_cut { false };
    bool m_hyphenate { true };
    std::size_t m_reach_from { None };
    std::size_t m_reach { 0 };
    float m_reach_width { 0 }; // of the prefix that ends at m_reach; 0: the paragraph's end
};

Breaks breaks_of(std::string_view text, std::string_view language, bool address_breaks)
{
    Breaks out;
    auto breaks = LineBreaker::breaks(text, language);
    if (address_breaks)
        for (std::size_t i = 1; i + 1 < text.size(); ++i) {
            // Never next to a space or a line's end, which the rules already handle.
            const bool inside = text[i - 1] != ' ' && text[i + 1] != ' ' && text[i - 1] != '\n' && text[i + 1] != '\n';
            if (!inside)
                continue;
            if ((text[i] == '/' || text[i] == '@') && breaks[i] == Break::No)
                breaks[i] = Break::Allow;
            if (text[i] == '.' && breaks[i - 1] == Break::No)
                breaks[i - 1] = Break::Allow;
        }
    for (std::size_t i = 0; i < breaks.size(); ++i)
        if (breaks[i] == Break::Must || breaks[i] == Break::Allow)
            out.all.push_back({ i + 1, breaks[i] == Break::Must });
    if (!text.empty() && (out.all.empty() || out.all.back().end != text.size()))
        out.all.push_back({ text.size(), true });
    for (std::size_t i = 0; i < out.all.size(); ++i)
        if (out.all[i].must)
            out.musts.push_back(i);
    return out;
}

}

TextLayout TextLayout::fit(std::string_view plain, const TextFitting& f, TextMetrics& metrics)
{
    const float max_size = f.max_size > 0 ? f.max_size : 1;
    const float min_size = f.min_size > 0 && f.min_size < max_size ? f.min_size : max_size;
    const Breaks breaks = breaks_of(plain, f.language, f.address_breaks);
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

    // Lays out at one size; `last` allows cutting words and ends the text with "…";
    // `hyphenate` lets lines end in a hyphen at a dictionary point.
    auto at = [&](float size, bool last, bool hyphenate = true) {
        TextLayout l;
        l.font_size = size;
        l.line_height = metrics.line_height(size, f.bold);
        l.line_step = l.line_height * f.line_spacing;
        if (plain.empty())
            return l;
        const std::size_t limit = line_limit(l);
        Breaker breaker(plain, breaks, f, metrics, hyphenator, size);
        breaker.set_hyphenate(hyphenate);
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

    // A bounded text (a line count or a box) shrinks within its range before any word is
    // hyphenated: first the largest size at which it fits whole, words unbroken; only when none
    // does, the largest at which it fits with hyphens; at the smallest size it is cut. A text
    // that grows downwards keeps its size and hyphenates, as a page of running text does.
    const bool bounded = f.height > 0 || f.max_lines > 0;
    // A growing text hyphenates only where that saves a line: "Café" / "Pasticceria" /
    // "Centrale", not "Café Pastic-" / "ceria Cen-" / "trale".
    auto growing = [&]() -> std::optional<TextLayout> {
        TextLayout first = at(max_size, false, true);
        if (!first.fits)
            return std::nullopt;
        const bool hyphens = std::any_of(first.lines.begin(), first.lines.end(),
            [](const LaidLine& l) { return l.ending == LaidLine::Ending::Hyphen; });
        if (hyphens)
            if (TextLayout whole = at(max_size, false, false); whole.fits && whole.lines.size() <= first.lines.size())
                return whole;
        return first;
    };
    if (max_size <= min_size) {
        // A bounded one at one size too: "Il Comune" on two lines, not "Il Co-" and "mune".
        if (bounded) {
            if (TextLayout whole = at(max_size, false, false); whole.fits)
                return whole;
        } else if (auto laid = growing()) {
            return *laid;
        }
        return at(max_size, true);
    }
    if (!bounded)
        if (auto laid = growing())
            return *laid;
    TextLayout first = at(max_size, false, false);
    if (first.fits)
        return first;

    // Whole pixels between the two sizes, largest first; fitting is taken as monotonic.
    const float ppu = std::max(metrics.pixels_per_unit(), 0.001f);
    auto largest_fitting = [&](bool hyphenate) {
        int hi = int(std::ceil(max_size * ppu - Slack)) - 1;
        int lo = int(std::floor(min_size * ppu + Slack)) + 1;
        int best = -1;
        while (lo <= hi) {
            int mid = lo + (hi - lo) / 2;
            if (at(float(mid) / ppu, false, hyphenate).fits) {
                best = mid;
                lo = mid + 1;
            } else {
                hi = mid - 1;
            }
        }
        return best;
    };
    if (bounded) {
        if (int whole = largest_fitting(false); whole > 0)
            return at(float(whole) / ppu, false, false);
        if (TextLayout whole = at(min_size, false, false); whole.fits)
            return whole;
    }
    if (TextLayout hyphenated = at(max_size, false, true); hyphenated.fits)
        return hyphenated;
    if (int best = largest_fitting(true); best > 0)
        return at(float(best) / ppu, false, true);
    return at(min_size, true);
}

}
