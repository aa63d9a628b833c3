/*
 * Builds a guide's structure document in memory while writing the icon files it refers to, then
 * writes the document and adds the demo's companion files. Cards are numbered by one counter
 * shared between the lists and the lone cards, so the lists are filled first and the lone cards
 * take what is left. The companions come last because their copying relies on folders that the
 * earlier writes create.
 */
#include "SyntheticGuide.h"

#include "engine/media/ImageCodec.h"

#include <nlohmann/json.hpp>

#include <fstream>

namespace guida::bench {

namespace {

void write_file(const std::filesystem::path& p, const void* data, std::size_t size)
{
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(static_cast<const char*>(data), std::streamsize(size));
}

// The seed shifts the colour channels, so neighbouring cards get different files; the pattern
// repeats every 256 seeds. A failed encoding gives an empty vector, which the callers write as an
// empty file.
std::vector<std::uint8_t> icon(int size, int seed)
{
    engine::Bitmap b(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            auto* p = b.pixel(x, y);
            p[0] = std::uint8_t((x * 7 + seed * 13) & 255);
            p[1] = std::uint8_t((y * 5 + seed * 3) & 255);
            p[2] = std::uint8_t((x + y + seed) & 255);
            p[3] = 255;
        }
    auto png = engine::image::encode_png(b);
    return png ? png.value() : std::vector<std::uint8_t> {};
}

// One text per language, told apart by a number from 1: "Lista 3" with two languages gives "Lista
// 3 (1)" and "Lista 3 (2)".
nlohmann::ordered_json texts(const std::string& base, int languages)
{
    auto a = nlohmann::ordered_json::array();
    for (int l = 0; l < languages; ++l)
        a.push_back(base + " (" + std::to_string(l + 1) + ")");
    return a;
}

}

// The folders 2, DATA and DATA/2 must already exist under dir: only folder 1 is created here, and
// the copy calls do not make missing parents. A failed copy throws.
void copy_demo_companions(const std::filesystem::path& demo, const std::filesystem::path& dir)
{
    namespace fs = std::filesystem;
    for (auto doc : { "lingue.json", "home_interface.json", "home_gallery.json", "links.json", "config_comune.json" })
        fs::copy_file(demo / "2" / doc, dir / "2" / doc, fs::copy_options::overwrite_existing);
    fs::create_directories(dir / "1");
    fs::copy_file(demo / "1/home_interface.json", dir / "1/home_interface.json", fs::copy_options::overwrite_existing);
    fs::copy(demo / "DATA/lingue", dir / "DATA/lingue", fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    fs::copy(demo / "DATA/2/gallery", dir / "DATA/2/gallery", fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

std::size_t write_synthetic_guide(const std::filesystem::path& dir, const SyntheticGuide& g, const std::string& idcomune)
{
    using json = nlohmann::ordered_json;
    const char* categories[] = { "notizie", "mangiare", "shop", "sport", "servizi", "prodotti", "eventi", "news" };
    json root { { "interfaceId", 1 }, { "logo", { { "timestamp", "1" } } } };
    // Gives every category an array, so one that receives no entries is still present as an empty
    // list.
    for (auto* c : categories)
        root[c] = json::array();
    // Integer division: 7 cards in 3 lists give 2 per list, and the remaining card becomes a lone
    // one. With no lists all the cards are lone.
    int per_list = g.lists > 0 ? g.cards / g.lists : 0;
    int card_number = 0;
    // Writes the card's icon as a side effect and advances card_number, which numbers the texts
    // and seeds the icon. Gallery entries are names only; no picture files are written for them.
    auto make_card = [&](const std::string& folder) {
        int n = card_number++;
        auto bytes = icon(g.icon_size, n);
        write_file(dir / "DATA" / idcomune / folder / "i.png", bytes.data(), bytes.size());
        json gallery = json::array();
        for (int k = 0; k < g.gallery_pictures; ++k)
            gallery.push_back("1|p" + std::to_string(k) + ".jpg");
        return json { { "tipo", "scheda" }, { "local_folder_path", folder }, { "icona", "i.png" }, { "icona_timestamp", "1" },
            { "categoria", texts("Scheda " + std::to_string(n), g.languages) }, { "gallery", gallery }, { "logo", "" },
            { "titolo", texts("Titolo " + std::to_string(n), g.languages) },
            { "descrizione", texts("Descrizione della scheda " + std::to_string(n), g.languages) },
            { "info", json::array({ { { "tipo", "telefono" }, { "testo", "Tel" }, { "link", "+39 0577 000000" } } }) },
            { "map", nullptr }, { "pdf", "" } };
    };
    for (int l = 0; l < g.lists; ++l) {
        std::string folder = "liste/l" + std::to_string(l);
        auto bytes = icon(g.icon_size, 10000 + l);
        write_file(dir / "DATA" / idcomune / folder / "l.png", bytes.data(), bytes.size());
        json voci = json::array();
        for (int c = 0; c < per_list; ++c)
            voci.push_back(make_card(folder + "/c" + std::to_string(c)));
        // Lists go round the eight categories in turn: list 9 lands in index 1, "mangiare".
        root[categories[l % 8]].push_back({ { "tipo", "lista" }, { "local_folder_path", folder }, { "icona", "l.png" },
            { "icona_timestamp", "1" }, { "categoria", texts("Lista " + std::to_string(l), g.languages) }, { "voci", voci } });
    }
    // The loop ends because make_card advances the counter. The folder name is built before the
    // call, so it carries the same number as the card's texts.
    while (card_number < g.cards)
        root["notizie"].push_back(make_card("sole/c" + std::to_string(card_number)));
    std::string text = root.dump();
    write_file(dir / idcomune / "struttura_comune.json", text.data(), text.size());
    // The other five documents, the flags and the home gallery come from the demo, so that a
    // start runs every stage to the home and does not stop after the structure.
    copy_demo_companions(std::filesystem::path(GUIDA_SOURCE_DIR) / "content" / "demo", dir);
    return text.size();
}

}
