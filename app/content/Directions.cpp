/*
 * Builds the address that opens directions to a place, in the form suited to the platform, and
 * guesses that platform from a browser's user agent. Desktop and OtherPhone share the web address
 * at the end.
 */
#include "app/content/Directions.h"

namespace guida {

std::string directions_address(const Coordinates& place, MapsPlatform platform)
{
    const std::string at = place.text();
    switch (platform) {
    case MapsPlatform::Android:
        // The second form puts a pin at the place rather than only centring the map there.
        return "geo:" + at + "?q=" + at;
    case MapsPlatform::Apple:
        return "https://maps.apple.com/?daddr=" + at;
    case MapsPlatform::Desktop:
    case MapsPlatform::OtherPhone:
        break;
    }
    return "https://www.google.com/maps/dir/?api=1&destination=" + at;
}

MapsPlatform maps_platform_for(std::string_view user_agent)
{
    auto has = [&](std::string_view word) { return user_agent.find(word) != std::string_view::npos; };
    // The order matters: Android phones and iPhones usually carry "Mobi" in their user agent too,
    // so testing that word first would make them OtherPhone.
    if (has("Android"))
        return MapsPlatform::Android;
    if (has("iPhone") || has("iPad") || has("iPod"))
        return MapsPlatform::Apple;
    if (has("Mobi"))
        return MapsPlatform::OtherPhone;
    return MapsPlatform::Desktop;
}

}
