/*
 * Checks each address before the platform's do_open() sees it, and reports a refusal through the
 * same handler.
 */
#include "engine/platform/UrlOpener.h"

#include "engine/platform/UrlRule.h"

namespace engine {

void UrlOpener::open(const std::string& url, ResultHandler result)
{
    // An empty std::function throws when called, so a do-nothing handler lets implementations call
    // result unchecked.
    if (!result)
        result = [](Result) { };
    if (!is_allowed(url)) {
        url_rule::log_refused(url);
        result(Result::Refused);
        return;
    }
    do_open(url, std::move(result));
}

bool UrlOpener::is_allowed(std::string_view url)
{
    return url_rule::allowed(url, url_rule::Allowed::OpenerSchemes);
}

}
