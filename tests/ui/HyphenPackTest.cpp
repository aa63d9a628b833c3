// The packed hyphenation dictionary against libhyphen's own reading of Debian's patterns: the
// same automaton (state for state, fallbacks included) and the same points, read at once or a
// state at a time; bytes that are not a whole pack give an error, never a dictionary.
#include "engine/ui/HyphenPack.h"
#include "engine/ui/Hyphenator.h"

#include <hyphen.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace engine;

namespace {

namespace fs = std::filesystem;

struct DictFree {
    void operator()(HyphenDict* d) const
    {
        if (d)
            hnj_hyphen_free(d);
    }
};
using Dict = std::unique_ptr<HyphenDict, DictFree>;

Dict load(const std::string& file)
{
    return Dict(hnj_hyphen_load((fs::path(Hyphenator::dictionary_dir()) / file).c_str()));
}

std::string text_or_null(const char* s) { return s ? std::string("=") + s : std::string("null"); }

// Walks both automata from their start states together, by letter: every pair of states must
// agree on pattern, replacement and letters, and lead to corresponding fallbacks.
void expect_same_automaton(const HyphenDict& a, const HyphenDict& b)
{
    ASSERT_EQ(a.num_states, b.num_states);
    EXPECT_EQ(a.lhmin, b.lhmin);
    EXPECT_EQ(a.rhmin, b.rhmin);
    EXPECT_EQ(a.clhmin, b.clhmin);
    EXPECT_EQ(a.crhmin, b.crhmin);
    EXPECT_EQ(a.utf8, b.utf8);
    EXPECT_EQ(a.nohyphenl, b.nohyphenl);
    EXPECT_EQ(std::string(a.cset), std::string(b.cset));
    std::vector<int> to_b(std::size_t(a.num_states), -1);
    std::vector<int> todo { 0 };
    to_b[0] = 0;
    int mismatches = 0;
    while (!todo.empty() && mismatches < 5) {
        int s = todo.back();
        todo.pop_back();
        const HyphenState& x = a.states[s];
        const HyphenState& y = b.states[to_b[std::size_t(s)]];
        bool same = text_or_null(x.match) == text_or_null(y.match) && text_or_null(x.repl) == text_or_null(y.repl)
            && x.num_trans == y.num_trans;
        for (int t = 0; same && t < x.num_trans; ++t) {
            same = x.trans[t].ch == y.trans[t].ch;
            to_b[std::size_t(x.trans[t].new_state)] = y.trans[t].new_state;
            todo.push_back(x.trans[t].new_state);
        }
        if (!same) {
            ++mismatches;
            ADD_FAILURE() << "state " << s << " differs: " << text_or_null(x.match) << " / " << text_or_null(y.match);
        }
    }
    for (int s = 0; s < a.num_states && mismatches < 5; ++s) {
        int fb = a.states[s].fallback_state;
        int mapped = fb < 0 ? -1 : to_b[std::size_t(fb)];
        if (to_b[std::size_t(s)] < 0 || b.states[to_b[std::size_t(s)]].fallback_state != mapped) {
            ++mismatches;
            ADD_FAILURE() << "state " << s << ": fallback " << fb << " is not kept";
        }
    }
    if (a.nextlevel || b.nextlevel) {
        ASSERT_TRUE(a.nextlevel && b.nextlevel) << "one has a second level, the other not";
        expect_same_automaton(*a.nextlevel, *b.nextlevel);
    }
}

std::string points(const HyphenDict& d, const std::string& word)
{
    std::vector<char> hyphens(word.size() + 5, '0');
    char** rep = nullptr;
    int* pos = nullptr;
    int* cut = nullptr;
    hnj_hyphen_hyphenate3(const_cast<HyphenDict*>(&d), word.c_str(), int(word.size()), hyphens.data(), nullptr, &rep, &pos,
        &cut, 2, 3, 2, 3);
    if (rep) {
        for (std::size_t k = 0; k < word.size(); ++k)
            std::free(rep[k]);
        std::free(rep);
    }
    std::free(pos);
    std::free(cut);
    return std::string(hyphens.data(), word.size());
}

struct Case {
    const char* file;
    std::vector<std::string> words;
};

const Case cases[] = {
    { "hyph_it_IT.dic", { "comunicazione", "ristorante", "biblioteca", "manifestazione", "parcheggio", "informazioni" } },
    { "hyph_en_US.dic", { "information", "hyphenation", "restaurant", "accessibility", "municipality", "opening" } },
};

TEST(HyphenPack, DebiansDictionariesComeBackAsTheSameAutomatonReadAtOnceOrAStateAtATime)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Dict original = load(c.file);
        ASSERT_TRUE(original) << Hyphenator::dictionary_dir();
        auto packed = pack_hyphen_dictionary(*original);
        ASSERT_TRUE(packed) << packed.error();

