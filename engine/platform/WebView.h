// The in-app web view: a panel over the app that shows one web page, keeps a cache, and passes
// text messages from the page's script to the app. The app's link handler opens it; the page
// (or, headless, the automation driver) sends the messages.
#pragma once

#include "engine/platform/ListenerList.h"
#include "engine/platform/WebViewOptions.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace engine {

class WebView {
public:
    using MessageListener = std::function<void(const std::string& message)>;

    WebView() = default;
    WebView(const WebView&) = delete;
    WebView& operator=(const WebView&) = delete;
    virtual ~WebView() = default;

    // Shows the page with these options, replacing any page on show, when is_allowed();
    // otherwise logs "URL rifiutato: <url>" at error level and leaves the view as it was.
    void open(const std::string& url, const WebViewOptions& options);
    // Hides the panel; does nothing when it is closed already.
    virtual void close() = 0;
    virtual bool is_open() const = 0;
    // The address the view shows now (it changes as the user follows links); "" while closed.
    virtual std::string current_url() const = 0;
    // Drops the view's stored pages, whether it is open or not.
    virtual void clear_cache() = 0;

    // Listeners of the page's script messages, called in subscription order on the UI thread.
    // Ids start at 1; an unknown id is ignored.
    int subscribe_messages(MessageListener listener) { return m_listeners.add(std::move(listener)); }
    void unsubscribe_messages(int id) { m_listeners.remove(id); }
    std::size_t message_subscriber_count() const { return m_listeners.size(); }

    // Only web pages: http and https (scheme in any case), with a host and no control characters.
    static bool is_allowed(std::string_view url);

protected:
    // Called only with addresses that passed is_allowed().
    virtual void do_open(const std::string& url, const WebViewOptions& options) = 0;
    // Hands a message of the page to every listener; returns how many were called.
    std::size_t dispatch_message(const std::string& message) { return m_listeners.call(message); }

private:
    ListenerList<const std::string&> m_listeners;
};

}
