// One contact line of a card: its kind ("telefono", "luogo", ...), its text and its target.
#pragma once

#include <string>

namespace guida {

struct info {
    std::string tipo;
    std::string testo;
    std::string link;
};

}
