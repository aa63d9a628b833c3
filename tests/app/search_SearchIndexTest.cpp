// The search index on a small guide: folding, word order, the prefix rule, ranking, the
// chosen language against the others, and the queries that must find nothing.
#include "app/search/SearchFold.h"
#include "app/search/SearchIndex.h"

#include <gtest/gtest.h>

#include <map>

using namespace guida::search;

namespace {

using Texts = std::vector<std::string>;

// One guide entry. Each Texts vector holds one text per language, in the order given below, and
// may be shorter than the number of languages. An empty categoria or descrizione stands for a
// field the entry doesn't have; SetUp passes it to the index as a null pointer.
struct Record {
    std::string tag;
    Kind kind;
    Texts titolo, categoria, descrizione;
};

// Walk order as the structure gives it. Languages: Italian, English, German.
const std::vector<Record> Guide = {
    { "bar", Kind::Scheda, { "Bar Caffè Centrale", "Central Café", "Zentrales Café" }, { "Caffè Centrale", "Central café", "Café" },
        { "Colazioni e aperitivi in piazza", "Breakfast and aperitifs in the square", "Frühstück an der Straße" } },
    { "uffici", Kind::Lista, { "Uffici comunali", "Town hall offices", "Ämter der Gemeinde" }, {}, {} },
    { "farmacia", Kind::Scheda, { "Farmacia Comunale", "Town Pharmacy", "Gemeindeapotheke" }, { "Farmacia", "Pharmacy", "Apotheke" },
        { "Aperta anche la domenica, misurazione della pressione", "Open on Sundays too", "Auch sonntags geöffnet" } },
    { "anagrafe", Kind::Scheda, { "Anagrafe e stato civile", "Registry office", "Einwohnermeldeamt" }, { "Anagrafe", "Registry", "Meldeamt" },
        { "Carta d'identità, cambi di residenza", "Identity cards, change of address", "Personalausweis, Straße der Gemeinde 5" } },
    { "ristorante", Kind::Scheda, { "Ristorante La Torre", "La Torre restaurant", "Restaurant La Torre" }, { "La Torre", "La Torre", "La Torre" },
        { "Cucina toscana, caffè e dolci", "Tuscan cooking, coffee and cakes", "Toskanische Küche" } },
    { "torre", Kind::Scheda, { "Torre civica", "Civic tower", "Bürgerturm" }, { "Torre", "Tower", "Turm" }, { "Vista sul borgo", "", "" } },
    { "museo", Kind::Scheda, { "Museo civico", "Town museum", "Stadtmuseum" }, { "Museo della Torre", "Tower museum", "Turmmuseum" },
        { "Reperti etruschi", "Etruscan finds", "Etruskische Funde" } },
    { "mura", Kind::Scheda, { "Le mura", "The walls", "Die Mauern" }, { "Mura", "Walls", "Mauern" },
        { "Passeggiata con vista sulla torre", "A walk with a view of the tower", "Spaziergang mit Blick auf den Turm" } },
    // Only one language: every language shows its Italian text.
    { "proloco", Kind::Scheda, { "Pro Loco" }, { "Pro Loco" }, { "Informazioni turistiche" } },
};

// What one hit must look like. The defaults describe an exact match in the chosen language, so
// most rows name just a tag and a rank. other_language is -1 for the chosen language, otherwise
// the number of the language whose text matched: "pharmacy" asked in Italian expects 1, English.
struct Expected {
    std::string tag;
    Rank rank;
    int other_language { -1 };
    bool forgiven { false };
};

// One row of the query table. The order of expected counts, since it is the ranking under test,
// and an empty list means the query must find nothing.
struct Case {
    const char* what;
    std::string query;
    int language;
    std::vector<Expected> expected;
};

// Builds a new index from Guide before each test, so a test may rebuild or clear it without
// touching the others. Hits carry a kind and a number, which m_tags turns back into the readable
// tags used in the tables.
class SearchIndexTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::vector<Source> sources;
        for (std::size_t i = 0; i < Guide.size(); ++i) {
            const Record& r = Guide[i];
            int id = int(i) * 10; // numbers are not positions: the index must carry them through
            m_tags[{ r.kind, id }] = r.tag;
            // The source carries the addresses of the texts inside Guide, not copies. r is a
            // reference to the element, so these addresses stay valid after the loop; a copied
            // Record would leave them dangling at the end of each pass.
            sources.push_back({ r.kind, id, &r.titolo, r.categoria.empty() ? nullptr : &r.categoria,
                r.descrizione.empty() ? nullptr : &r.descrizione });
        }
        index.build(sources);
    }
    // Runs a query and rewrites its hits as Expected values in the order the index returned them.
    // The at() lookup throws if a hit carries a kind and number pair that was not put in, so a
    // mangled number can't pass unnoticed.
    std::vector<Expected> found(const std::string& query, int language) const
    {
        std::vector<Expected> out;
        for (const Hit& h : index.search(query, language))
            out.push_back({ m_tags.at({ h.kind, h.id }), h.rank, h.other_language, h.forgiven });
        return out;
    }
    SearchIndex index;
    std::map<std::pair<Kind, int>, std::string> m_tags;
};

