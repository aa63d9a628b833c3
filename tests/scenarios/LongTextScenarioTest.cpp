// Every screen of a copy of the demo whose texts are much longer, in each of its languages, at
// text scale 1 and 2: every pixel a text draws lies within a text's rectangle, a line ends
// inside a word only with a hyphen, at a dictionary point unless the word is wider than a line,
// and on no screen do most texts end in "…". Set GUIDA_LONG_TEXT_SHOTS to a folder to keep a
// screenshot of each screen visited.
#include "ScenarioHarness.h"

#include "app/shell/MANAGER.h"
#include "engine/core/Node.h"
#include "engine/media/ImageCodec.h"
#include "engine/storage/Preferences.h"
#include "engine/ui/FocusManager.h"
#include "engine/ui/Hyphenator.h"
#include "engine/ui/TextLabel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <tuple>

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

// Letters and the bytes of any non-ASCII character (the accented letters of these languages).
bool is_letter_byte(unsigned char c) { return std::isalnum(c) || c >= 0x80; }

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

// The dictionaries the layout hyphenates with, read here on their own, so that a layout that
// stopped asking them is still measured against them.
engine::Hyphenator& dictionary(const std::string& language)
{
    static std::map<std::string, std::unique_ptr<engine::Hyphenator>> open;
    auto& h = open[language];
    if (!h) {
        const char* file = language == "de" ? "hyph_de_DE.dic" : language == "en" ? "hyph_en_US.dic" : "hyph_it_IT.dic";
        h = std::make_unique<engine::Hyphenator>(engine::Hyphenator::dictionary_dir() + "/" + file);
        h->wait(); // read in the background; the check needs it whole
    }
    return *h;
}

struct Breaks {
    std::vector<std::string> faults;
    int at_dictionary_points { 0 };
    int cuts { 0 };
};

// Each line that ends inside a word of the text (a letter on both sides of the break) must show
// a hyphen; a drawn hyphen sits at one of the dictionary's points, or else is a cut, which only a
// word wider than a whole line may need (the line holds nothing but that piece). Lines ending in
// "…" end the text.
Breaks breaks_of(const std::string& text, const json& lines, const std::string& language)
{
    const std::string plain = plain_of(text);
    Breaks out;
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
            out.faults.push_back("\"" + lines[i].get<std::string>() + "\" is not in the text");
            break;
        }
        const std::size_t end = at + line.size();
        const bool inside_word = !line.empty() && end < plain.size() && is_letter_byte(static_cast<unsigned char>(line.back()))
            && is_letter_byte(static_cast<unsigned char>(plain[end]));
        if (inside_word && !drawn_hyphen)
            out.faults.push_back("\"" + line + "|" + plain.substr(end, 8) + "\" breaks a word without a hyphen");
        if (inside_word && drawn_hyphen) {
            std::size_t word_start = end;
            while (word_start > at && is_letter_byte(static_cast<unsigned char>(plain[word_start - 1])))
                --word_start;
            std::size_t word_end = end;
            while (word_end < plain.size() && is_letter_byte(static_cast<unsigned char>(plain[word_end])))
                ++word_end;
            const std::string word = plain.substr(word_start, word_end - word_start);
            const auto& points = dictionary(language).points(word);
            if (std::find(points.begin(), points.end(), end - word_start) != points.end()) {
                ++out.at_dictionary_points;
            } else {
                ++out.cuts;
                if (word_start > at)
                    out.faults.push_back("\"" + line + "-|" + plain.substr(end, 8) + "\" cuts \"" + word
                        + "\" off a dictionary point, on a line with room for other words");
            }
        }
        cursor = end;
    }
    return out;
}

struct Findings {
    std::vector<std::string> faults;
    std::size_t texts { 0 };
    std::size_t ellipses { 0 };
    std::size_t hyphenated { 0 };
    std::size_t cuts { 0 };
    // Per screen: texts shown, and those ending in "…".
    std::vector<std::tuple<std::string, std::size_t, std::size_t>> screens;
};

void check_texts(const json& node, const std::string& where, const std::string& language, Findings& f)
{
    if (!node.value("active", false))
        return;
    if (node.contains("lines") && !node["lines"].empty()) {
        ++f.texts;
        const std::string name = where + " " + node["name"].get<std::string>() + " \"" + node["text"].get<std::string>().substr(0, 40) + "\"";
        // The layout's own account first; drawn_outside() then checks what reached the screen.
        const auto& size = node["size"];
        const auto& extent = node["textSize"];
        if (extent[0].get<double>() > size[0].get<double>() + 0.5 || extent[1].get<double>() > size[1].get<double>() + 0.5)
            f.faults.push_back(name + ": text " + extent.dump() + " outside its rectangle " + size.dump());
        const auto& lines = node["lines"];
        bool ellipsis = false;
        for (auto& line : lines) {
            const std::string l = line;
            ellipsis = ellipsis || (l.size() >= 3 && l.compare(l.size() - 3, 3, "\xE2\x80\xA6") == 0);
        }
        if (ellipsis) {
            ++f.ellipses;
            if (std::getenv("GUIDA_LONG_TEXT_ELLIPSES"))
                std::cout << "ellipsis: " << name << "\n";
        }
        Breaks b = breaks_of(node["text"], lines, language);
        f.hyphenated += std::size_t(b.at_dictionary_points);
        f.cuts += std::size_t(b.cuts);
        for (auto& fault : b.faults)
            f.faults.push_back(name + ": " + fault);
    }
    for (auto& c : node["children"])
        check_texts(c, where, language, f);
}

