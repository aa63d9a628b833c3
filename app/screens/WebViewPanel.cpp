/*
 * Builds the panel's node tree once, hidden, and returns it to the caller, who owns it. The page
 * area and the bar are laid out first, then the bar's two buttons and two address labels. After
 * that the buttons act through their callbacks, which look up the platform's web view at each
 * press, and WebViewAddress keeps the labels current.
 */
#include "app/screens/WebViewPanel.h"

#include "app/screens/SafeAreaFitter.h"
#include "app/screens/ScreenKit.h"
#include "app/screens/WebViewAddress.h"
#include "app/guide/AppPlatform.h"
#include "app/feedback/LinkOpener.h"
#include "app/shell/MANAGER.h"
#include "engine/platform/WebView.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/FocusScope.h"
#include "engine/ui/WidthToText.h"

namespace guida::screens {

using engine::Node;
using engine::TextAlign;

namespace {
constexpr float BarHeight = 320;
// The close pill widens with larger text up to this; the address starts after it.
constexpr float CloseMaxWidth = 420;
}

std::unique_ptr<engine::Node> web_view_panel(MANAGER& manager)
{
    auto screen = panel("pnlWebView");
    screen->add_component<engine::FocusScope>();
    screen->add_component<SafeAreaFitter>();
    paint(*screen, palette::card);

    Node& page = child(*screen, "pnlPagina");
    page.stretch(0, 0, 0, BarHeight);
    paint(page, rgb(236, 233, 227)).set_raycast_target(false);
    glyph(page, "imgIcona", Glyph::SitoWeb, { 0.5f, 0.5f }, 160, rgb(200, 195, 186));

    Node& bar = child(*screen, "pnlBarraWeb");
    band_top(bar, 0, BarHeight);
    paint(bar, palette::teal);

    Node& close = child(bar, "BtnCloseWebView");
    pin(close, { 0, 1 }, { 260, 100 }, { 24, -24 });
    paint(close, rgb(255, 255, 255, 0.16f), 50);
    glyph(close, "imgIcona", Glyph::Chiudi, { 0, 0.5f }, 44, palette::white, { 26, 0 });
    Node& close_text = child(close, "txtCaption");
    close_text.stretch(84, 0, 20, 0);
    auto& close_caption = caption(close_text, 28, "Chiudi", { type::body, palette::white, TextAlign::Left, true, engine::Wrap::None, TextFit::OneLine, 24 });
    auto& widen = close.add_component<engine::WidthToText>();
    // The padding repeats the caption's insets, 84 on the left for the icon and 20 on the right;
    // change them together.
    widen.set_label(&close_caption, 84 + 20);
    widen.set_width_range(260, CloseMaxWidth);
    // The callback takes a plain pointer because ownership of `screen` leaves with the return. The
    // button sits inside that node.
    Node* self = screen.get();
    button(close, close_caption, [self] {
        self->set_shown(false);
        if (engine::WebView* view = platform().web_view)
            view->close();
    });

    // The page's host, then its whole address broken where an address may break.
    Node& host = child(bar, "txtHost");
    // The rows stack within the bar's 320: buttons from 24 to 124, host from 140 to 204, address
    // from 206 to 306. Moving one means checking the others.
    band_top(host, 140, 64, 36, 36);
    auto& host_label = label(host, "", { type::body, palette::white, TextAlign::Left, true, engine::Wrap::None, TextFit::OneLine, 28 });
    Node& address = child(bar, "txtIndirizzo");
    band_top(address, 206, 100, 36, 36);
    auto& address_label = label(address, "", { type::small, palette::white, TextAlign::Left, false, engine::Wrap::Words, TextFit::TwoLines, 22 });
    // An inserted hyphen would read as part of the address.
    address_label.set_hyphenation(false);
    // Placed on the address node so that it finds that label itself; the host label is on another
    // node and has to be handed over.
    auto& shown_address = address.add_component<WebViewAddress>();
    shown_address.host = &host_label;

    // The same page in the system's browser, through the URL opener (a refusal or failure says so).
    Node& browser = child(bar, "BtnApriBrowser");
    pin(browser, { 1, 1 }, { 440, 100 }, { -24, -24 });
    paint(browser, rgb(255, 255, 255, 0.16f), 50);
    glyph(browser, "imgIcona", Glyph::SitoWeb, { 0, 0.5f }, 44, palette::white, { 26, 0 });
    Node& browser_text = child(browser, "txtCaption");
    browser_text.stretch(84, 0, 20, 0);
    auto& browser_caption = caption(browser_text, app_texts::OpenInBrowser,
        { type::body, palette::white, TextAlign::Left, true, engine::Wrap::None, TextFit::OneLine, 22 });
    button(browser, browser_caption, [] {
        // The address is read at the press, so links followed since the panel opened count. With
        // no web view or no address the press does nothing.
        if (engine::WebView* view = platform().web_view; view && !view->current_url().empty())
            open_link(view->current_url());
    });

    screen->set_shown(false);
    // MANAGER gets a pointer without ownership; the returned node must stay alive as long as it is
    // used.
    manager.pnlWebView = screen.get();
    return screen;
}

}
