/*
 * Checks a content folder on disk and returns its problems as text lines, an empty list meaning
 * that none was found. The folders named by a number are visited in sorted order, and in each the
 * JSON documents are loaded one after another and handed to a check of their own shape. Files that
 * the documents name are looked up under DATA/, after a test that the joined path stays inside it.
 * The methods share the current document's name, the municipality's number and its language count,
 * so a document must be loaded before its check runs, and the languages must come before the
 * structure. A fault is recorded and the walk goes on, so one run reports as much as it can.
 */
#include "server/ContentCheck.h"

#include "server/ContentPaths.h"

#include "app/content/ContentDate.h"
#include "app/content/Coordinates.h"
#include "app/content/OpeningHours.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <optional>
#include <sstream>

namespace guida {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

// Keys of struttura_comune.json that hold entries. A category missing from the document is no
// problem, and a key outside this list is not looked at, so a new category has to be added here to
// be checked.
constexpr const char* categories[] = { "notizie", "mangiare", "shop", "sport", "servizi", "prodotti", "eventi", "news" };

// The first name has a second role: where struttura_comune.json exists, the absence of another of
// these is reported.
constexpr const char* document_files[] = {
    "struttura_comune.json", "lingue.json", "home_interface.json", "home_gallery.json", "links.json", "config_comune.json",
};

// Serves a single run: problems pile up in m_problems and are not cleared, so a second run on the
// same object would repeat the first one's lines.
class Checker {
public:
    // Takes the path by value and moves it in, so the checker owns its copy and does not depend on
    // the caller's.
    explicit Checker(fs::path dir) : m_dir(std::move(dir)) { }

