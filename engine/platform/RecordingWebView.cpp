/*
 * Simulates a web view by changing plain state: do_open() receives addresses that WebView::open()
 * has already checked, and close() ends the visit. navigate() and deliver_message() act only while
 * a page is open, and both report whether they had any effect.
 */
#include "engine/platform/RecordingWebView.h"

#include "engine/core/Log.h"
#include "engine/platform/UrlRule.h"

namespace engine {

void RecordingWebView::do_open(const std::string& url, const WebViewOptions& options)
{
    m_open = true;
    m_current_url = url;
    m_options = options;
    m_opens.push_back({ url, options });
    if (m_open_observer)
        m_open_observer(url, options);
}

void RecordingWebView::close()
{
    // A repeated close is not counted.
    if (!m_open)
        return;
    m_open = false;
    m_current_url.clear();
    ++m_closes;
}

void RecordingWebView::clear_cache()
{
    ++m_cache_clears;
    if (m_clear_cache_observer)
        m_clear_cache_observer();
}

bool RecordingWebView::navigate(const std::string& url)
{
    if (!m_open) {
        log::info("navigazione ignorata: vista web chiusa");
        return false;
    }
    // A followed link does not pass through open(), so the web page rule is applied here; a
    // refusal leaves the current page showing.
    if (!is_allowed(url)) {
        url_rule::log_refused(url);
        return false;
    }
    m_current_url = url;
    m_navigations.push_back(url);
    return true;
}

std::size_t RecordingWebView::deliver_message(const std::string& message)
{
    if (!m_open) {
        log::info("messaggio della pagina ignorato: vista web chiusa");
        return 0;
    }
    return dispatch_message(message);
}

}
