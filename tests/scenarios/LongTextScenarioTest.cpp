// Every screen of a copy of the demo whose texts are much longer, in each of its languages, at
// text scale 1 and 2: every shown text lies within its rectangle, and no line ends inside a
// word without a hyphen. Set GUIDA_LONG_TEXT_SHOTS to a folder to keep a screenshot of each
// screen visited.
#include "ScenarioHarness.h"

#include "app/shell/MANAGER.h"
#include "engine/core/Node.h"
#include "engine/storage/Preferences.h"

#include <cstdlib>
#include <set>

using namespace guida::scenario;
namespace fs = std::filesystem;

namespace {

const fs::path Demo = fs::path(GUIDA_SOURCE_DIR) / "content" / "demo";

// What each language's texts get appended: ordinary long words, and in German a compound of
// 40 letters that no line of a phone is wide enough for at a large size.
const char* const Longer[] = {
    " e altre informazioni utilissime per cittadine, cittadini e visitatori",
    " and further indispensable information for residents and visitors",
    " und Bürgerinformationsveranstaltungskalender für Einwohnerinnen und Besucher",
};

std::string longer(const std::string& text, std::size_t language) { return text + Longer[std::min<std::size_t>(language, 2)]; }

// Titles, captions and descriptions of every card and list, each language made longer.
void lengthen_entries(json& node)
{
    if (node.is_object()) {
        for (const char* key : { "categoria", "titolo", "descrizione" })
            if (node.contains(key) && node[key].is_array())
                for (std::size_t i = 0; i < node[key].size(); ++i)
                    if (node[key][i].is_string()) {
                        std::string t = longer(node[key][i].get<std::string>(), i);
                        node[key][i] = std::string(key) == "descrizione" ? t + " " + t : t;
                    }
        for (auto& [k, v] : node.items())
            lengthen_entries(v);
    } else if (node.is_array()) {
        for (auto& v : node)
            lengthen_entries(v);
    }
}

std::vector<std::uint8_t> read(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), {} };
}

void write_long_text_demo(Scenario& s)
{
    for (auto& e : fs::recursive_directory_iterator(Demo))
        if (e.is_regular_file())
            s.write(fs::relative(e.path(), Demo).string(), read(e.path()));
    json structure = json::parse(std::ifstream(Demo / "2" / "struttura_comune.json"));
    lengthen_entries(structure);
    s.write("2/struttura_comune.json", structure.dump());
    for (const char* file : { "1/home_interface.json", "2/home_interface.json" }) {
        json texts = json::parse(std::ifstream(Demo / file));
        for (auto& entry : texts) {
            std::size_t language = 0;
            for (auto& [key, value] : entry.items())
                if (key != "id" && value.is_string())
                    value = longer(value.get<std::string>(), language++);
        }
        s.write(file, texts.dump());
    }
}

bool is_letter_byte(unsigned char c) { return std::isalnum(c) || c >= 0xC3; } // UTF-8 leads of accented letters

// The text without its colour tags and soft hyphens: what the lines are cut from.
std::string plain_of(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        if (text.compare(i, 7, "<color=") == 0 || text.compare(i, 8, "</color>") == 0) {
            std::size_t close = text.find('>', i);
            if (close != std::string::npos) {
                i = close + 1;
                continue;
            }
        }
        if (text.compare(i, 2, "\xC2\xAD") == 0) {
            i += 2;
            continue;
        }
        out += text[i++];
    }
    return out;
}

// A line that ends inside a word of the text (a letter on both sides of the break) without a
// hyphen drawn; lines ending in "…" end the text.
std::vector<std::string> broken_words(const std::string& text, const json& lines)
{
    const std::string plain = plain_of(text);
    std::vector<std::string> out;
    std::size_t cursor = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string line = lines[i];
        if (line.size() >= 3 && line.compare(line.size() - 3, 3, "\xE2\x80\xA6") == 0)
            break;
        std::size_t at = plain.find(line, cursor);
        bool drawn_hyphen = false;
        if (at == std::string::npos && !line.empty() && line.back() == '-') {
            line.pop_back();
            at = plain.find(line, cursor);
            drawn_hyphen = true;
        }
        if (at == std::string::npos) {
            out.push_back("\"" + lines[i].get<std::string>() + "\" is not in the text");
            break;
        }
        const std::size_t end = at + line.size();
        if (!drawn_hyphen && !line.empty() && end < plain.size() && is_letter_byte(static_cast<unsigned char>(line.back()))
            && is_letter_byte(static_cast<unsigned char>(plain[end])))
            out.push_back("\"" + line + "|" + plain.substr(end, 8) + "\" breaks a word without a hyphen");
        cursor = end;
    }
    return out;
}

