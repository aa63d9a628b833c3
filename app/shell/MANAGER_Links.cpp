// Home links, the policy page and messages from pages in the in-app web view.
#include "app/guide/AppPlatform.h"
#include "app/feedback/LinkOpener.h"
#include "app/shell/MANAGER.h"
#include "app/guide/SETTINGS.h"
#include "engine/core/Log.h"
#include "engine/core/Text.h"
#include "engine/net/WebOrigin.h"
#include "engine/platform/UrlOpener.h"
#include "engine/platform/UrlRule.h"
#include "engine/platform/WebView.h"
#include "engine/storage/Preferences.h"

namespace guida {

namespace {

std::string without_line_breaks(const std::string& s)
{
    return engine::text::replace_all(engine::text::replace_all(s, "\r", ""), "\n", "");
}

void open_url(const std::string& url) { open_link(url); }

}

// Loads the addresses behind the home buttons. A button finds its address by position, so the
// order of the array is part of the contract with the button names.
engine::Routine<> MANAGER::PreparaHomeLinks()
{
    // Emptied before the wait, so a failed fetch leaves no links and the buttons do nothing.
    list_of_home_links.clear();
    std::optional<FetchedDocument> fetched = co_await FetchDocument(Stage::HomeLinks);
    if (!fetched)
        co_return;
    engine::JsonNode root = fetched->json.root();
    if (root.is_array())
        for (std::size_t i = 0; i < root.size(); ++i)
            list_of_home_links.push_back(root.at(i).as_value());
}

// The button's node name carries the position after the first hyphen: "link-3" splits into "link"
// and "3" and opens list_of_home_links[3]. A name without a number there, or a position outside
// the list, is ignored.
void MANAGER::OnBtn_OpenHomeLink(Panel* _go)
{
    if (!_go)
        return;
    auto parts = engine::text::split(_go->name(), '-');
    if (parts.size() < 2)
        return;
    auto position = engine::text::parse_int(parts[1]);
    if (!position || *position < 0 || std::size_t(*position) >= list_of_home_links.size())
        return;
    std::size_t p = std::size_t(*position);
    const std::string& address = list_of_home_links[p];
    engine::log::info("Apro il link " + address, engine::LogGate::DevEnvironment);

    // Only the fourth link (position 3) can open inside the app, and only if its address contains
    // the service's domain and a web view exists. Every other case goes to open_url below.
    if (p == 3 && engine::text::contains(address, SETTINGS::service_domain()) && platform().web_view) {
        engine::WebViewOptions options;
        options.title = "";
        options.history_buttons = false;
        // Counts the openings since the cache was last cleared. With 9 stored, this opening stores
        // 10; the next one reads 10, clears the cache, starts again from 0 and stores 1. Without
        // preferences the count stays 0 and the cache is not cleared here.
        int count = platform().prefs ? platform().prefs->get_int("ClearCache", 0) : 0;
        if (count >= 10) {
            platform().web_view->clear_cache();
            count = 0;
        }
        if (platform().prefs)
            platform().prefs->set_int("ClearCache", count + 1);
        if (pnlWebView)
            pnlWebView->set_shown(true);
        platform().web_view->open(without_line_breaks(address), options);
        return;
    }
    open_url(without_line_breaks(address));
}

void MANAGER::ShowPolicy() { open_url(SETTINGS::SERVICE_URL + "/APP/Disclaimer/Policy.php?id=" + SETTINGS::idcomune); }

void MANAGER::ShowAccessibilita() { open_url(SETTINGS::SERVICE_URL + "/APP/Disclaimer/Accessibilita.php?id=" + SETTINGS::idcomune); }

void MANAGER::OnMessageFromBrowser(const std::string& _message)
{
    // Only a page of the service's own site (its scheme, host and port) may ask the app to
    // open an address.
    std::string shown = platform().web_view ? platform().web_view->current_url() : std::string();
    if (shown.empty() || !engine::WebOrigin::same(shown, SETTINGS::SERVICE_URL)) {
        engine::log::error("messaggio dal browser ignorato: la pagina non è del servizio (" + engine::url_rule::printable(shown) + ")");
        return;
    }
    open_url(_message);
}

}