// Every pixel the texts drew lies inside the rectangle of a shown text: the screen drawn with
// and without text, against the union of the text nodes' window rectangles (a pixel of
// antialiasing around them allowed).
std::vector<std::string> drawn_outside(Scenario& s, const std::string& where)
{
    fs::path dir = temp_folder("drawn");
    s.run({ "hide-text off", "screenshot " + (dir / "text.png").string(), "hide-text on", "screenshot " + (dir / "plain.png").string(),
        "hide-text off" });
    auto read_png = [](const fs::path& p) {
        auto bytes = read(p);
        return engine::image::decode(bytes).value();
    };
    engine::Bitmap with = read_png(dir / "text.png"), without = read_png(dir / "plain.png");
    fs::remove_all(dir);
    const int w = with.width, h = with.height;
    std::vector<std::uint8_t> inside(std::size_t(w) * std::size_t(h), 0);
    std::function<void(const engine::Node&)> mark = [&](const engine::Node& n) {
        if (!n.active())
            return;
        if (auto* label = n.get_component<engine::TextLabel>(); label && label->enabled()) {
            auto r = n.rect();
            auto m = n.local_to_screen();
            auto a = m.apply({ r.x, r.y }), b = m.apply({ r.x + r.width, r.y + r.height });
            int x0 = std::max(0, int(std::floor(std::min(a.x, b.x))) - 1), x1 = std::min(w, int(std::ceil(std::max(a.x, b.x))) + 1);
            int y0 = std::max(0, int(std::floor(h - std::max(a.y, b.y))) - 1), y1 = std::min(h, int(std::ceil(h - std::min(a.y, b.y))) + 1);
            for (int y = y0; y < y1; ++y)
                std::fill(inside.begin() + std::ptrdiff_t(y) * w + x0, inside.begin() + std::ptrdiff_t(y) * w + std::max(x0, x1), 1);
        }
        for (auto& c : n.children())
            mark(*c);
    };
    mark(s.player().loop().root());
    std::vector<std::string> out;
    int outside = 0, fx = 0, fy = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* p = with.pixel(x, y);
            const std::uint8_t* q = without.pixel(x, y);
            if (std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 48 && !inside[std::size_t(y) * std::size_t(w) + std::size_t(x)]) {
                if (outside++ == 0)
                    fx = x, fy = y;
            }
        }
    if (outside > 0)
        out.push_back(where + ": " + std::to_string(outside) + " text pixels outside every text's rectangle, the first at " + std::to_string(fx)
            + "," + std::to_string(fy));
    return out;
}

// The most of a screen's texts (of one with ten or more) that may end in "…", and of all texts
// seen: these texts are several times their usual length, so the home's one- and two-line
// captions give way (16 of its 21 texts today) while wrapping texts never do. A label that
// cut before it shrank would end every caption in "…".
constexpr std::size_t MaxEllipsisPercent = 85;
constexpr std::size_t MaxEllipsisPercentOverall = 40;

class LongText : public ::testing::TestWithParam<float> {
protected:
    Scenario s;
    Findings findings;
    std::string where;
    std::string language { "it" };
    int shot { 0 };

    json tree()
    {
        for (auto& e : s.run_line("dump"))
            if (e["event"] == "tree")
                return e["root"];
        ADD_FAILURE() << "no tree";
        return {};
    }
    void check(const std::string& screen, bool settled = true)
    {
        if (settled)
            s.settle();
        const std::size_t texts = findings.texts, ellipses = findings.ellipses;
        check_texts(on_show(tree()), where + " " + screen, language, findings);
        findings.screens.emplace_back(where + " " + screen, findings.texts - texts, findings.ellipses - ellipses);
        for (auto& fault : drawn_outside(s, where + " " + screen))
            findings.faults.push_back(fault);
        if (const char* dir = std::getenv("GUIDA_LONG_TEXT_SHOTS")) {
            std::string scale = GetParam() == 1 ? "1" : "2";
            s.run_line("screenshot " + (fs::path(dir) / (where.substr(0, where.find(' ')) + "-x" + scale + "-" + std::to_string(shot++) + "-" + screen + ".png")).string());
        }
    }
    // Taps, then waits for the state the tap leads to and for the screen's pictures.
    void go(const std::string& tap, const std::string& until = "")
    {
        s.run_line("tap " + tap);
        if (!until.empty())
            s.run_line("until " + until + " 20");
        s.settle();
    }
    json screens() { return s.state()["screens"]; }
    // The part of the tree the screen on show starts from: what lies under it is covered.
    json on_show(const json& root)
    {
        auto* focus = engine::FocusManager::of(s.player().loop());
        if (!focus || !focus->top_scope())
            return root;
        std::vector<std::string> names;
        for (const engine::Node* n = focus->top_scope(); n; n = n->parent())
            names.insert(names.begin(), n->name());
        const json* node = &root;
        for (std::size_t i = 1; i < names.size(); ++i) {
            const json* next = nullptr;
            for (auto& c : (*node)["children"])
                if (c["name"] == names[i] && c.value("active", false))
                    next = &c;
            if (!next)
                return root;
            node = next;
        }
        return *node;
    }
};