struct Findings {
    std::vector<std::string> faults;
    std::size_t texts { 0 };
    std::size_t ellipses { 0 };
    std::size_t hyphenated { 0 };
};

void check_texts(const json& node, const std::string& where, Findings& f)
{
    if (!node.value("active", false))
        return;
    if (node.contains("lines") && !node["lines"].empty()) {
        ++f.texts;
        const auto& size = node["size"];
        const auto& extent = node["textSize"];
        const std::string name = where + " " + node["name"].get<std::string>() + " \"" + node["text"].get<std::string>().substr(0, 40) + "\"";
        if (extent[0].get<double>() > size[0].get<double>() + 0.5 || extent[1].get<double>() > size[1].get<double>() + 0.5)
            f.faults.push_back(name + ": text " + extent.dump() + " outside its rectangle " + size.dump());
        const auto& lines = node["lines"];
        for (auto& line : lines) {
            const std::string l = line;
            if (l.size() >= 3 && l.compare(l.size() - 3, 3, "\xE2\x80\xA6") == 0) {
                ++f.ellipses;
                if (std::getenv("GUIDA_LONG_TEXT_ELLIPSES"))
                    std::cout << "ellipsis: " << name << "\n";
            }
            if (!l.empty() && l.back() == '-')
                ++f.hyphenated;
        }
        for (auto& fault : broken_words(node["text"], lines))
            f.faults.push_back(name + ": " + fault);
    }
    for (auto& c : node["children"])
        check_texts(c, where, f);
}

class LongText : public ::testing::TestWithParam<float> {
protected:
    Scenario s;
    Findings findings;
    std::string where;
    int shot { 0 };

    json tree()
    {
        for (auto& e : s.run_line("dump"))
            if (e["event"] == "tree")
                return e["root"];
        ADD_FAILURE() << "no tree";
        return {};
    }
    void check(const std::string& screen)
    {
        s.run_line("frames 3");
        check_texts(tree(), where + " " + screen, findings);
        if (const char* dir = std::getenv("GUIDA_LONG_TEXT_SHOTS")) {
            std::string scale = GetParam() == 1 ? "1" : "2";
            s.run_line("screenshot " + (fs::path(dir) / (where.substr(0, where.find(' ')) + "-x" + scale + "-" + std::to_string(shot++) + "-" + screen + ".png")).string());
        }
    }
    json screens() { return s.state()["screens"]; }
};

TEST_P(LongText, EveryTextOfEveryScreenFitsAndBreaksWordsOnlyAtHyphens)
{
    write_long_text_demo(s);
    s.start({ "--text-scale", std::to_string(GetParam()) });
    where = "italiano (loading)";
    s.run_line("frames 2");
    check("loading");
    ASSERT_EQ(s.ready(), "ready");

    const std::vector<std::string> languages = { "italiano", "english", "deutsch" };
    const char* categories[] = { "BtnNotizie", "BtnMangiare", "BtnShop", "BtnSport", "BtnServizi", "BtnProdotti", "BtnEventi" };
    for (std::size_t k = 0; k < languages.size(); ++k) {
        where = languages[k];
        s.run({ "tap BtnLingue", "tap Flag#" + std::to_string(k), "frames 5" });
        ASSERT_EQ(s.state()["idLingua"], std::to_string(k + 1));
        check("home");
        s.run({ "tap BtnLingue", "frames 2" });
        check("flags");
        s.run({ "tap BtnLingue", "frames 2" });
        for (const char* category : categories) {
            s.run({ std::string("tap ") + category, "frames 40" });
            check(category);
            if (screens()["voci"] && !screens()["scheda"]) {
                // The first entry: a card, or a list of its own.
                s.run({ "tap Voce#0", "frames 60" });
                check(std::string(category) + "-first");
            }
            if (screens()["scheda"] && s.state()["scheda"]["btnMappa"] == true) {
                s.run({ "tap BtnMappa", "frames 30" });
                if (screens()["mappa"]) {
                    check(std::string(category) + "-map");
                    s.run({ "tap BtnBackFromMap", "frames 5" });
                }
            }
            s.run({ "tap BtnBackToHome", "frames 5" });
        }
        s.run({ "tap Link-3", "frames 10" });
        if (screens()["webview"]) {
            check("webview");
            s.run({ "tap BtnCloseWebView", "frames 5" });
        }
    }

    // The no-connection notice over the loading screen, in the last language, as a first start
    // without the service would show it.
    guida::MANAGER* m = guida::MANAGER::instance;
    ASSERT_TRUE(m && m->pnlLOADING && m->pnlLoadingNoInternet);
    m->pnlLOADING->set_shown(true);
    m->pnlLoadingNoInternet->set_shown(true);
    check("no-connection");

    EXPECT_GT(findings.texts, 200u);
    EXPECT_GT(findings.hyphenated, 0u);
    std::string all;
    for (auto& f : findings.faults)
        all += "\n  " + f;
    EXPECT_TRUE(findings.faults.empty()) << findings.faults.size() << " faults:" << all;
    std::cout << "texts checked " << findings.texts << ", hyphenated lines " << findings.hyphenated << ", ellipses " << findings.ellipses << "\n";
}

