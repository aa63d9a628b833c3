// Whether a manager.php answer is a document of the kind it claims to be, as the app reads it: JSON
// that parses, with the top-level form of that document. A cache in front keeps only such answers,
// so an error object or a broken text that merely opens and closes with brackets never stands in
// for the real document.
#pragma once

#include <string_view>

namespace guida {

// `file` is the document's name in the content folder ("struttura_comune.json", "lingue.json",
// "home_interface.json", "home_gallery.json", "links.json", "config_comune.json").
bool is_document_of_its_form(std::string_view file, std::string_view text);

}
