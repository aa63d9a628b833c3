// libFuzzer target for the structure stage: any stored structure document (the server being out
// of reach) is walked into cards and lists without a crash, a hang or a reference that points
// nowhere. The real controller runs on a frame loop of its own, with no network at all.
#include "support.h"

#include "app/guide/AppPlatform.h"
#include "app/shell/MANAGER.h"
#include "app/guide/SETTINGS.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/storage/DataFolder.h"
#include "engine/storage/Preferences.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>

namespace {

struct World {
    engine::DataFolder data { (guida::fuzz::run_folder() / "data").string() };
    engine::Preferences prefs { data };
};

void check_references(const guida::ResourceList& list, const guida::MANAGER& m)
{
    if (!list)
        return;
    for (auto& r : *list) {
        bool card = r.id_classScheda >= 0 && std::size_t(r.id_classScheda) < m.list_of_all_schede.size();
        bool voci = r.id_classVoci >= 0 && std::size_t(r.id_classVoci) < m.list_of_all_liste.size();
        if (card == voci) // exactly one of the two
            std::abort();
    }
}

}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    engine::log::set_sink(nullptr);
    guida::SETTINGS::load_build_values();
    guida::SETTINGS::idcomune = "2";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static World world;
    std::filesystem::create_directories(guida::fuzz::run_folder() / "data/2/jsons");
    {
        std::ofstream out(guida::fuzz::run_folder() / "data/2/jsons/struttura_comune.json", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }

    engine::FrameLoop loop;
    guida::AppPlatform p;
    p.loop = &loop;
    p.data = &world.data;
    p.prefs = &world.prefs;
    guida::install_platform(p); // no HTTP client: every request fails at once
    auto node = std::make_unique<engine::Node>("[ MANAGER ]");
    auto& m = node->add_component<guida::MANAGER>();
    loop.root().add_child(std::move(node));
    for (int frame = 0; frame < 2000 && !m.init_ended; ++frame)
        loop.run_frame(1.0 / 60);
    if (!m.init_ended)
        std::abort(); // the stage must end whatever the document says

    for (std::size_t i = 0; i < m.list_of_all_schede.size(); ++i)
        if (!m.list_of_all_schede[i] || m.list_of_all_schede[i]->id != int(i))
            std::abort();
    for (std::size_t i = 0; i < m.list_of_all_liste.size(); ++i) {
        if (!m.list_of_all_liste[i] || m.list_of_all_liste[i]->id != int(i))
            std::abort();
        check_references(m.list_of_all_liste[i]->list_of_resources, m);
    }
    for (auto list : { m.resNotizie, m.resMangiare, m.resShop, m.resSport, m.resServizi, m.resProdotti, m.resEventi, m.resNews })
        check_references(list, m);
    guida::install_platform({});
    return 0;
}