// Writes a result list as one string, so that a single comparison covers tags, ranks, languages,
// forgiveness and order, and a failure prints both lists in full. The forgiven English hit for
// "pharmcy" reads "farmacia/", its rank number, then "@1~ ". An empty list gives an empty string.
std::string show(const std::vector<Expected>& v)
{
    std::string s;
    for (auto& e : v) {
        s.append(e.tag).append("/").append(std::to_string(int(e.rank)));
        // Zero is a real language number here: "anagrafe" asked in English matches the Italian
        // text and must show "@0". Only -1 leaves the mark out.
        if (e.other_language >= 0)
            s.append("@").append(std::to_string(e.other_language));
        s.append(e.forgiven ? "~ " : " ");
    }
    return s;
}

}

// The folded form ends every word with one space, the last one included, and a run of separators
// gives a single break: two spaces between words fold like one, and an apostrophe splits
// "dell'Arte" into two words. Text without letters or digits folds to nothing at all, not to a
// lone space.
TEST(SearchFold, DecomposesFoldsCaseAndDropsMarksAndTags)
{
    struct FoldCase {
        std::string text, folded;
    };
    const FoldCase cases[] = {
        { "Caffè", "caffe " },
        { "STRASSE Straße", "strasse strasse " },
        { "Città dell'Arte", "citta dell arte " },
        { "Ölmühle  Übersee", "olmuhle ubersee " },
        { "ﬁnestra", "finestra " },            // a ligature reads as its letters
        { "Ca\u00adsa", "casa " },              // a soft hyphen is ignorable, not a break
        { "A.S.D. 1°", "a s d 1 " },
        { "<color=red>Caf</color>fè", "caffe " }, // what the label shows, tags left out
        { "İstanbul", "istanbul " },
        { "", "" },
        { " ,;. ", "" },
        { "x\xff" "y", "x y " },                // a broken byte separates, never stops the fold
    };
    for (auto& c : cases) {
        // A new string for each case, because fold_append adds to what is already there.
        std::string out;
        fold_append(c.text, out);
        EXPECT_EQ(out, c.folded) << c.text;
    }
}

