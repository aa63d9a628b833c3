// The map picture of a card: where it lies on the server and, once fetched, the picture.
#pragma once

#include "engine/media/Picture.h"

#include <string>

namespace guida {

struct map {
    std::string titolo;
    std::string remote_url;
    std::string filename;
    std::string timestamp;
    engine::PicturePtr imgMappa;
};

}
