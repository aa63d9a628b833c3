// One picture of a gallery. Its stored copy is named timestamp + "|" + filename.
#pragma once

#include "engine/media/Picture.h"

#include <optional>
#include <string>

namespace guida {

struct classGallery {
    std::optional<std::string> filename;
    std::optional<std::string> timestamp;
    engine::PicturePtr sprite;
};

}
