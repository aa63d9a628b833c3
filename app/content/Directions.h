// Where "Indicazioni" sends a citizen: the address that opens directions to a place in the
// maps app of the platform the guide runs on.
#pragma once

#include "app/content/Coordinates.h"

#include <string>
#include <string_view>

namespace guida {

enum class MapsPlatform {
    Desktop, // the map service's directions page
    Android, // geo:, which the phone hands to its maps app
    Apple,   // the maps link an iPhone opens in its own maps app
    OtherPhone,
};

std::string directions_address(const Coordinates& place, MapsPlatform platform);
// The platform a browser runs on, from its user agent: Android's, an iPhone's or iPad's, another
// phone's (a "Mobi" one), else a desktop's.
MapsPlatform maps_platform_for(std::string_view user_agent);

}
