// One contact line of a card: its kind ("telefono", "luogo", ...), its text and its target.
#pragma once

#include "app/content/Coordinates.h"

#include <optional>
#include <string>

namespace guida {

struct info {
    std::string tipo;
    std::string testo;
    std::string link;
    // Where a "luogo" line is, when the document says ("lat", "lon").
    std::optional<Coordinates> posizione;
};

}
