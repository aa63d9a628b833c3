// Search over a large guide: 2,000 cards in 100 lists, three languages, descriptions of
// about 300 characters. Measures the index build from the walked records (goal: at most
// 50 ms) and a query per keystroke while queries are typed letter by letter (goal: at most
// 2 ms, and at most half of a linear scan of the same folded texts, measured in the same run).
#include "app/search/GuideSources.h"
#include "app/search/SearchFold.h"
#include "app/search/SearchIndex.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>

namespace {

using namespace guida;
using namespace guida::search;
using Clock = std::chrono::steady_clock;

constexpr int Cards = 2000, Lists = 100, Languages = 3;

// A vocabulary per language, from syllables; Italian and German carry accents and ß so the
// fold's Unicode path is part of the work.
std::vector<std::string> vocabulary(int language, std::mt19937& rng)
{
    static const std::vector<std::vector<std::string>> syllables = {
        { "ca", "ffè", "ro", "ma", "ne", "ti", "là", "so", "pi", "zza", "to", "ri", "cit", "tà", "lo", "mu", "ra", "ge" },
        { "the", "wa", "ter", "shop", "ing", "ton", "ly", "mar", "ket", "hall", "ro", "ad", "sea", "son", "pe", "ry" },
        { "stra", "ße", "ü", "ber", "gen", "mei", "nde", "hof", "ö", "ffen", "zeit", "wald", "ka", "stel", "ä", "mter" },
    };
    const auto& s = syllables[std::size_t(language)];
    std::uniform_int_distribution<std::size_t> pick(0, s.size() - 1);
    std::uniform_int_distribution<int> length(2, 4);
    std::vector<std::string> words;
    for (int i = 0; i < 3000; ++i) {
        std::string w;
        for (int k = length(rng); k > 0; --k)
            w += s[pick(rng)];
        words.push_back(w);
    }
    return words;
}

std::string phrase(const std::vector<std::string>& words, std::size_t chars, std::mt19937& rng, bool capital)
{
    std::uniform_int_distribution<std::size_t> pick(0, words.size() - 1);
    std::string out;
    while (out.size() < chars) {
        if (!out.empty())
            out += rng() % 9 == 0 ? ", " : " ";
        out += words[pick(rng)];
    }
    if (capital && !out.empty() && out[0] >= 'a' && out[0] <= 'z')
        out[0] = char(out[0] - 'a' + 'A');
    return out;
}

struct Guide {
    std::vector<SchedaPtr> schede;
    std::vector<VociPtr> liste;
    std::vector<ResourceList> categories;

    Guide()
    {
        std::mt19937 rng(7);
        std::vector<std::vector<std::string>> words;
        for (int l = 0; l < Languages; ++l)
            words.push_back(vocabulary(l, rng));
        auto texts = [&](std::size_t chars, bool capital) {
            std::vector<std::string> t;
            for (int l = 0; l < Languages; ++l)
                t.push_back(phrase(words[std::size_t(l)], chars, rng, capital));
            return t;
        };
        for (int c = 0; c < 7; ++c)
            categories.push_back(make_resource_list());
        for (int l = 0; l < Lists; ++l) {
            auto v = std::make_shared<classVoci>();
            v->id = l;
            v->categoria = texts(16, true);
            v->list_of_resources = make_resource_list();
            for (int k = 0; k < Cards / Lists; ++k) {
                auto s = std::make_shared<classScheda>();
                s->id = int(schede.size());
                s->titolo = texts(24, true);
                s->categoria = texts(18, true);
                s->descrizione = texts(300, true);
                v->list_of_resources->push_back({ s->id, -1, nullptr });
                schede.push_back(s);
            }
            categories[std::size_t(l % 7)]->push_back({ -1, l, nullptr });
            liste.push_back(v);
        }
    }
};

// The same matching, done by reading every folded text: each word looked for as a whole word
// (the last as a word start) in the title, then the caption, then the description.
class LinearScan {
public:
    explicit LinearScan(const std::vector<Source>& sources)
    {
        for (std::size_t r = 0; r < sources.size(); ++r) {
            const Source& s = sources[r];
            std::size_t languages = 1;
            for (auto* l : { s.titolo, s.categoria, s.descrizione })
                if (l)
                    languages = std::max(languages, l->size());
            m_first.push_back(m_cells.size());
            m_languages.push_back(languages);
            m_kinds.push_back(s.kind);
            m_ids.push_back(s.id);
            for (std::size_t k = 0; k < languages; ++k) {
                Cell cell;
                const std::vector<std::string>* fields[] = { s.titolo, s.categoria, s.descrizione };
                for (int f = 0; f < 3; ++f) {
                    cell.field[f].assign(1, ' ');
                    if (fields[f] && !fields[f]->empty())
                        fold_append(k < fields[f]->size() ? (*fields[f])[k] : (*fields[f])[0], cell.field[f]);
                }
                m_cells.push_back(std::move(cell));
            }
        }
    }