// Several rows work in pairs that pin down one rule from both sides. "farm comunale" finds nothing
// because only the last word may be a prefix, while "farmacia comun" matches. "centrale piazza"
// ranks as Description although "centrale" is in the title: the weakest field needed decides.
// "comunal" gives two equal ranks, so uffici comes before farmacia as in Guide. "civica" matches
// "civico" with one letter changed, and that forgiven hit follows the exact one; "tore" is also
// one letter from "torre" but too short to be forgiven.
TEST_F(SearchIndexTest, TableOfQueries)
{
    const Case cases[] = {
        { "accent and case ignored", "caffe", 0, { { "bar", Rank::TitleWords }, { "ristorante", Rank::Description } } },
        { "query with the accent", "CAFFÈ", 0, { { "bar", Rank::TitleWords }, { "ristorante", Rank::Description } } },
        { "title start", "bar", 0, { { "bar", Rank::TitleStart } } },
        { "two words in order", "bar caffe", 0, { { "bar", Rank::TitleStart } } },
        { "two words the other way", "caffe bar", 0, { { "bar", Rank::TitleWords } } },
        { "words in two fields", "centrale piazza", 0, { { "bar", Rank::Description } } },
        { "prefix of the last word", "farm", 0, { { "farmacia", Rank::TitleStart } } },
        { "prefix only for the last word", "farm comunale", 0, {} },
        { "whole words before the last", "farmacia comun", 0, { { "farmacia", Rank::TitleStart } } },
        { "a list by its name", "uffici", 0, { { "uffici", Rank::TitleStart } } },
        { "ties keep the walk order", "comunal", 0, { { "uffici", Rank::TitleWords }, { "farmacia", Rank::TitleWords } } },
        { "ranking: start, title word, caption, description", "torre", 0,
            { { "torre", Rank::TitleStart }, { "ristorante", Rank::TitleWords }, { "museo", Rank::Categoria }, { "mura", Rank::Description } } },
        { "sharp s folds to ss", "strasse", 0, { { "bar", Rank::Description, 2 }, { "anagrafe", Rank::Description, 2 } } },
        { "a word only in English while Italian is chosen", "pharmacy", 0, { { "farmacia", Rank::TitleWords, 1 } } },
        { "the same word with English chosen", "pharmacy", 1, { { "farmacia", Rank::TitleWords } } },
        { "Italian word with English chosen", "anagrafe", 1, { { "anagrafe", Rank::TitleStart, 0 } } },
        { "chosen language first, then the others", "tower", 0,
            { { "torre", Rank::TitleWords, 1 }, { "museo", Rank::Categoria, 1 }, { "mura", Rank::Description, 1 } } },
        { "a language beyond the texts reads the first", "pro loco", 1, { { "proloco", Rank::TitleStart } } },
        { "a language number out of range reads the first", "farmacia", 7, { { "farmacia", Rank::TitleStart } } },
        { "no result", "zzz", 0, {} },
        { "one word missing", "caffe zzz", 0, {} },
        { "empty query", "", 0, {} },
        { "punctuation only", " ,. ", 0, {} },
        { "a prefix inside a word does not match", "affe", 0, {} },
        { "one letter left out", "ristornte", 0, { { "ristorante", Rank::TitleStart, -1, true } } },
        { "one letter added", "farmaccia", 0, { { "farmacia", Rank::TitleStart, -1, true } } },
        { "one letter changed, before the last word", "farmacie comunale", 0, { { "farmacia", Rank::TitleStart, -1, true } } },
        { "two letters swapped", "farmaica", 0, { { "farmacia", Rank::TitleStart, -1, true } } },
        { "exact matches before forgiven ones", "civica", 0,
            { { "torre", Rank::TitleWords }, { "museo", Rank::TitleWords, -1, true } } },
        { "two typos are not forgiven", "fremacia", 0, {} },
        { "a word of four letters is not forgiven", "tore", 0, {} },
        { "a forgiven word in another language", "pharmcy", 0, { { "farmacia", Rank::TitleWords, 1, true } } },
    };
    for (const Case& c : cases) {
        auto got = found(c.query, c.language);
        EXPECT_EQ(show(got), show(c.expected)) << c.what << " (\"" << c.query << "\")";
    }
}

// A second build must drop the old entries instead of adding to them, so "caffe" stops matching.
// The new entry has neither caption nor description, which shows that a title alone is enough to
// be found.
TEST_F(SearchIndexTest, RebuildReplacesAndClearMatchesNothing)
{
    EXPECT_EQ(index.size(), Guide.size());
    // Kept in a named variable because the source takes its address; it lives until the end of the
    // test, past the last search.
    Texts t { "Nuovo" };
    index.build({ { Kind::Scheda, 5, &t, nullptr, nullptr } });
    EXPECT_TRUE(index.search("caffe", 0).empty());
    // Stops the test here if the count is wrong, since the next line reads the first element.
    ASSERT_EQ(index.search("nuo", 0).size(), 1u);
    EXPECT_EQ(index.search("nuo", 0)[0].id, 5);
    index.clear();
    EXPECT_TRUE(index.search("nuo", 0).empty());
}