INSTANTIATE_TEST_SUITE_P(TextScale, LongText, ::testing::Values(1.0f, 2.0f),
    [](const ::testing::TestParamInfo<float>& info) { return info.param == 1 ? std::string("x1") : std::string("x2"); });

}

namespace {

// The font size of the first active node named `name` inside the node named `within`.
double font_size_of(const json& node, const std::string& name, const std::string& within, bool inside = false)
{
    inside = inside || node.value("name", "") == within;
    if (inside && node.value("name", "") == name && node.value("active", false) && node.contains("fontSize"))
        return node["fontSize"].get<double>();
    for (auto& c : node["children"])
        if (double f = font_size_of(c, name, within, inside); f > 0)
            return f;
    return 0;
}

class TextSizeScenario : public ::testing::Test {
protected:
    void SetUp() override
    {
        s.write_guide(R"({"interfaceId":1,"mangiare":[)" + card("mangiare/r1") + "," + card("mangiare/r2") + "]}");
    }
    double entry_font_size()
    {
        s.run({ "tap BtnMangiare", "frames 5" });
        double size = 0;
        for (auto& e : s.run_line("dump"))
            if (e["event"] == "tree")
                size = font_size_of(e["root"], "txtCategoria", "pnlVoci");
        s.run({ "tap BtnBackToHome", "frames 2" });
        return size;
    }
    Scenario s;
};

TEST_F(TextSizeScenario, TheControlCyclesTheScaleStoresItAndThePlatformScaleWins)
{
    s.start();
    ASSERT_EQ(s.ready(), "ready");
    EXPECT_EQ(s.state()["textScale"], 1.0);
    const double at_one = entry_font_size();
    EXPECT_DOUBLE_EQ(at_one, 46);

    const double steps[] = { 1.5, 2.0, 1.0, 1.5 };
    for (double step : steps) {
        s.run({ "tap BtnTextSize", "frames 2" });
        json state = s.state();
        EXPECT_EQ(state["textScale"], step);
        EXPECT_EQ(state["prefs"]["TextScale"], int(step * 100));
    }
    EXPECT_DOUBLE_EQ(entry_font_size(), at_one * 1.5);

    // A new start keeps the choice; the platform's scale wins over it, and stores nothing.
    s.start();
    ASSERT_EQ(s.ready(), "ready");
    EXPECT_EQ(s.state()["textScale"], 1.5);
    s.start({ "--text-scale", "2" });
    ASSERT_EQ(s.ready(), "ready");
    EXPECT_EQ(s.state()["textScale"], 2.0);
    EXPECT_EQ(s.state()["prefs"]["TextScale"], 150);
    EXPECT_DOUBLE_EQ(entry_font_size(), at_one * 2);

    // A stored value out of range is logged and read as 1.
    s.player().preferences().set_int("TextScale", 500);
    s.start();
    s.run_line("ready 60");
    auto events = s.since(0);
    bool logged = false;
    for (auto& e : events)
        logged = logged || (e["event"] == "log" && e["text"].get<std::string>().find("TextScale 500") != std::string::npos);
    EXPECT_TRUE(logged);
    EXPECT_EQ(s.state()["textScale"], 1.0);
}

TEST_F(TextSizeScenario, LabelsFollowTheChosenLanguage)
{
    s.start();
    ASSERT_EQ(s.ready(), "ready");
    EXPECT_EQ(s.state()["textLanguage"], "it");
    s.run({ "tap BtnLingue", "tap Flag#1", "frames 2" });
    EXPECT_EQ(s.state()["textLanguage"], "en");
    s.run({ "tap BtnLingue", "tap Flag#0", "frames 2" });
    EXPECT_EQ(s.state()["textLanguage"], "it");
}

}
