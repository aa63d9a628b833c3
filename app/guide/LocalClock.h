// The time on the device's clock, in the device's zone (TZ): what "open now" and "today" read.
// A run can fix it (`guida --now 2026-12-24T19:55`, a test) so that dates and hours show the
// same on every machine.
#pragma once

#include "app/content/CivilDate.h"

#include <optional>

namespace guida {

class LocalClock {
public:
    static LocalMoment now();
    // Null lets the device's clock run again.
    static void fix(std::optional<LocalMoment> moment);
    static bool fixed();
};

}
