// A web view that shows nothing and keeps what was asked of it: opens with their options, cache
// clears, the links the user followed. Headless runs, tests and the automation driver use it;
// the driver plays the user (navigate) and the page's script (deliver_message).
#pragma once

#include "engine/platform/WebView.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace engine {

class RecordingWebView final : public WebView {
public:
    struct Open {
        std::string url;
        WebViewOptions options;
    };
    using OpenObserver = std::function<void(const std::string& url, const WebViewOptions& options)>;
    using ClearCacheObserver = std::function<void()>;

    void close() override;
    bool is_open() const override { return m_open; }
    std::string current_url() const override { return m_open ? m_current_url : std::string(); }
    void clear_cache() override;

    // The user follows a link on the page: the view now shows url. Refused with the
    // "URL rifiutato" line when it is not a web page; ignored, with an info line, while closed.
    // True when the view moved.
    bool navigate(const std::string& url);

    // The page's script sends a message: every listener gets it, in subscription order.
    // While closed there is no page, so it is dropped with an info line. Returns how many
    // listeners were called.
    std::size_t deliver_message(const std::string& message);

    // Accepted opens, oldest first (refused addresses are not here).
    const std::vector<Open>& opens() const { return m_opens; }
    // Accepted navigations, oldest first.
    const std::vector<std::string>& navigations() const { return m_navigations; }
    std::size_t cache_clears() const { return m_cache_clears; }
    std::size_t closes() const { return m_closes; }
    // The options of the page on show (those of the last open).
    const WebViewOptions& options() const { return m_options; }

    // Called after each accepted open and each cache clear; an empty observer turns it off.
    void set_open_observer(OpenObserver observer) { m_open_observer = std::move(observer); }
    void set_clear_cache_observer(ClearCacheObserver observer) { m_clear_cache_observer = std::move(observer); }

protected:
    void do_open(const std::string& url, const WebViewOptions& options) override;

private:
    bool m_open { false };
    std::string m_current_url;
    WebViewOptions m_options;
    std::vector<Open> m_opens;
    std::vector<std::string> m_navigations;
    std::size_t m_cache_clears { 0 };
    std::size_t m_closes { 0 };
    OpenObserver m_open_observer;
    ClearCacheObserver m_clear_cache_observer;
};

}
