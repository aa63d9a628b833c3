// One language: its number (the value MANAGER::idLingua takes when chosen), its name (which also
// names its flag picture) and the flag once loaded.
#pragma once

#include "engine/media/Picture.h"

#include <optional>
#include <string>

namespace guida {

struct classLingue {
    std::optional<std::string> id;
    std::optional<std::string> lingua;
    engine::PicturePtr image;
};

}