    // Gathers the numbered folders first, then checks them one by one. The two problems found here
    // are pushed directly, because problem() would prefix them with m_file, which is still empty.
    std::vector<std::string> run()
    {
        // With an error code, a path that does not exist or cannot be examined makes is_directory
        // answer false instead of throwing, and ends as "not a folder".
        std::error_code ec;
        if (!fs::is_directory(m_dir, ec)) {
            m_problems.push_back(m_dir.string() + ": -: not a folder");
            return m_problems;
        }
        std::vector<std::string> ids;
        for (auto& entry : fs::directory_iterator(m_dir, ec)) {
            std::string name = entry.path().filename().string();
            // "12" is taken, "12a" and "DATA" are passed over without a word. The test for an
            // empty name is needed because all_of is true on an empty range.
            if (entry.is_directory() && !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
                ids.push_back(name);
        }
        // Directory iteration has no set order; sorting keeps the report the same from run to run.
        // The names compare as text, so "10" comes before "9".
        std::sort(ids.begin(), ids.end());
        if (ids.empty())
            m_problems.push_back(".: -: no municipality folder (a folder named by its number)");
        for (auto& id : ids)
            check_municipality(id);
        return m_problems;
    }

private:
    fs::path m_dir;
    std::vector<std::string> m_problems;
    std::string m_file; // the document being checked, relative to m_dir
    // The municipality's number as its folder is named; it is also the first part of its paths
    // under DATA/.
    std::string m_id;
    // How many languages lingue.json lists; 0 means not known, and then the number of texts is not
    // checked.
    std::size_t m_languages { 0 };

    // Builds "document: place: what", for example "12/links.json: $[3]: not a text". It reads
    // m_file, so that must already name the right document.
    void problem(const std::string& where, const std::string& what) { m_problems.push_back(m_file + ": " + where + ": " + what); }

    // Has two kinds of failure. A file that cannot be opened gives nullopt and no problem, while
    // one that does not parse gives a problem and a null document, which the checks leave at once.
    // Either way m_file now names this document for the problems that follow.
    std::optional<Json> load(const std::string& id, const std::string& name)
    {
        m_file = id + "/" + name;
        // Binary mode hands the parser the bytes as they are on disk, with no line-end
        // translation.
        std::ifstream in(m_dir / id / name, std::ios::binary);
        if (!in)
            return std::nullopt;
        std::ostringstream text;
        text << in.rdbuf();
        try {
            return Json::parse(text.str());
        } catch (const Json::exception& e) {
            problem("$", std::string("does not parse: ") + e.what());
            return Json(nullptr); // parsed as nothing: the shape checks are skipped
        }
    }

    // True for a regular file only: a folder of that name, or an error while looking, counts as
    // absent.
    bool exists(const std::string& id, const std::string& name) const
    {
        std::error_code ec;
        return fs::is_regular_file(m_dir / id / name, ec);
    }

    // A file that the app will ask DATA/ for. The parts come from the document, so each is
    // checked for leaving the folder before it is looked up.
    void need_file(const std::string& where, const std::vector<std::string>& parts)
    {
        // Joins the parts with single slashes. Empty parts are skipped and a slash already at the
        // end is not doubled: "12", "mappe/" and "m.png" give "12/mappe/m.png".
        std::string relative;
        for (auto& part : parts) {
            if (part.empty())
                continue;
            if (!relative.empty() && relative.back() != '/')
                relative += '/';
            relative += part;
        }
        auto resolved = resolve_inside(m_dir / "DATA", relative);
        if (!resolved) {
            problem(where, "path leaves the content folder: DATA/" + relative);
            return;
        }
        std::error_code ec;
        if (!fs::is_regular_file(*resolved, ec))
            problem(where, "missing file DATA/" + relative);
    }

    void need_safe(const std::string& where, const std::string& value)
    {
        if (!value.empty() && !is_safe_relative_path(value))
            problem(where, "path leaves the content folder: " + value);
    }

    // The text of key, or nullopt with a problem when it is there but not a text. A missing key
    // reads as "" (as the app reads it) unless it is required.
    std::optional<std::string> text_of(const Json& object, const std::string& where, const char* key, bool required = false)
    {
        // A null value is treated like a missing key. A required key whose text is empty passes
        // here, so callers that need a non-empty text test for that themselves.
        auto it = object.find(key);
        if (it == object.end() || it->is_null()) {
            if (required) {
                problem(where, std::string("missing \"") + key + "\"");
                return std::nullopt;
            }
            return std::string();
        }
        if (!it->is_string()) {
            problem(where + "." + key, "not a text");
            return std::nullopt;
        }
        return it->get<std::string>();
    }

    // Checks a list with one text per language. The key may be absent, but a null value is
    // reported as not being an array.
    void check_language_texts(const Json& entry, const std::string& where, const char* key)
    {
        auto it = entry.find(key);
        if (it == entry.end())
            return;
        std::string path = where + "." + key;
        if (!it->is_array()) {
            problem(path, "not an array of texts");
            return;
        }
        // Reports each wrong element by its index instead of stopping at the first.
        for (std::size_t i = 0; i < it->size(); ++i)
            if (!(*it)[i].is_string())
                problem(path + "[" + std::to_string(i) + "]", "not a text");
        // Only too few texts are a problem: with three languages, two texts are reported and four
        // are not. The test is skipped while the language count is 0.
        if (m_languages && it->size() < m_languages)
            problem(path, std::to_string(it->size()) + " texts for " + std::to_string(m_languages) + " languages");
    }

    void check_municipality(const std::string& id)
    {
        // Both are set anew for each municipality; without the reset, one that has no readable
        // lingue.json would be measured against the languages of the one before.
        m_id = id;
        m_languages = 0;
        // The structure document marks a complete municipality. With it, the other documents must
        // be there too; without it, a folder holding only links.json, say, is accepted and just
        // that document is checked.
        bool full = exists(id, "struttura_comune.json");
        bool any = false;
        for (auto name : document_files) {
            if (exists(id, name))
                any = true;
            else if (full) {
                // No load has run yet for this folder, so the document's name is set by hand
                // before the problem is written.
                m_file = id + "/" + name;
                problem("-", "missing document");
            }
        }
        if (!any) {
            m_file = id;
            problem("-", "no document in this folder");
            return;
        }
        // Languages first: the structure's texts are counted against them.
        if (auto doc = load(id, "lingue.json"))
            check_lingue(*doc);
        // From here on the order of the documents does not matter, since nothing but lingue.json
        // leaves a value for a later check.
        if (auto doc = load(id, "struttura_comune.json"))
            check_struttura(*doc);
        if (auto doc = load(id, "home_interface.json"))
            check_interface(*doc);
        if (auto doc = load(id, "home_gallery.json"))
            check_gallery(*doc);
        if (auto doc = load(id, "links.json"))
            check_links(*doc);
        if (auto doc = load(id, "config_comune.json"))
            check_config(*doc);
    }

    // Checks the languages and, at its end, sets the count that check_language_texts uses. A
    // document that is not an array returns earlier and leaves the count at 0.
    void check_lingue(const Json& doc)
    {
        if (doc.is_null())
            return;
        if (!doc.is_array()) {
            problem("$", "not an array of languages");
            return;
        }
        for (std::size_t i = 0; i < doc.size(); ++i) {
            std::string where = "$[" + std::to_string(i) + "]";
            const Json& lang = doc[i];
            if (!lang.is_object()) {
                problem(where, "not an object");
                continue;
            }
            // The comparison is between texts, so the first language must be written "1"; "01" is
            // reported as out of place, and the number 1 as not a text.
            auto idlingue = text_of(lang, where, "idlingue", true);
            auto lingua = text_of(lang, where, "lingua", true);
            // The app indexes every per-language list with the number minus one.
            if (idlingue && *idlingue != std::to_string(i + 1))
                problem(where + ".idlingue", "\"" + *idlingue + "\" at position " + std::to_string(i + 1));
            if (lingua) {
                // The name becomes part of a file name, so it may not be empty or contain a slash.
                // "it" leads to DATA/lingue/it.png, a folder outside the municipality's own.
                if (lingua->empty() || lingua->find('/') != std::string::npos || !is_safe_relative_path(*lingua))
                    problem(where + ".lingua", "not usable as a flag file name: \"" + *lingua + "\"");
                else
                    need_file(where + ".lingua", { "lingue", *lingua + ".png" });
            }
        }
        // Entries with faults are counted as well, because texts are matched to languages by
        // position and a faulty entry still takes up its place.
        m_languages = doc.size();
    }

    void check_struttura(const Json& doc)
    {
        if (doc.is_null())
            return;
        if (!doc.is_object()) {
            problem("$", "not an object");
            return;
        }
        if (auto it = doc.find("interfaceId"); it != doc.end()) {
            // Accepts a JSON integer or a text made only of digits, such as 3 or "3", but not 3.5
            // or "". The two get_ref calls matter: begin and end must come from the same string,
            // and get would make a separate copy for each.
            bool ok = it->is_number_integer()
                || (it->is_string() && !it->get<std::string>().empty()
                    && std::all_of(it->get_ref<const std::string&>().begin(), it->get_ref<const std::string&>().end(),
                        [](char c) { return c >= '0' && c <= '9'; }));
            if (!ok)
                problem("$.interfaceId", "not a whole number");
        }
        if (auto it = doc.find("logo"); it != doc.end()) {
            if (!it->is_object())
                problem("$.logo", "not an object");
            else
                text_of(*it, "$.logo", "timestamp");
        }
        // Asked for even when the document has no "logo" key, since the path is fixed and does not
        // come from the document.
        need_file("$.logo", { m_id, "home", "Logo.png" });
        for (auto category : categories) {
            auto it = doc.find(category);
            if (it == doc.end())
                continue;
            std::string where = std::string("$.") + category;
            if (!it->is_array()) {
                problem(where, "not an array of entries");
                continue;
            }
            for (std::size_t i = 0; i < it->size(); ++i)
                check_entry((*it)[i], where + "[" + std::to_string(i) + "]", true);
        }
    }

    // Sends an entry to the check for its kind. lists_allowed is true for a category's own entries
    // and false for those inside a list, which also bounds the recursion to one level of nesting.
    void check_entry(const Json& entry, const std::string& where, bool lists_allowed)
    {
        if (!entry.is_object()) {
            problem(where, "not an object");
            return;
        }
        // Without a kind nothing else in the entry can be judged, so this one problem stands for
        // the whole entry.
        auto tipo = entry.find("tipo");
        if (tipo == entry.end() || !tipo->is_string()) {
            problem(where, "no \"tipo\" text");
            return;
        }
        std::string kind = tipo->get<std::string>();
        if (kind == "scheda")
            check_card(entry, where);
        else if (kind == "lista" && lists_allowed)
            check_list(entry, where);
        else if (kind == "lista")
            problem(where + ".tipo", "a list inside a list is not shown");
        else
            problem(where + ".tipo", "\"" + kind + "\" is neither \"scheda\" nor \"lista\"");
    }

    // Common keys of cards and lists; returns the entry's folder when it is usable.
    std::optional<std::string> check_folder_and_icon(const Json& entry, const std::string& where)
    {
        // The texts are read before the folder is judged, so that an entry with a bad folder still
        // has its other faults reported in the same run.
        auto folder = text_of(entry, where, "local_folder_path", true);
        auto icon = text_of(entry, where, "icona");
        text_of(entry, where, "icona_timestamp");
        check_language_texts(entry, where, "categoria");
        if (!folder)
            return std::nullopt;
        if (folder->empty() || !is_safe_relative_path(*folder)) {
            problem(where + ".local_folder_path", "path leaves the content folder: \"" + *folder + "\"");
            return std::nullopt;
        }
        // The icon lies in the entry's folder: municipality "12", folder "bar" and icon "i.png"
        // give DATA/12/bar/i.png. A missing or empty icon is allowed.
        if (icon && !icon->empty())
            need_file(where + ".icona", { m_id, *folder, *icon });
        return folder;
    }

    void check_list(const Json& entry, const std::string& where)
    {
        // The returned folder is not needed: a list has no further files of its own, and its
        // entries carry their own folders.
        check_folder_and_icon(entry, where);
        auto voci = entry.find("voci");
        if (voci == entry.end() || !voci->is_array()) {
            problem(where, "a list without a \"voci\" array");
            return;
        }
        for (std::size_t i = 0; i < voci->size(); ++i)
            check_entry((*voci)[i], where + ".voci[" + std::to_string(i) + "]", false);
    }

    // "lat" and "lon" together, as degrees the earth has; a text of a number is read too.
    void check_coordinates(const Json& object, const std::string& where)
    {
        // Read as the app reads them (app/content's Coordinates), so both agree on every value.
        auto degrees = [&](const char* key, double limit) {
            auto it = object.find(key);
            if (it == object.end() || it->is_null())
                return;
            // A number is turned into its JSON text, so 45.5 and "45.5" go through the same
            // reader.
            std::string text = it->is_string() ? it->get<std::string>() : it->is_number() ? it->dump() : std::string();
            if (!Coordinates::degrees(text, limit))
                problem(where + "." + key, "not a coordinate between -" + std::to_string(int(limit)) + " and "
                        + std::to_string(int(limit)) + ": " + it->dump());
        };
        // contains must come first: on a const object, operator[] may not be used with a key that
        // is not there.
        bool has_lat = object.contains("lat") && !object["lat"].is_null();
        bool has_lon = object.contains("lon") && !object["lon"].is_null();
        degrees("lat", 90);
        degrees("lon", 180);
        // Looks at presence, not at validity. An unreadable "lat" beside a good "lon" gives one
        // problem, not two, and a null counts as absent.
        if (has_lat != has_lon)
            problem(where, has_lat ? "\"lat\" without \"lon\"" : "\"lon\" without \"lat\"");
    }

    // The optional date of news and events, and opening hours; the app shows hours it cannot
    // read as written, so they are worth a word here.
    void check_date_and_hours(const Json& entry, const std::string& where)
    {
        if (auto data = entry.find("data"); data != entry.end() && !data->is_null()) {
            // The type is tested before the value is read, because get<std::string> throws on
            // anything but a text and only parsing is guarded by a catch. dump quotes a value of
            // whatever type in the message.
            if (!data->is_string() || !ContentDate::parse(data->get<std::string>()))
                problem(where + ".data", "not a date (2026-12-24, 2026-12-24T18:00, or two of them joined by /): " + data->dump());
        }
        if (auto orari = entry.find("orari"); orari != entry.end() && !orari->is_null()) {
            if (!orari->is_string() || !OpeningHours::parse(orari->get<std::string>()))
                problem(where + ".orari", "opening hours the app cannot read (shown as written): " + orari->dump());
        }
    }

    void check_card(const Json& entry, const std::string& where)
    {
        // Empty when the folder is unusable. That has been reported already, so the lookups below
        // that depend on the folder are left out instead of adding misleading missing files.
        auto folder = check_folder_and_icon(entry, where);
        check_date_and_hours(entry, where);
        check_coordinates(entry, where);
        check_language_texts(entry, where, "titolo");
        check_language_texts(entry, where, "descrizione");

        if (auto logo = text_of(entry, where, "logo"); logo && !logo->empty() && folder)
            need_file(where + ".logo", { m_id, *folder, *logo });

        if (auto gallery = entry.find("gallery"); gallery != entry.end()) {
            if (!gallery->is_array()) {
                problem(where + ".gallery", "not an array");
            } else {
                for (std::size_t i = 0; i < gallery->size(); ++i) {
                    std::string at = where + ".gallery[" + std::to_string(i) + "]";
                    const Json& item = (*gallery)[i];
                    if (!item.is_string()) {
                        problem(at, "not a text");
                        continue;
                    }
                    std::string text = item.get<std::string>();
                    // Splits at the first bar: "1700|a.jpg" gives the file "a.jpg". Text without a
                    // bar, or with nothing after it, is refused; the part before the bar is not
                    // examined.
                    auto bar = text.find('|');
                    if (bar == std::string::npos || bar + 1 == text.size()) {
                        problem(at, "not \"timestamp|file\": \"" + text + "\"");
                        continue;
                    }
                    std::string file = text.substr(bar + 1);
                    // A slash is refused even where the path would stay inside the content folder,
                    // since pictures lie directly in the card's "gallery" folder.
                    if (file.find('/') != std::string::npos || !is_safe_relative_path(file))
                        problem(at, "path leaves the gallery folder: \"" + file + "\"");
                    else if (folder)
                        need_file(at, { m_id, *folder, "gallery", file });
                }
            }
        }

        if (auto info = entry.find("info"); info != entry.end()) {
            if (!info->is_array()) {
                problem(where + ".info", "not an array");
            } else {
                for (std::size_t i = 0; i < info->size(); ++i) {
                    std::string at = where + ".info[" + std::to_string(i) + "]";
                    const Json& line = (*info)[i];
                    if (!line.is_object()) {
                        problem(at, "not an object");
                        continue;
                    }
                    // These calls are made for the problems they record; the texts themselves are
                    // not used. An empty "tipo" or "link" passes, a missing one does not.
                    text_of(line, at, "tipo", true);
                    text_of(line, at, "testo");
                    text_of(line, at, "link", true);
                    check_coordinates(line, at);
                }
            }
        }

        // Unlike "gallery" and "info", "map" may be null, which means the same as leaving it out.
        if (auto map = entry.find("map"); map != entry.end() && !map->is_null()) {
            if (!map->is_object()) {
                problem(where + ".map", "neither an object nor null");
            } else {
                std::string at = where + ".map";
                text_of(*map, at, "titolo");
                text_of(*map, at, "timestamp");
                auto remote = text_of(*map, at, "remote_url", true);
                auto filename = text_of(*map, at, "filename", true);
                // An empty remote_url passes without a file lookup. Otherwise the path starts at
                // the municipality, not at the card's folder: "mappe/centro" and "m.png" under
                // "12" give DATA/12/mappe/centro/m.png.
                if (remote && filename && !remote->empty()) {
                    if (!is_safe_relative_path(*remote) || !is_safe_relative_path(*filename) || filename->find('/') != std::string::npos)
                        problem(at, "path leaves the content folder: \"" + *remote + "/" + *filename + "\"");
                    else
                        need_file(at, { m_id, *remote, *filename });
                }
            }
        }

        // The path is also relative to the municipality's folder, so it is checked even when the
        // card's own folder is unusable.
        if (auto pdf = text_of(entry, where, "pdf"); pdf && !pdf->empty())
            need_file(where + ".pdf", { m_id, *pdf });
    }

    // An entry may be an object or an array; size and iteration work alike on both, and for an
    // object the iterator yields the member values.
    void check_interface(const Json& doc)
    {
        if (doc.is_null())
            return;
        if (!doc.is_array()) {
            problem("$", "not an array of entries");
            return;
        }
        for (std::size_t i = 0; i < doc.size(); ++i) {
            std::string where = "$[" + std::to_string(i) + "]";
            const Json& entry = doc[i];
            if (!entry.is_object() && !entry.is_array()) {
                problem(where, "neither an object nor an array");
                continue;
            }
            if (entry.size() < 2)
                problem(where, "an identifier and at least one text are needed");
            for (auto it = entry.begin(); it != entry.end(); ++it)
                if (!it->is_string())
                    problem(where, "a value that is not a text");
        }
    }

    void check_gallery(const Json& doc)
    {
        if (doc.is_null())
            return;
        if (!doc.is_array()) {
            problem("$", "not an array of pictures");
            return;
        }
        for (std::size_t i = 0; i < doc.size(); ++i) {
            std::string where = "$[" + std::to_string(i) + "]";
            const Json& item = doc[i];
            if (!item.is_object()) {
                problem(where, "not an object");
                continue;
            }
            // The timestamp is checked before a missing filename skips the rest, so both faults
            // show up in one run.
            auto filename = text_of(item, where, "filename", true);
            text_of(item, where, "timestamp", true);
            if (!filename)
                continue;
            // These pictures belong to DATA/12/gallery for municipality "12", apart from the
            // gallery folders of the cards.
            if (filename->empty() || filename->find('/') != std::string::npos || !is_safe_relative_path(*filename))
                problem(where + ".filename", "path leaves the gallery folder: \"" + *filename + "\"");
            else
                need_file(where + ".filename", { m_id, "gallery", *filename });
        }
    }

    // Only the type of each element is checked; what the text says is not.
    void check_links(const Json& doc)
    {
        if (doc.is_null())
            return;
        if (!doc.is_array()) {
            problem("$", "not an array of addresses");
            return;
        }
        for (std::size_t i = 0; i < doc.size(); ++i)
            if (!doc[i].is_string())
                problem("$[" + std::to_string(i) + "]", "not a text");
    }

    void check_config(const Json& doc)
    {
        if (doc.is_null())
            return;
        // Stays null until one of the two accepted shapes is found. It points into doc, so it is
        // valid only as long as doc is.
        const Json* record = nullptr;
        std::string where;
        if (doc.is_array() && !doc.empty() && doc.front().is_object()) {
            record = &doc.front();
            where = "$[0]";
        } else if (doc.is_object() && !doc.empty() && doc.begin()->is_object()) {
            // The ordered JSON type keeps members as the document writes them, so begin is the
            // first one written and not the first by alphabet. Its key goes into the reported
            // place, for example "$.config".
            record = &*doc.begin();
            where = "$." + doc.begin().key();
        }
        if (!record) {
            problem("$", "neither an array whose first element is an object nor an object whose first member is one");
            return;
        }
        text_of(*record, where, "onesignalappid", true);
    }
};

}

// Each call builds a new Checker, so no state passes from one check to the next.
std::vector<std::string> check_content_folder(const fs::path& dir)
{
    return Checker(dir).run();
}

}
