#include "app/screens/WebViewAddress.h"

#include "app/shell/AppPlatform.h"
#include "engine/core/Node.h"
#include "engine/platform/WebView.h"
#include "engine/ui/TextLabel.h"

namespace guida::screens {

void WebViewAddress::on_create()
{
    if (!address)
        address = node().get_component<engine::TextLabel>();
    // An address is shown as written, tags and all.
    if (address)
        address->set_rich_text(false);
}

void WebViewAddress::on_update()
{
    if (!address)
        return;
    const engine::WebView* view = platform().web_view;
    address->set_text(view ? view->current_url() : std::string());
}

}
