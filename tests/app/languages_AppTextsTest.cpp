// The app's own words: each sits at its position in the demo's interface-text documents, and
// reading one falls back to the built-in Italian where the municipality's document ends early.
#include "app/languages/AppTexts.h"
#include "app/languages/InterfaceMgr.h"
#include "app/shell/MANAGER.h"
#include "engine/json/JsonDocument.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

namespace guida::testing {
namespace {

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, with no error raised here.
std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(AppTexts, EveryWordIsAtItsPositionInTheDemoDocuments)
{
    // insert() reports false in its second member when the position is already taken, which is how
    // two words sharing one are caught.
    std::set<int> positions;
    for (const AppText& word : app_texts::all)
        EXPECT_TRUE(positions.insert(word.position).second) << word.id << " shares position " << word.position;
    // The words follow each other with no gap, so the document can list them in order.
    ASSERT_FALSE(positions.empty());
    // Last minus first plus one equals the count only when there is no gap: 4, 5, 6 gives 3 for
    // three words, while 4, 6 gives 3 for two. The set must not be empty, since its ends are read
    // here.
    EXPECT_EQ(*positions.rbegin() - *positions.begin() + 1, int(positions.size()));

    for (const char* doc : { "/content/demo/1/home_interface.json", "/content/demo/2/home_interface.json" }) {
        SCOPED_TRACE(doc);
        auto parsed = engine::JsonDocument::parse(read_file(std::string(GUIDA_SOURCE_DIR) + doc));
        ASSERT_TRUE(parsed) << parsed.error();
        engine::JsonNode entries = parsed.value().root();
        // Positions count from 1, so the highest one is also the number of entries; an entry added
        // after the last word fails here.
        EXPECT_EQ(int(entries.size()), *positions.rbegin()) << "the document ends with the last word";
        for (const AppText& word : app_texts::all) {
            SCOPED_TRACE(std::string(word.id));
            ASSERT_LE(std::size_t(word.position), entries.size());
            // From a position counted from 1 to an index counted from 0. The check above stops the
            // test before a read past the end.
            engine::JsonNode entry = entries.at(std::size_t(word.position) - 1);
            // An entry is itself a list: its id first, then the text of language 1, which must
            // match the built-in Italian exactly.
            EXPECT_EQ(entry.at(0).as_value(), word.id);
            EXPECT_EQ(entry.at(1).as_value(), word.italian);
        }
    }
}

class AppTextReading : public ::testing::Test {
protected:
    MANAGER manager; // never attached: it holds the chosen language and the texts
    InterfaceMgr holder;

    void SetUp() override
    {
        // app_text gets no controller as an argument, so the fixture's own is put in place for it,
        // with the texts hanging from interfaceHome.
        MANAGER::instance = &manager;
        GuideContent::install(&manager);
        manager.interfaceHome = &holder;
    }
    // The pointer is global and the manager goes away with the fixture, so it is cleared first.
    void TearDown() override { MANAGER::instance = nullptr; }

    // A document of `count` entries whose entry at `position` holds `testo`.
    void texts(std::size_t count, int position, std::vector<std::optional<std::string>> testo)
    {
        // The other entries all say "altro", so a reading one place off shows that word instead of
        // the expected one.
        holder.list_of_interface_texts.assign(count, classTextUI { "x", { "altro" } });
        // With a count of 2 and a position of 3 nothing is replaced, which makes the document that
        // ends before the word.
        if (position >= 1 && std::size_t(position) <= count)
            holder.list_of_interface_texts[std::size_t(position) - 1].testo = std::move(testo);
    }
};

TEST_F(AppTextReading, ChoosesTheLanguageAndFallsBackToTheBuiltInItalian)
{
    const AppText word { 3, "W", "Parola {1}" };
    struct Case {
        const char* what;
        std::size_t count;
        std::vector<std::optional<std::string>> testo;
        const char* idLingua;
        const char* expected;
    };
    // The order of choice is the chosen language's text, then the entry's first text, then the
    // built-in Italian, an empty text counting as none. The value "7" takes the place of {1}
    // whichever text wins.
    const Case cases[] = {
        { "language 2", 3, { "Parola {1}", "Word {1}" }, "2", "Word 7" },
        { "language 1", 3, { "Voce {1}", "Word {1}" }, "1", "Voce 7" },
        { "empty text: the entry's first", 3, { "Voce {1}", "" }, "2", "Voce 7" },
        { "document ends before the word", 2, {}, "2", "Parola 7" },
        { "no texts yet", 0, {}, "1", "Parola 7" },
        { "entry with no text at all", 3, { "", "" }, "2", "Parola 7" },
        { "backslash-n becomes a line break", 3, { "a\\nb {1}" }, "1", "a\nb 7" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        texts(c.count, word.position, c.testo);
        manager.idLingua = c.idLingua;
        EXPECT_EQ(app_text(word, { "7" }), c.expected);
    }
}

TEST_F(AppTextReading, WithoutControllerOrValuesTheTextIsAsBuilt)
{
    // With no controller there is neither a language nor a document, so the built-in text is used
    // and its values are still filled in: {1} takes the first value, {2} the second, and a
    // repeated {1} is replaced each time.
    MANAGER::instance = nullptr;
    GuideContent::install(nullptr);
    EXPECT_EQ(app_text(app_texts::Retry), "Riprova");
    EXPECT_EQ(app_text({ 1, "W", "{1} di {2}" }, { "2", "6" }), "2 di 6");
    EXPECT_EQ(app_text({ 1, "W", "{1} e {1}" }, { "x" }), "x e x");
}

}
}
