// Where "Indicazioni" sends a citizen: the address that opens directions to a place in the
// maps app of the platform the guide runs on.
#pragma once

#include "app/content/Coordinates.h"

#include <string>

namespace guida {

enum class MapsPlatform {
    Desktop, // the map service's directions page
    Android, // geo:, which the phone hands to its maps app
    Apple,   // the maps link an iPhone opens in its own maps app
    OtherPhone,
};

std::string directions_address(const Coordinates& place, MapsPlatform platform);

}
