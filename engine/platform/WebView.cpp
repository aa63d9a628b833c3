/*
 * Lets only web page addresses through to do_open(); a refused one is logged and changes nothing,
 * so the page on show stays.
 */
#include "engine/platform/WebView.h"

#include "engine/platform/UrlRule.h"

namespace engine {

void WebView::open(const std::string& url, const WebViewOptions& options)
{
    if (!is_allowed(url)) {
        url_rule::log_refused(url);
        return;
    }
    do_open(url, options);
}

bool WebView::is_allowed(std::string_view url)
{
    return url_rule::allowed(url, url_rule::Allowed::WebPages);
}

}
