// The languages stage and the interface texts stage.
#include "app/languages/InterfaceMgr.h"
#include "app/languages/LingueMgr.h"
#include "app/shell/MANAGER.h"
#include "engine/core/Log.h"

namespace guida {

using engine::LogGate;

namespace {

// FlagPictures and PreparaLingue both take the flag folder from here, so the flags are fetched to
// the place where CreateLingue is told to look.
std::string flag_folder() { return MANAGER::DataFolderRoot() + "//home/lingue/"; }

// Builds one record per array element, in document order; any other root gives an empty list. The
// third field starts null.
std::vector<classLingue> lingue_records(const engine::JsonNode& root)
{
    std::vector<classLingue> records;
    if (root.is_array())
        for (std::size_t i = 0; i < root.size(); ++i) {
            engine::JsonNode element = root.at(i);
            records.push_back(classLingue { element["idlingue"].as_text(), element["lingua"].as_text(), nullptr });
        }
    return records;
}

}

// Works on a document handed in and leaves list_of_lingue untouched, so asking for the flags does
// not add languages. Without a selector there is nothing to fetch.
std::vector<PictureFetch> MANAGER::FlagPictures(const engine::JsonNode& root) const
{
    return lingueHome ? lingueHome->FlagsToFetch(lingue_records(root), flag_folder()) : std::vector<PictureFetch> {};
}

engine::Routine<> MANAGER::PreparaLingue()
{
    std::optional<FetchedDocument> fetched = co_await FetchDocument(Stage::Lingue);
    if (!fetched)
        co_return;
    if (!lingueHome) {
        engine::log::error("PreparaLingue: nessun selettore delle lingue (lingueHome)");
        co_return;
    }

    // A document that is not an array holds no languages.
    engine::JsonNode root = fetched->json.root();
    if (!root.is_array())
        engine::log::error("lingue.json non è un elenco: nessuna lingua");
    // Appends to what the selector already holds, so a second run without ResetForNewStart in
    // between would list the languages twice.
    for (auto& record : lingue_records(root))
        lingueHome->list_of_lingue.push_back(std::move(record));
    engine::log::info("<color=orange>TROVATI " + std::to_string(lingueHome->list_of_lingue.size()) + " lingue sul SERVER</color>",
        LogGate::DevMode);

    engine::Routine<> build = lingueHome->CreateLingue(flag_folder());
    co_await std::move(build);
}

// Fills interfaceHome with one classTextUI for each entry of the document. Like the languages
// stage it appends, and it counts on ResetForNewStart to empty the list before a repeated start.
engine::Routine<> MANAGER::PreparaHomeInterfaceText()
{
    std::optional<FetchedDocument> fetched = co_await FetchDocument(Stage::InterfaceTexts);
    if (!fetched)
        co_return;
    if (!interfaceHome) {
        engine::log::error("PreparaHomeInterfaceText: nessun contenitore dei testi (interfaceHome)");
        co_return;
    }

    // Entries are read by position: value 0 is the identifier, the further values the texts in
    // language order. Key names play no part.
    engine::JsonNode root = fetched->json.root();
    if (root.is_array()) {
        for (std::size_t i = 0; i < root.size(); ++i) {
            engine::JsonNode entry = root.at(i);
            classTextUI text;
            // An entry with the values "titolo", "Negozi", "Shops" gives the id "titolo" and
            // testo[0] = "Negozi", testo[1] = "Shops". Reordering the values in the document would
            // therefore change both identifier and languages.
            text.id = entry.at(0).as_text();
            // Starts at 1 to step over the identifier; an entry with a single value ends up with
            // no texts.
            for (std::size_t j = 1; j < entry.size(); ++j)
                text.testo.push_back(entry.at(j).as_text());
            interfaceHome->list_of_interface_texts.push_back(std::move(text));
        }
    } else {
        engine::log::error("home_interface.json non è un elenco: nessun testo");
    }
    engine::log::info(
        "<color=orange>TROVATI " + std::to_string(interfaceHome->list_of_interface_texts.size()) + " testi sul SERVER</color>",
        LogGate::DevMode);
}

}