    // The records that match, as (kind, id), in record order.
    std::vector<std::pair<int, int>> search(std::string_view query, int language) const
    {
        std::vector<std::pair<int, int>> found;
        auto words = folded_words(query);
        if (words.empty())
            return found;
        std::vector<std::string> needles;
        std::string start = " ";
        for (std::size_t j = 0; j < words.size(); ++j) {
            const char* after = j + 1 < words.size() ? " " : "";
            needles.push_back(std::string(" ").append(words[j]).append(after));
            start.append(words[j]).append(after);
        }
        std::vector<int> ranks[2];
        for (std::size_t r = 0; r < m_first.size(); ++r) {
            std::size_t chosen = language >= 0 && std::size_t(language) < m_languages[r] ? std::size_t(language) : 0;
            int best = -1;
            for (std::size_t k = 0; k < m_languages[r]; ++k) {
                int rank = rank_of(m_cells[m_first[r] + k], needles, start);
                if (k == chosen && rank >= 0) {
                    best = rank;
                    break;
                }
                if (rank >= 0 && (best < 0 || rank < best))
                    best = rank;
            }
            if (best >= 0) {
                ranks[0].push_back(best);
                found.emplace_back(int(m_kinds[r]), m_ids[r]);
            }
        }
        benchmark::DoNotOptimize(ranks);
        return found;
    }

private:
    struct Cell {
        std::string field[3];
    };
    std::vector<Kind> m_kinds;
    std::vector<int> m_ids;
    static int rank_of(const Cell& c, const std::vector<std::string>& needles, const std::string& start)
    {
        int worst = 0;
        for (auto& n : needles) {
            int f = 0;
            while (f < 3 && c.field[f].find(n) == std::string::npos)
                ++f;
            if (f == 3)
                return -1;
            worst = std::max(worst, f);
        }
        return worst == 0 && c.field[0].compare(0, start.size(), start) == 0 ? 0 : worst + 1;
    }
    std::vector<Cell> m_cells;
    std::vector<std::size_t> m_first, m_languages;
};

void BM_SearchIndexBuild(benchmark::State& state)
{
    Guide guide;
    SearchIndex index;
    for (auto _ : state) {
        index.build(guide_sources(guide.categories, guide.schede, guide.liste));
        benchmark::DoNotOptimize(index);
    }
    state.counters["records"] = double(index.size());
    state.counters["words"] = double(index.vocabulary_size());
}
BENCHMARK(BM_SearchIndexBuild)->Unit(benchmark::kMillisecond);

void BM_SearchPerKeystroke(benchmark::State& state)
{
    Guide guide;
    SearchIndex index;
    auto sources = guide_sources(guide.categories, guide.schede, guide.liste);
    index.build(sources);
    LinearScan scan(sources);

    // Typed letter by letter: a card's Italian title, two words of a description in the
    // other order, an English title while Italian is chosen, and a query that finds nothing.
    const auto& s = *guide.schede[1234];
    auto first_words = [](const std::string& t, int n) {
        auto w = folded_words(t);
        std::string out;
        for (int i = 0; i < n && i < int(w.size()); ++i)
            out.append(i ? " " : "").append(w[std::size_t(i)]);
        return out;
    };
    auto d = folded_words(s.descrizione[0]);
    const std::vector<std::string> queries = { first_words(s.titolo[0], 2), std::string(d[5]).append(" ").append(d[2]), first_words(s.titolo[1], 2), "zzqx volo" };
    std::vector<std::string> keystrokes;
    for (auto& q : queries)
        for (std::size_t n = 1; n <= q.size(); ++n)
            keystrokes.push_back(q.substr(0, n));

    double index_s = 0, scan_s = 0, worst_s = 0;
    std::size_t searches = 0, mismatches = 0;
    for (auto _ : state) {
        for (auto& k : keystrokes) {
            auto t0 = Clock::now();
            auto hits = index.search(k, 0);
            auto t1 = Clock::now();
            auto scanned = scan.search(k, 0);
            auto t2 = Clock::now();
            benchmark::DoNotOptimize(hits);
            // The same records, whatever the order each ranks them in; the scan matches exactly,
            // and what the index finds by forgiving a typo comes after its exact matches.
            std::vector<std::pair<int, int>> indexed;
            for (const auto& hit : hits)
                if (!hit.forgiven)
                    indexed.emplace_back(int(hit.kind), hit.id);
            std::sort(indexed.begin(), indexed.end());
            std::sort(scanned.begin(), scanned.end());
            mismatches += indexed != scanned;
            double one = std::chrono::duration<double>(t1 - t0).count();
            index_s += one;
            worst_s = std::max(worst_s, one);
            scan_s += std::chrono::duration<double>(t2 - t1).count();
            ++searches;
        }
    }
    state.counters["keystrokes"] = double(keystrokes.size());
    state.counters["index_ms"] = index_s * 1000 / double(searches);
    state.counters["worst_ms"] = worst_s * 1000;
    state.counters["scan_ms"] = scan_s * 1000 / double(searches);
    state.counters["ratio"] = scan_s > 0 ? index_s / scan_s : 0;
    state.counters["mismatches"] = double(mismatches);
}
BENCHMARK(BM_SearchPerKeystroke)->Unit(benchmark::kMillisecond)->Iterations(5);

}

BENCHMARK_MAIN();
