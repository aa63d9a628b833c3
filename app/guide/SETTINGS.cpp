/*
 * Gives the run-wide settings their values from build macros, each with a default for builds that
 * leave it undefined. The service's two endpoints are derived from one base address, which a reset
 * through load_build_values replaces along with the rest.
 */
#include "app/guide/SETTINGS.h"

#include "engine/core/Text.h"

#ifndef GUIDA_BUILD_IDCOMUNE
#define GUIDA_BUILD_IDCOMUNE "2"
#endif
#ifndef GUIDA_BUILD_SERVICE_URL
#define GUIDA_BUILD_SERVICE_URL "https://guida.comune.example"
#endif
#ifndef GUIDA_BUILD_PROBE_URL
#define GUIDA_BUILD_PROBE_URL "https://www.google.com"
#endif
#ifndef GUIDA_BUILD_PATRON_DAY
#define GUIDA_BUILD_PATRON_DAY ""
#endif
#ifndef GUIDA_BUILD_DEBUG
#define GUIDA_BUILD_DEBUG 0
#endif
#ifndef GUIDA_BUILD_INTERFACES_AVAILABLE
#define GUIDA_BUILD_INTERFACES_AVAILABLE 1
#endif

namespace guida {

void SETTINGS::load_build_values()
{
    debug = GUIDA_BUILD_DEBUG;
    isNetwork = false;
    idcomune = std::string(GUIDA_BUILD_IDCOMUNE);
    interfaceId = 1;
    interfacesAvailables = GUIDA_BUILD_INTERFACES_AVAILABLE;
    set_service(GUIDA_BUILD_SERVICE_URL);
    PROBE_URL = GUIDA_BUILD_PROBE_URL;
    startupBudgetSeconds = 3;
    documentTimeoutSeconds = 60;
    pictureMemoryMegabytes = 64;
    patronDay = GUIDA_BUILD_PATRON_DAY;
    pictureFrameBudgetMilliseconds = 8;
}

void SETTINGS::set_service(const std::string& service_url)
{
    std::string base = service_url;
    // Trailing slashes go first, so that a base ending in "example/" still gives
    // "example/APP/manager.php" with a single slash.
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    SERVICE_URL = base;
    MANAGER_URL = base + "/APP/manager.php";
    DATA_PATH = base + "/APP/DATA";
}

std::string SETTINGS::service_domain()
{
    std::string_view url = MANAGER_URL;
    auto scheme = url.find("://");
    if (scheme != std::string_view::npos)
        url.remove_prefix(scheme + 3);
    // The host ends at a port, path, query or fragment. With none of them, end is npos and substr
    // takes all that is left.
    auto end = url.find_first_of("/:?#");
    return std::string(url.substr(0, end));
}

bool SETTINGS::IsValidJson(const std::optional<std::string>& strInput)
{
    if (!strInput || engine::text::is_blank(*strInput))
        return false;
    auto t = engine::text::trim(*strInput);
    // Only the outer characters are compared: "{abc}" passes, "{]" does not. The blank test above
    // comes first because front() and back() need a non-empty text.
    return (t.front() == '{' && t.back() == '}') || (t.front() == '[' && t.back() == ']');
}

}
