// What a contact line of the card says under its caption: the record a tap on the line opens
// (the first of its kind), as a reader would want it: its own text when it has one, otherwise
// the number, the e-mail address, the page's host and path, or the place a map link names.
#pragma once

#include "app/content/info.h"

#include <string>
#include <vector>

namespace guida {

// The record line 0..6 opens: the first "luogo", "telefono", "cellulare", "facebook",
// "instagram", "sito web" or "email" record; null when the card has none.
const info* record_for_line(const std::vector<info>& infos, int line);

// The second line for a record: `testo` when not empty, else a readable form of `link`.
std::string contact_value(const info& record);

// What line 0..6 says under its caption: the value of the record it opens; the place line,
// whose tap opens every place of the card, names each on a line of its own.
std::string line_value(const std::vector<info>& infos, int line);

}
