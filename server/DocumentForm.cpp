#include "server/DocumentForm.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace guida {

namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view categories[] = { "notizie", "mangiare", "shop", "sport", "servizi", "prodotti", "eventi", "news" };

// An object with at least one category, every category it has a list of entries.
bool is_structure(const Json& doc)
{
    if (!doc.is_object() || doc.contains("errore"))
        return false;
    bool any = false;
    for (auto name : categories) {
        auto it = doc.find(std::string(name));
        if (it == doc.end() || it->is_null())
            continue;
        if (!it->is_array())
            return false;
        any = true;
    }
    return any;
}

bool is_array_of(const Json& doc, bool (*element)(const Json&))
{
    return doc.is_array() && !doc.empty() && std::all_of(doc.begin(), doc.end(), element);
}

// The municipality's record: the first element of an array, or the value of an object's first member.
bool is_configuration(const Json& doc)
{
    if (doc.is_array())
        return !doc.empty() && doc.front().is_object();
    return doc.is_object() && !doc.empty() && !doc.contains("errore") && doc.begin()->is_object();
}

}

bool is_document_of_its_form(std::string_view file, std::string_view text)
{
    Json doc = Json::parse(text.begin(), text.end(), nullptr, false);
    if (doc.is_discarded())
        return false;
    if (file == "struttura_comune.json")
        return is_structure(doc);
    if (file == "lingue.json" || file == "home_gallery.json")
        return is_array_of(doc, [](const Json& e) { return e.is_object(); });
    if (file == "home_interface.json") // entries are read by position: arrays, or objects
        return is_array_of(doc, [](const Json& e) { return e.is_array() || e.is_object(); });
    if (file == "links.json")
        return is_array_of(doc, [](const Json& e) { return e.is_string(); });
    if (file == "config_comune.json")
        return is_configuration(doc);
    return false;
}

}