TEST_P(LongText, EveryTextOfEveryScreenFitsAndBreaksWordsOnlyAtHyphens)
{
    write_long_text_demo(s);
    s.start({ "--text-scale", std::to_string(GetParam()) });
    where = "italiano (loading)";
    ASSERT_TRUE(s.until([&] { return s.state()["loading"] == true; }, 10));
    check("loading", false);
    ASSERT_EQ(s.ready(), "ready");

    const std::vector<std::string> languages = { "italiano", "english", "deutsch" };
    const char* tags[] = { "it", "en", "de" };
    const char* categories[] = { "BtnNotizie", "BtnMangiare", "BtnShop", "BtnSport", "BtnServizi", "BtnProdotti", "BtnEventi" };
    for (std::size_t k = 0; k < languages.size(); ++k) {
        where = languages[k];
        language = tags[k];
        s.run({ "tap BtnLingue", "tap Flag#" + std::to_string(k), "until idLingua \"" + std::to_string(k + 1) + "\"" });
        ASSERT_EQ(s.state()["idLingua"], std::to_string(k + 1));
        check("home");
        go("BtnLingue");
        check("flags");
        go("BtnLingue");
        for (const char* category : categories) {
            s.run_line(std::string("tap ") + category);
            ASSERT_TRUE(s.until([&] { return screens()["voci"] == true || screens()["scheda"] == true; }, 60)) << category;
            check(category);
            if (screens()["voci"] && !screens()["scheda"]) {
                // The first entry: a card, or a list of its own.
                auto stack = s.state()["stack"].size();
                s.run_line("tap Voce#0");
                s.until([&] { return screens()["scheda"] == true || s.state()["stack"].size() > stack; }, 60);
                check(std::string(category) + "-first");
            }
            if (screens()["scheda"] && s.state()["scheda"]["btnMappa"] == true) {
                go("BtnMappa", "screens.mappa true");
                if (screens()["mappa"]) {
                    check(std::string(category) + "-map");
                    go("BtnBackFromMap", "screens.mappa false");
                }
            }
            go("BtnBackToHome", "screens.voci false");
            if (screens()["scheda"])
                go("BtnCloseScheda", "screens.scheda false");
        }
        go("Link-3", "screens.webview true");
        if (screens()["webview"]) {
            check("webview");
            go("BtnCloseWebView", "screens.webview false");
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
    // Hyphenation works: many lines end at a dictionary point, and cuts stay rare (a German
    // compound wider than a line at the largest size).
    EXPECT_GT(findings.hyphenated, 20u);
    EXPECT_LT(findings.cuts * 10, findings.hyphenated) << findings.cuts << " cuts";
    // The texts fit mostly by wrapping and shrinking: on no screen do most of them end in "…".
    for (auto& [screen, texts, ellipses] : findings.screens)
        if (texts >= 10) {
            EXPECT_LE(ellipses * 100, texts * MaxEllipsisPercent) << screen << ": " << ellipses << " of " << texts << " texts end in \"…\"";
        }
    EXPECT_LE(findings.ellipses * 100, findings.texts * MaxEllipsisPercentOverall) << findings.ellipses << " of " << findings.texts;
    std::string all;
    for (auto& f : findings.faults)
        all += "\n  " + f;
    EXPECT_TRUE(findings.faults.empty()) << findings.faults.size() << " faults:" << all;
    std::cout << "texts checked " << findings.texts << ", hyphenated lines " << findings.hyphenated << ", cuts " << findings.cuts
              << ", ellipses " << findings.ellipses << "\n";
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
        s.run({ "tap BtnMangiare", "until screens.voci true" });
        s.settle();
        double size = 0;
        for (auto& e : s.run_line("dump"))
            if (e["event"] == "tree")
                size = font_size_of(e["root"], "txtCategoria", "pnlVoci");
        s.run({ "tap BtnBackToHome", "until screens.voci false" });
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
    s.run({ "tap BtnLingue", "tap Flag#1", "until textLanguage en" });
    EXPECT_EQ(s.state()["textLanguage"], "en");
    s.run({ "tap BtnLingue", "tap Flag#0", "until textLanguage it" });
    EXPECT_EQ(s.state()["textLanguage"], "it");
}

}