        std::string error;
        Dict whole(unpack_hyphen_dictionary(packed.value(), &error));
        ASSERT_TRUE(whole) << error;
        expect_same_automaton(*original, *whole);

        HyphenUnpacker slices(packed.value());
        int steps = 0;
        while (!slices.step(1))
            ++steps;
        Dict sliced(slices.take());
        ASSERT_TRUE(sliced) << slices.error();
        EXPECT_GT(steps, 1);
        expect_same_automaton(*original, *sliced);

        for (const auto& w : c.words)
            EXPECT_EQ(points(*sliced, w), points(*original, w)) << w;
        // Packing what was read back gives the same bytes: nothing is lost on the way.
        EXPECT_EQ(pack_hyphen_dictionary(*sliced).value(), packed.value());
    }
}

TEST(HyphenPack, BytesThatAreNotAWholePackGiveAnErrorAndNoDictionary)
{
    Dict original = load("hyph_it_IT.dic");
    ASSERT_TRUE(original);
    const std::string packed = pack_hyphen_dictionary(*original).value();

    // Every shorter prefix, and the pack with bytes after it.
    for (std::size_t n = 0; n < packed.size(); ++n) {
        std::string error;
        Dict d(unpack_hyphen_dictionary(packed.substr(0, n), &error));
        ASSERT_FALSE(d) << "a pack cut at " << n << " of " << packed.size() << " bytes was taken";
        EXPECT_FALSE(error.empty()) << n;
    }
    std::string error;
    EXPECT_FALSE(Dict(unpack_hyphen_dictionary(packed + "x", &error)));
    EXPECT_NE(error.find("after"), std::string::npos) << error;
    EXPECT_FALSE(Dict(unpack_hyphen_dictionary("hyph_it_IT.dic\nUTF-8\n", &error)));
    EXPECT_NE(error.find("not a packed"), std::string::npos) << error;

    // Changed bytes: a dictionary or an error, never a fault (the sanitizer build watches), and
    // a dictionary that is taken hyphenates without writing outside the word.
    std::mt19937 random(7);
    for (int round = 0; round < 2000; ++round) {
        std::string bytes = packed;
        for (int k = 0; k < 3; ++k)
            bytes[random() % bytes.size()] = char(random());
        Dict d(unpack_hyphen_dictionary(bytes));
        if (d)
            points(*d, "comunicazione");
    }
}

TEST(HyphenPack, AHyphenatorReadsThePackBesideThePatterns)
{
    std::random_device rd;
    const fs::path dir = fs::temp_directory_path() / ("guida-hyphen-pack-" + std::to_string(rd()));
    fs::create_directories(dir);
    Dict original = load("hyph_en_US.dic");
    ASSERT_TRUE(original);
    {
        std::ofstream(dir / "hyph_en.dic.pack", std::ios::binary) << pack_hyphen_dictionary(*original).value();
        // Patterns that say nothing: points found come from the pack.
        std::ofstream(dir / "hyph_en.dic") << "UTF-8\n";
    }
    Hyphenator& debian = Hyphenator::for_language("en");
    ASSERT_TRUE(debian.available());
    const std::vector<std::size_t> expected = debian.points("hyphenation");
    ASSERT_FALSE(expected.empty());
    Hyphenator packed((dir / "hyph_en.dic").string());
    packed.wait();
    EXPECT_EQ(packed.points("hyphenation"), expected);

    // A pack that does not read: the patterns beside it are read instead.
    std::ofstream(dir / "hyph_en.dic.pack", std::ios::binary | std::ios::trunc) << "GHYP\x02 cut short";
    fs::copy_file(fs::path(Hyphenator::dictionary_dir()) / "hyph_en_US.dic", dir / "hyph_en.dic",
        fs::copy_options::overwrite_existing);
    Hyphenator fallback((dir / "hyph_en.dic").string());
    EXPECT_TRUE(fallback.available());
    EXPECT_EQ(fallback.points("hyphenation"), expected);
    fs::remove_all(dir);
}

}
