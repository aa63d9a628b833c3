// A place on the earth in degrees, as a card or its "luogo" line may carry it ("lat", "lon").
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace guida {

struct Coordinates {
    double lat { 0 };
    double lon { 0 };

    // Both texts decimal numbers ("43.31", "-11.2") within -90..90 and -180..180; else nullopt.
    static std::optional<Coordinates> parse(std::string_view lat, std::string_view lon);
    // One of them: a decimal number within -limit..limit, else nullopt.
    static std::optional<double> degrees(std::string_view text, double limit);
    // "43.310000,11.250000" trimmed to what it needs: "43.31,11.25".
    std::string text() const;
};

}
