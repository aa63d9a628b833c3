/*
 * Copies the web view's current address into two labels on each update; without a web view both
 * become empty.
 */
#include "app/screens/WebViewAddress.h"

#include "app/guide/AppPlatform.h"
#include "engine/core/Node.h"
#include "engine/net/UrlParts.h"
#include "engine/platform/WebView.h"
#include "engine/ui/TextLabel.h"

namespace guida::screens {

void WebViewAddress::on_create()
{
    // A label set beforehand wins over the node's own.
    if (!address)
        address = node().get_component<engine::TextLabel>();
    // An address is shown as written, tags and all.
    if (address)
        address->set_rich_text(false);
    if (host)
        host->set_rich_text(false);
}

void WebViewAddress::on_update()
{
    if (!address)
        return;
    const engine::WebView* view = platform().web_view;
    const std::string url = view ? view->current_url() : std::string();
    address->set_text(url);
    if (host) {
        auto parts = engine::url::parse(url);
        // An address that cannot be parsed clears the host, so no earlier page's host lingers.
        host->set_text(parts ? parts->host : std::string());
    }
}

}
