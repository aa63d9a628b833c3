// Accessibility of every screen of the demo, in each of its languages, through the automation
// driver: names and roles, hit areas, the contrast of every text against what is drawn behind
// it, the screen reader's walk and speech, and the accessibility statement.
#include "ScenarioHarness.h"

#include "app/languages/LocalFormat.h"
#include "app/screens/Pictograms.h"
#include "engine/core/Node.h"
#include "engine/media/ImageCodec.h"
#include "engine/ui/FocusManager.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/TextLabel.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>

namespace guida::scenario {
namespace {

namespace fs = std::filesystem;

int Width = 1080, Height = 1920; // the window of the running test
constexpr float MinTarget = 126; // 48 dp at the reference

// Names that stay as written in every language.
const std::set<std::string> ProperNames = { "Italiano", "English", "Deutsch" };

std::string marker(std::size_t language) { return "[L" + std::to_string(language) + "]"; }

// A date the guide writes itself, in the language's own words ("17 ottobre 2026"): it carries
// no marker, so it is known by a month name of language `language` (1 it, 2 en, 3 de) that
// no other of the three spells the same way.
bool dated_in_language(const std::string& label, std::size_t language)
{
    const char* tags[] = { "it", "en", "de" };
    for (int month = 1; month <= 12; ++month) {
        const std::string own(LocalFormat(tags[language - 1]).month(month));
        if (label.find(own) == std::string::npos)
            continue;
        bool shared = false;
        for (std::size_t other = 1; other <= 3; ++other)
            shared = shared || (other != language && std::string(LocalFormat(tags[other - 1]).month(month)) == own);
        if (!shared)
            return true;
    }
    return false;
}

// Every text of the demo that is shown in a language carries that language's marker.
void mark_demo_texts(const fs::path& content)
{
    auto load = [](const fs::path& p) { return json::parse(std::ifstream(p)); };
    auto save = [](const fs::path& p, const json& j) { std::ofstream(p) << j.dump(2); };
    for (auto doc : { "1/home_interface.json", "2/home_interface.json" }) {
        json texts = load(content / doc);
        for (auto& entry : texts) {
            // A missing translation is written out, so every language has its own text.
            std::string italian = entry.value("it", "");
            std::size_t k = 1;
            for (auto key : { "it", "en", "de" }) {
                std::string text = entry.value(key, "");
                entry[key] = marker(k) + (text.empty() ? italian : text);
                ++k;
            }
        }
        save(content / doc, texts);
    }
    json structure = load(content / "2/struttura_comune.json");
    std::function<void(json&)> walk = [&](json& node) {
        if (node.is_object()) {
            for (auto& [key, value] : node.items()) {
                if ((key == "titolo" || key == "descrizione" || key == "categoria") && value.is_array()) {
                    for (std::size_t i = 0; i < value.size(); ++i)
                        if (value[i].is_string())
                            value[i] = marker(i + 1) + " " + value[i].get<std::string>();
                } else {
                    walk(value);
                }
            }
        } else if (node.is_array()) {
            for (auto& v : node)
                walk(v);
        }
    };
    walk(structure);
    save(content / "2/struttura_comune.json", structure);
}

void visit(const json& node, const std::string& path, const std::function<void(const json&, const std::string&)>& f)
{
    std::string here = path + "/" + node["name"].get<std::string>();
    if (!node["active"].get<bool>())
        return;
    f(node, here);
    for (auto& c : node["children"])
        visit(c, here, f);
}

// The same, telling whether the node lies in a scrolling area (whose content may be scrolled
// off the screen).
void visit_scrolled(const json& node, const std::string& path, bool scrolled,
    const std::function<void(const json&, const std::string&, bool)>& f)
{
    std::string here = path + "/" + node["name"].get<std::string>();
    if (!node["active"].get<bool>())
        return;
    f(node, here, scrolled);
    for (auto& c : node["children"])
        visit_scrolled(c, here, scrolled || node.contains("scroll"), f);
}

// WCAG's relative luminance and contrast ratio, from 8-bit sRGB.
double luminance(const double rgb[3])
{
    double l[3];
    for (int i = 0; i < 3; ++i) {
        double c = rgb[i] / 255.0;
        l[i] = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    }
    return 0.2126 * l[0] + 0.7152 * l[1] + 0.0722 * l[2];
}
double contrast(const double a[3], const double b[3])
{
    double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

struct TextContrast {
    std::string path;
    std::string text;
    double ratio;
    double needed;
    std::string detail {};
};

class AccessibilityScenario : public ::testing::Test {
protected:
    Scenario s;

    void SetUp() override { s.copy_demo(); }

    json dump()
    {
        for (auto& e : s.run_line("dump"))
            if (e["event"] == "tree")
                return e["root"];
        return {};
    }

    void choose_language(int k)
    {
        s.run_line("tap BtnLingue");
        s.settle();
        s.run({ "tap Flag#" + std::to_string(k - 1), "until idLingua \"" + std::to_string(k) + "\"" });
        s.settle();
        ASSERT_EQ(s.state()["idLingua"], std::to_string(k));
    }

    // Taps, then waits for the state the tap leads to and for the screen's pictures.
    void go(const std::string& tap, const std::string& until)
    {
        auto e = s.run({ "tap " + tap, "until " + until + " 20" });
        for (auto& ev : e)
            if (ev["event"] == "until") {
                ASSERT_EQ(ev["state"], "reached") << tap << " then " << until;
            }
        s.settle();
    }

    // The tour of every screen; `check` runs on each, named.
    void tour(const std::function<void(const std::string&)>& check)
    {
        check("home");
        s.run_line("tap BtnLingue");
        s.settle();
        check("lingue");
        s.run_line("tap pnlContainerButtons");
        s.settle();
        go("BtnMangiare", "screens.voci true");
        check("lista");
        go("BtnBackToHome", "screens.voci false");
        go("BtnSport", "screens.scheda true");
        check("scheda");
        go("BtnCloseScheda", "screens.scheda false");
        // A card with a PDF (and a map) inside a list.
        go("BtnEventi", "screens.voci true");
        // The events come in date order, under their headings: each entry in turn.
        int entries = 0;
        const json listed = s.state();
        for (auto& row : listed["rows"])
            entries += row.contains("entry") ? 1 : 0;
        for (int k = 0; k < entries; ++k) {
            go("Voce#" + std::to_string(k), "screens.scheda true");
            if (s.state()["scheda"]["btnPDF"] == true)
                break;
            go("BtnCloseScheda", "screens.scheda false");
        }
        ASSERT_TRUE(s.state()["scheda"]["btnPDF"].get<bool>());
        check("scheda PDF");
        go("BtnCloseScheda", "screens.scheda false");
        go("BtnBackToHome", "screens.voci false");
        go("BtnShop", "screens.voci true");
        go("Voce#1", "screens.mappa true");
        check("mappa");
        go("BtnBackFromMap", "screens.mappa false");
        go("BtnBackToHome", "screens.voci false");
        go("Link-3", "screens.webview true");
        check("pagina web");
        go("BtnCloseWebView", "screens.webview false");
    }

    static engine::Bitmap read_png(const fs::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        return engine::image::decode(bytes).value();
    }

    // The lowest contrast between `inks` (each as drawn over what lies behind) and the pixels
    // behind them, over the pixels of a window rectangle that the drawing changed and that take
    // one of the inks: the glyphs of a text or the strokes of a pictogram. Counts, per ink, the
    // pixels it took.
    static double worst_contrast(const engine::Bitmap& with, const engine::Bitmap& without, float x0, float y0, float x1, float y1,
        const std::vector<engine::Color>& inks, std::vector<int>& pixels)
    {
        const int w = with.width, h = with.height;
        double worst = 1e9;
        pixels.assign(inks.size(), 0);
        for (int y = std::max(0, int(h - y1)); y < std::min(h, int(h - y0)); ++y)
            for (int x = std::max(0, int(x0)); x < std::min(w, int(x1)); ++x) {
                const std::uint8_t* a = with.pixel(x, y);
                const std::uint8_t* b = const_cast<engine::Bitmap&>(without).pixel(x, y);
                int diff = std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
                if (diff < 24)
                    continue;
                // The ink this pixel takes: the nearest, as drawn over this pixel's background (a
                // translucent ink blends with what lies behind).
                double behind[3] = { double(b[0]), double(b[1]), double(b[2]) };
                int best = -1, best_off = 31;
                double best_drawn[3] {};
                for (std::size_t k = 0; k < inks.size(); ++k) {
                    const engine::Color& c = inks[k];
                    double drawn[3] = { c.r * 255.0 * c.a + behind[0] * (1 - c.a), c.g * 255.0 * c.a + behind[1] * (1 - c.a),
                        c.b * 255.0 * c.a + behind[2] * (1 - c.a) };
                    int off = int(std::abs(a[0] - drawn[0]) + std::abs(a[1] - drawn[1]) + std::abs(a[2] - drawn[2]));
                    if (off < best_off) {
                        best_off = off;
                        best = int(k);
                        std::copy(drawn, drawn + 3, best_drawn);
                    }
                }
                if (best < 0)
                    continue;
                ++pixels[std::size_t(best)];
                worst = std::min(worst, contrast(best_drawn, behind));
            }
        return worst;
    }

    static void window_rect(const engine::Node& n, float& x0, float& y0, float& x1, float& y1)
    {
        auto r = n.rect();
        auto m = n.local_to_screen();
        x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
        for (auto p : { engine::Vec2 { r.x, r.y }, engine::Vec2 { r.x + r.width, r.y + r.height } }) {
            auto q = m.apply(p);
            x0 = std::min(x0, q.x), x1 = std::max(x1, q.x), y0 = std::min(y0, q.y), y1 = std::max(y1, q.y);
        }
    }

    // The node the screen on show starts from: what lies under it is covered.
    engine::Node& screen_root()
    {
        auto* focus = engine::FocusManager::of(s.player().loop());
        return focus ? *focus->top_scope() : s.player().loop().root();
    }

    // Every shown text against the lowest-contrast pixels behind its glyphs: the screen is drawn
    // with and without text; the pixels that change and take one of the label's colours (its own,
    // and those of its <color> runs) are its glyphs. A run that takes no pixel is a fault.
    std::vector<TextContrast> text_contrasts()
    {
        fs::path dir = temp_folder("contrast");
        s.run({ "hide-text off", "screenshot " + (dir / "text.png").string(), "hide-text on",
            "screenshot " + (dir / "plain.png").string(), "hide-text off" });
        engine::Bitmap with = read_png(dir / "text.png"), without = read_png(dir / "plain.png");
        fs::remove_all(dir);

        std::vector<TextContrast> out;
        std::function<void(const engine::Node&)> walk = [&](const engine::Node& n) {
            if (!n.active())
                return;
            auto* label = n.get_component<engine::TextLabel>();
            if (label && label->enabled() && !label->plain_text().empty()) {
                std::vector<engine::Color> inks;
                for (const engine::TextRun& run : engine::TextLabel::parse_rich(label->text(), label->color()))
                    if (std::find(inks.begin(), inks.end(), run.color) == inks.end())
                        inks.push_back(run.color);
                float x0, y0, x1, y1;
                window_rect(n, x0, y0, x1, y1);
                std::vector<int> pixels;
                double worst = worst_contrast(with, without, x0, y0, x1, y1, inks, pixels);
                int glyph_pixels = 0;
                for (int p : pixels)
                    glyph_pixels += p;
                if (glyph_pixels > 0) {
                    bool large = label->font_size() >= 63 || (label->bold() && label->font_size() >= 49);
                    out.push_back({ n.path(), label->plain_text(), worst, large ? 3.0 : 4.5,
                        "at " + std::to_string(int(x0)) + "," + std::to_string(int(y0)) + " size " + std::to_string(label->font_size()) });
                    for (std::size_t k = 1; k < inks.size(); ++k)
                        if (pixels[k] == 0)
                            out.push_back({ n.path(), label->plain_text() + " (a <color> run drew no glyph)", 0, 4.5 });
                    if (inks.size() > 1)
                        ++m_colour_runs;
                }
            }
            for (auto& child : n.children())
                walk(*child);
        };
        walk(screen_root());
        return out;
    }

    // Every shown pictogram against what lies behind it (drawn with and without the pictograms),
    // at 3:1.
    std::vector<TextContrast> icon_contrasts()
    {
        std::set<const engine::Picture*> pictograms;
        for (int g = 0; g <= int(screens::Glyph::Cerca); ++g)
            pictograms.insert(screens::pictogram(screens::Glyph(g)).get());
        std::vector<engine::ImageView*> icons;
        std::function<void(engine::Node&)> find = [&](engine::Node& n) {
            if (!n.active())
                return;
            auto* image = n.get_component<engine::ImageView>();
            // The web page's backdrop lies under the platform's web view, which covers it.
            if (n.name() == "pnlPagina" && n.parent() && n.parent()->name() == "pnlWebView")
                return;
            if (image && image->enabled() && image->picture() && pictograms.count(image->picture().get()))
                icons.push_back(image);
            for (auto& child : n.children())
                find(*child);
        };
        find(screen_root());

        fs::path dir = temp_folder("icons");
        s.run_line("screenshot " + (dir / "icons.png").string());
        for (auto* icon : icons)
            icon->set_enabled(false);
        s.run_line("screenshot " + (dir / "plain.png").string());
        for (auto* icon : icons)
            icon->set_enabled(true);
        engine::Bitmap with = read_png(dir / "icons.png"), without = read_png(dir / "plain.png");
        fs::remove_all(dir);

        std::vector<TextContrast> out;
        for (auto* icon : icons) {
            float x0, y0, x1, y1;
            window_rect(icon->node(), x0, y0, x1, y1);
            std::vector<int> pixels;
            double worst = worst_contrast(with, without, x0, y0, x1, y1, { icon->color() }, pixels);
            if (pixels[0] > 0)
                out.push_back({ icon->node().path(), "(icon)", worst, 3.0, "at " + std::to_string(int(x0)) + "," + std::to_string(int(y0)) });
        }
        return out;
    }
    int m_colour_runs { 0 };
};

TEST_F(AccessibilityScenario, EveryScreenInEveryLanguageNamesItsNodesInThatLanguageAndHasLargeTargets)
{
    mark_demo_texts(s.content_dir());
    s.start({ "--size", "1080x1920", "--screen-reader" });
    // The loading screen, before any text has arrived: names and targets, in the built-in words.
    int loading_focusable = 0;
    json loading;
    ASSERT_TRUE(s.until([&] {
        loading = dump();
        return s.state()["loading"] == true && loading.dump().find("\"focusable\":true") != std::string::npos;
    }, 10));
    visit(loading, "", [&](const json& n, const std::string& path) {
        if (n["focusable"].get<bool>()) {
            ++loading_focusable;
            EXPECT_FALSE(n["label"].get<std::string>().empty()) << path;
        }
    });
    EXPECT_GT(loading_focusable, 0);
    ASSERT_EQ(s.ready(), "ready");
    s.settle();

    for (int language = 1; language <= 3; ++language) {
        SCOPED_TRACE("language " + std::to_string(language));
        choose_language(language);
        tour([&](const std::string& screen) {
            SCOPED_TRACE(screen);
            int focusable = 0, controls = 0;
            visit_scrolled(dump(), "", false, [&](const json& n, const std::string& path, bool scrolled) {
                ASSERT_TRUE(n.contains("role") && n.contains("label") && n.contains("focusable") && n.contains("focused")) << path;
                const std::string label = n["label"];
                if (n["role"] == "decorative") {
                    EXPECT_TRUE(label.empty()) << path;
                }
                if (n["focusable"].get<bool>()) {
                    ++focusable;
                    EXPECT_FALSE(label.empty()) << path;
                    if (!ProperNames.count(label) && !dated_in_language(label, std::size_t(language))) {
                        EXPECT_NE(label.find(marker(std::size_t(language))), std::string::npos) << path << ": " << label;
                    }
                }
                if (n.contains("hit")) {
                    ++controls;
                    EXPECT_GE(n["hit"][2].get<float>(), MinTarget) << path;
                    EXPECT_GE(n["hit"][3].get<float>(), MinTarget) << path;
                    // Inside the screen, so the whole area can be touched.
                    if (scrolled)
                        return;
                    EXPECT_GE(n["hit"][0].get<float>(), -0.5f) << path;
                    EXPECT_GE(n["hit"][1].get<float>(), -0.5f) << path;
                    EXPECT_LE(n["hit"][0].get<float>() + n["hit"][2].get<float>(), Width + 0.5f) << path;
                    EXPECT_LE(n["hit"][1].get<float>() + n["hit"][3].get<float>(), Height + 0.5f) << path;
                }
            });
            EXPECT_GT(focusable, 0);
            EXPECT_GT(controls, 0);
        });
    }
}

// From a 360 x 640 phone up, where the glyphs are fewest pixels: every text 4.5:1 (text large
// at 1080 px is body-sized at 360 px, so no large-text exception), <color> runs included, and
// every pictogram 3:1, on every screen, a card with a PDF among them.
class ContrastAtSize : public AccessibilityScenario, public ::testing::WithParamInterface<std::pair<int, int>> {
};

TEST_P(ContrastAtSize, EveryTextAndIconMeetsTheContrastRuleOnEveryScreen)
{
    // A run of the PDF card's description in a colour of its own, as an editor may write it.
    json structure = json::parse(std::ifstream(s.content_dir() / "2/struttura_comune.json"));
    auto& description = structure["eventi"][0]["descrizione"];
    for (auto& text : description)
        text = text.get<std::string>() + " <color=#7a2e12>Ingresso libero.</color>";
    std::ofstream(s.content_dir() / "2/struttura_comune.json") << structure.dump();

    Width = GetParam().first;
    Height = GetParam().second;
    s.start({ "--size", std::to_string(Width) + "x" + std::to_string(Height) });
    ASSERT_EQ(s.ready(), "ready");
    s.settle();
    std::set<std::string> pdf_button;
    for (int language : { 1, 3 }) {
        SCOPED_TRACE("language " + std::to_string(language));
        choose_language(language);
        int texts = 0, icons = 0;
        tour([&](const std::string& screen) {
            SCOPED_TRACE(screen);
            for (const TextContrast& t : text_contrasts()) {
                ++texts;
                if (t.path.find("BtnPDF") != std::string::npos)
                    pdf_button.insert(screen);
                EXPECT_GE(t.ratio + 1e-6, 4.5) << t.path << " \"" << t.text << "\" " << t.detail;
            }
            for (const TextContrast& t : icon_contrasts()) {
                ++icons;
                EXPECT_GE(t.ratio + 1e-6, t.needed) << t.path << " " << t.text << " " << t.detail;
            }
        });
        EXPECT_GT(texts, 30);
        EXPECT_GT(icons, 10);
    }
    EXPECT_EQ(pdf_button, std::set<std::string> { "scheda PDF" }) << "the PDF button's caption was measured";
    EXPECT_GE(m_colour_runs, 2) << "the <color> run was measured in both languages";
    Width = 1080;
    Height = 1920;
}
INSTANTIATE_TEST_SUITE_P(Phones, ContrastAtSize, ::testing::Values(std::pair { 360, 640 }, std::pair { 540, 960 }),
    [](const auto& info) { return std::to_string(info.param.first) + "x" + std::to_string(info.param.second); });

// The keyboard's focus ring on every control of the home, the language menu, a list and a card:
// along each side, pixels that the ring changes by 3:1 or more from what was there, and round
// controls get a round ring (the square's corner stays as it was).
class FocusRingAtSize : public AccessibilityScenario, public ::testing::WithParamInterface<std::pair<int, int>> {
protected:
    struct Ring {
        int sides { 0 };     // of the four, those measured (inside the window)
        int standing { 0 };  // of those, the ones with two pixels or more changed by 3:1
        bool corner_kept { true };
        bool rounded { false };
    };

    // The ring around `n`, from shots with and without it.
    static Ring measure(const engine::Bitmap& with, const engine::Bitmap& without, const engine::Node& n)
    {
        Ring ring;
        float x0, y0, x1, y1;
        window_rect(n, x0, y0, x1, y1);
        const int w = with.width, h = with.height;
        const int left = int(std::lround(x0)), right = int(std::lround(x1)), top = int(std::lround(h - y1)), bottom = int(std::lround(h - y0));
        auto changed_by = [&](int x, int y) {
            const std::uint8_t* a = const_cast<engine::Bitmap&>(with).pixel(x, y);
            const std::uint8_t* b = const_cast<engine::Bitmap&>(without).pixel(x, y);
            const double da[3] = { double(a[0]), double(a[1]), double(a[2]) }, db[3] = { double(b[0]), double(b[1]), double(b[2]) };
            return contrast(da, db);
        };
        // Outward from the middle of each side, as far as a ring of the thickest kind reaches.
        const int reach = std::max(6, w / 90);
        const int cx = (left + right) / 2, cy = (top + bottom) / 2;
        const int steps[4][4] = { { cx, top - 1, 0, -1 }, { cx, bottom, 0, 1 }, { left - 1, cy, -1, 0 }, { right, cy, 1, 0 } };
        for (auto& st : steps) {
            const int ex = st[0] + st[2] * (reach - 1), ey = st[1] + st[3] * (reach - 1);
            if (ex < 0 || ey < 0 || ex >= w || ey >= h)
                continue;
            ++ring.sides;
            int strong = 0;
            for (int k = 0; k < reach; ++k)
                strong += changed_by(st[0] + st[2] * k, st[1] + st[3] * k) >= 3.0;
            ring.standing += strong >= 2;
        }
        if (const auto* image = n.get_component<engine::ImageView>(); image && image->enabled() && n.rect().width > 0) {
            const float scale = (x1 - x0) / n.rect().width;
            const float radius = std::min({ image->corner_radius(), n.rect().width / 2, n.rect().height / 2 }) * scale;
            ring.rounded = radius >= 16;
            if (ring.rounded && left >= 2 && top >= 2)
                ring.corner_kept = changed_by(left - 1, top - 1) < 1.1;
        }
        return ring;
    }

    // Each control of the screen on show focused from the keyboard in turn.
    void check_rings(const std::string& screen, int& measured, int& rounded)
    {
        auto* focus = engine::FocusManager::of(s.player().loop());
        ASSERT_NE(focus, nullptr);
        fs::path dir = temp_folder("ring");
        std::size_t count = focus->focus_order().size();
        for (std::size_t i = 0; i < count; ++i) {
            std::vector<engine::Node*> order = focus->focus_order();
            if (i >= order.size())
                break;
            engine::Node* n = order[i];
            const std::string path = n->path();
            focus->set_focus(n, engine::FocusManager::Cause::Keyboard);
            s.run({ "frames 20", "screenshot " + (dir / "ring.png").string() });
            focus->set_focus(nullptr, engine::FocusManager::Cause::Keyboard);
            s.run({ "frames 1", "screenshot " + (dir / "plain.png").string() });
            Ring ring = measure(read_png(dir / "ring.png"), read_png(dir / "plain.png"), *n);
            if (ring.sides == 0)
                continue;
            ++measured;
            rounded += ring.rounded;
            EXPECT_EQ(ring.standing, ring.sides) << screen << " " << path << ": the ring fades into its surroundings";
            EXPECT_TRUE(ring.corner_kept) << screen << " " << path << ": a square ring round a rounded control";
        }
        fs::remove_all(dir);
    }
};

TEST_P(FocusRingAtSize, TheRingStandsOutFromWhatSurroundsItAndFollowsTheCorners)
{
    Width = GetParam().first;
    Height = GetParam().second;
    s.start({ "--size", std::to_string(Width) + "x" + std::to_string(Height), "--reduced-motion" });
    ASSERT_EQ(s.ready(), "ready");
    s.settle();
    int measured = 0, rounded = 0;
    check_rings("home", measured, rounded);
    s.run_line("tap BtnLingue");
    s.settle();
    check_rings("lingue", measured, rounded);
    s.run_line("tap pnlContainerButtons");
    s.settle();
    go("BtnMangiare", "screens.voci true");
    check_rings("lista", measured, rounded);
    go("BtnBackToHome", "screens.voci false");
    go("BtnSport", "screens.scheda true");
    check_rings("scheda", measured, rounded);
    EXPECT_GT(measured, 20);
    EXPECT_GT(rounded, 5);
    Width = 1080;
    Height = 1920;
}
INSTANTIATE_TEST_SUITE_P(Phones, FocusRingAtSize, ::testing::Values(std::pair { 360, 640 }, std::pair { 540, 960 }),
    [](const auto& info) { return std::to_string(info.param.first) + "x" + std::to_string(info.param.second); });

// The slideshow turns to a white photo: the counter and the arrows keep their contrast.
TEST_F(AccessibilityScenario, TextOverAWhitePhotoKeepsItsContrast)
{
    engine::Bitmap white(640, 360);
    std::fill(white.rgba.begin(), white.rgba.end(), std::uint8_t(255));
    s.write("DATA/2/gallery/bianca.png", engine::image::encode_png(white).value());
    s.write("2/home_gallery.json", R"([{"filename":"bianca.png","timestamp":"1"},{"filename":"bianca.png","timestamp":"2"}])");
    s.start({ "--size", "1080x1920" });
    ASSERT_EQ(s.ready(), "ready");
    s.settle();
    bool counter_seen = false;
    for (const TextContrast& t : text_contrasts()) {
        if (t.path.find("GalleryHome/pnlPagina") == std::string::npos)
            continue;
        counter_seen = true;
        EXPECT_GE(t.ratio, 4.5) << t.path << " \"" << t.text << "\"";
    }
    EXPECT_TRUE(counter_seen);
}

TEST_F(AccessibilityScenario, TabWalkOfTheHomeSpeaksTheControlsInReadingOrder)
{
    s.start({ "--screen-reader" });
    ASSERT_EQ(s.ready(), "ready");
    // Opening the home speaks its title.
    std::vector<std::string> spoken;
    s.until([&] { return !(spoken = Scenario::of(s.since(0), "speech", "text")).empty(); }, 300);
    ASSERT_FALSE(spoken.empty());
    EXPECT_EQ(spoken.back(), "Benvenuti a Castelvento, intestazione");

    // Tab goes round from the heading, through every control, and back to the heading.
    std::vector<std::string> walk;
    for (int i = 0; i < 40; ++i) {
        auto said = Scenario::of(s.run_line("key TAB"), "speech", "text");
        ASSERT_EQ(said.size(), 1u);
        if (said[0] == "Benvenuti a Castelvento, intestazione")
            break;
        walk.push_back(said[0]);
    }
    // Rows from the top, left to right: header (the search field one types into), photo and its arrow (on the first page only the
    // next one), links, the grid, footer.
    std::vector<std::string> expected = { "Cerca, campo di testo", "Dimensione del testo: 100%, pulsante", "Lingua, pulsante", "Foto 1 di 6, immagine",
        "Immagine successiva, pulsante", "Il Comune, pulsante", "Turismo, pulsante",
        "Meteo, pulsante", "Agenda eventi, pulsante", "Notizie, pulsante", "Mangiare, pulsante", "Negozi, pulsante",
        "Sport, pulsante", "Servizi, pulsante", "Prodotti tipici, pulsante", "Eventi, pulsante", "Privacy, pulsante",
        "Accessibilità, pulsante", "Lettore schermo: attivo, pulsante" };
    std::size_t next = 0;
    for (const std::string& w : walk)
        if (next < expected.size() && w == expected[next])
            ++next;
    EXPECT_EQ(next, expected.size()) << "missing or out of order: " << (next < expected.size() ? expected[next] : "") << "\nwalk: " << testing::PrintToString(walk);
    EXPECT_EQ(walk.back(), expected.back());

    // Shift+Tab goes back; Enter on the next photo button turns the page, and the photo says so.
    s.run({ "key SHIFT_TAB" });
    auto back = Scenario::of(s.run_line("key SHIFT_TAB"), "speech", "text");
    ASSERT_EQ(back, std::vector<std::string> { "Accessibilità, pulsante" });
    for (int i = 0; i < 40 && s.state()["focus"] != "BtnNext#0"; ++i)
        s.run_line("key SHIFT_TAB");
    ASSERT_EQ(s.state()["focus"], "BtnNext#0");
    s.run({ "key ENTER", "frames 60", "key SHIFT_TAB" });
    auto photo = Scenario::of(s.run_line("key SHIFT_TAB"), "speech", "text");
    EXPECT_EQ(photo, std::vector<std::string> { "Foto 2 di 6, immagine" });
}

TEST_F(AccessibilityScenario, TheReaderSpeaksInTheChosenLanguageAndScreensSayTheirTitle)
{
    s.start({ "--screen-reader" });
    ASSERT_EQ(s.ready(), "ready");
    s.settle();
    auto mark = s.mark();
    choose_language(2);
    auto events = s.since(mark);
    bool english_title = false;
    for (auto& e : events)
        if (e["event"] == "speech" && e["language"] == "en" && e["text"].get<std::string>().find("heading") != std::string::npos)
            english_title = true;
    EXPECT_TRUE(english_title);

    mark = s.mark();
    go("BtnSport", "screens.scheda true");
    auto spoken = Scenario::of(s.since(mark), "speech", "text");
    ASSERT_FALSE(spoken.empty());
    EXPECT_EQ(spoken.back(), "Castelvento Sports Club, heading");
    // The walk goes on from the title to the description, as a reader reads the card.
    auto next = Scenario::of(s.run_line("key TAB"), "speech", "text");
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0].rfind("Football, volleyball", 0), 0u) << next[0];
}

TEST_F(AccessibilityScenario, SwipesAndADoubleTapWorkTheFocusAndTwoFingersScroll)
{
    s.start({ "--screen-reader", "--size", "1080x1920" });
    ASSERT_EQ(s.ready(), "ready");
    s.settle();
    auto swipe = [&](float dx) {
        s.run({ "touch down 0 300 1300", "touch move 0 " + std::to_string(300 + dx / 2) + " 1305",
            "touch move 0 " + std::to_string(300 + dx) + " 1310" });
        return Scenario::of(s.run_line("touch up 0 " + std::to_string(300 + dx) + " 1310"), "speech", "text");
    };
    // Right moves on from the title, left comes back.
    auto first = swipe(300);
    auto second = swipe(300);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_NE(first, second);
    EXPECT_EQ(swipe(-300), first);
    // A single tap on a control focuses it and says it, without pressing it.
    auto tapped = s.run({ "touch down 0 800 1100", "touch up 0 800 1100", "frames 30" });
    EXPECT_EQ(Scenario::of(tapped, "speech", "text"), std::vector<std::string> { "Mangiare, pulsante" });
    EXPECT_FALSE(s.state()["screens"]["voci"].get<bool>());
    // A double tap anywhere presses the focused control.
    s.run({ "frames 5", "touch down 0 500 500", "touch up 0 500 500", "touch down 0 500 500", "touch up 0 500 500",
        "until screens.voci true" });
    EXPECT_TRUE(s.state()["screens"]["voci"].get<bool>());

    // Two fingers drag the card; one finger alone does not.
    go("BtnBackToHome", "screens.voci false");
    go("BtnSport", "screens.scheda true");
    auto position = [&] {
        for (auto& e : s.run_line("dump")) {
            json found;
            if (e["event"] == "tree")
                visit(e["root"], "", [&](const json& n, const std::string& path) {
                    if (n["name"] == "scrDescrizione")
                        found = n["scroll"];
                });
            return found;
        }
        return json();
    };
    json before = position();
    s.run({ "touch down 0 500 1500" });
    for (int i = 1; i <= 10; ++i)
        s.run_line("touch move 0 500 " + std::to_string(1500 - 20 * i));
    s.run({ "touch up 0 500 1300", "frames 30" });
    EXPECT_EQ(position(), before);
    s.run({ "touch down 0 500 1500", "touch down 1 600 1500" });
    for (int i = 1; i <= 10; ++i)
        s.run({ "touch move 0 500 " + std::to_string(1500 - 60 * i), "touch move 1 600 " + std::to_string(1500 - 60 * i) });
    s.run({ "touch up 0 500 900", "touch up 1 600 900", "frames 30" });
    EXPECT_NE(position(), before);
}

// A finger exploring a list: a level down says where one is and back up says it again; a tap
// on a row says the row without opening it, a double tap anywhere opens it, and the card says
// its title, never the start-up's heading. Typing in the search field is echoed.
TEST_F(AccessibilityScenario, ExploringAListBySoundASubListACardAndTyping)
{
    // A fixed clock: the wine bar is open at this time, and its row says so.
    s.start({ "--screen-reader", "--now", "2026-12-24T19:55" });
    ASSERT_EQ(s.ready(), "ready");
    s.settle();
    auto spoken_since = [&](std::size_t mark) { return Scenario::of(s.since(mark), "speech", "text"); };
    auto last_said = [&](std::size_t mark) {
        auto said = spoken_since(mark);
        return said.empty() ? std::string() : said.back();
    };

    auto mark = s.mark();
    go("BtnMangiare", "screens.voci true");
    EXPECT_EQ(last_said(mark), "Mangiare, intestazione");
    mark = s.mark();
    go("Voce#0", "title \"Mangiare \u203A Ristoranti\"");
    EXPECT_EQ(last_said(mark), "Mangiare \u203A Ristoranti, intestazione") << "a sub-list says where one is";
    mark = s.mark();
    go("BtnBackVoci", "title \"Mangiare\"");
    EXPECT_EQ(last_said(mark), "Mangiare, intestazione") << "and so does the way back";

    // Where a row is on the window, found by what it says.
    auto centre_of = [&](const std::string& label_start) {
        std::vector<float> at;
        visit(dump(), "", [&](const json& n, const std::string&) {
            if (at.empty() && n.contains("hit") && n["label"].get<std::string>().rfind(label_start, 0) == 0)
                at = { n["hit"][0].get<float>() + n["hit"][2].get<float>() / 2, n["hit"][1].get<float>() + n["hit"][3].get<float>() / 2 };
        });
        return at;
    };
    auto row = centre_of("Enoteca Vento di Vino");
    ASSERT_EQ(row.size(), 2u);
    const std::string x = std::to_string(row[0]), y = std::to_string(row[1]);
    auto touched = Scenario::of(s.run({ "touch down 0 " + x + " " + y, "touch up 0 " + x + " " + y, "frames 30" }), "speech", "text");
    EXPECT_EQ(touched, std::vector<std::string> { "Enoteca Vento di Vino, Via Roma 8, Aperto, pulsante" })
        << "the row, its second line, its open mark in words and its role";
    EXPECT_FALSE(s.state()["screens"]["scheda"].get<bool>()) << "a single tap opens nothing";

    mark = s.mark();
    s.run({ "touch down 0 60 600", "touch up 0 60 600", "touch down 0 60 600", "touch up 0 60 600", "until screens.scheda true 5" });
    s.settle();
    EXPECT_TRUE(s.state()["screens"]["scheda"].get<bool>()) << "a double tap anywhere opens the row";
    auto opening = spoken_since(mark);
    ASSERT_FALSE(opening.empty());
    EXPECT_EQ(opening.back(), "Enoteca Vento di Vino, intestazione");
    for (auto& said : opening)
        EXPECT_EQ(said.find("Benvenuti"), std::string::npos) << "the start-up's heading is not said on the way to a card: " << said;
    go("BtnCloseScheda", "screens.scheda false");
    go("BtnBackToHome", "screens.voci false");

    // Each character as it is typed, the word when a space ends it, what BackSpace takes away;
    // the results' heading and count are said as well, and left out here.
    s.run_line("tap txtCerca");
    s.settle();
    std::vector<std::string> echoed;
    for (auto& said : Scenario::of(s.run({ "type pizza r", "key BACKSPACE", "frames 2" }), "speech", "text"))
        if (said.find("intestazione") == std::string::npos && said.find(':') == std::string::npos)
            echoed.push_back(said);
    EXPECT_EQ(echoed, (std::vector<std::string> { "p", "i", "z", "z", "a", "pizza", "r", "r" }));
}

TEST_F(AccessibilityScenario, TheSwitchTurnsTheReaderOnAndOffAndTheChoiceIsKept)
{
    s.start();
    ASSERT_EQ(s.ready(), "ready");
    EXPECT_FALSE(s.state()["screenReader"].get<bool>());
    auto on = s.run({ "tap BtnLettoreSchermo", "frames 2" });
    EXPECT_TRUE(s.state()["screenReader"].get<bool>());
    EXPECT_EQ(Scenario::of(on, "speech", "text"), std::vector<std::string> { "Lettore schermo attivo" });
    EXPECT_EQ(s.state()["prefs"]["ScreenReader"], 1);

    s.start();
    ASSERT_EQ(s.ready(), "ready");
    EXPECT_TRUE(s.state()["screenReader"].get<bool>());
    auto off = s.run({ "tap BtnLettoreSchermo", "frames 2" });
    EXPECT_EQ(Scenario::of(off, "speech", "text"), std::vector<std::string> { "Lettore schermo disattivato" });
    EXPECT_FALSE(s.state()["screenReader"].get<bool>());
    // Off, nothing is said when the focus moves.
    EXPECT_TRUE(Scenario::of(s.run({ "key TAB", "key TAB" }), "speech", "text").empty());

    // The option turns it on for one run, whatever was stored.
    s.start({ "--screen-reader" });
    ASSERT_EQ(s.ready(), "ready");
    EXPECT_TRUE(s.state()["screenReader"].get<bool>());
}

TEST_F(AccessibilityScenario, TheStatementOpensLikeThePolicy)
{
    s.start();
    ASSERT_EQ(s.ready(), "ready");
    auto opened = Scenario::of(s.run({ "tap BtnAccessibilita", "tap BtnPolicy" }), "open_url", "url");
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], s.base_url() + "/APP/Disclaimer/Accessibilita.php?id=2");
    EXPECT_EQ(opened[1], s.base_url() + "/APP/Disclaimer/Policy.php?id=2");
}

}
}
