#include "app/screens/WebViewPanel.h"

#include "app/screens/SafeAreaFitter.h"
#include "app/screens/ScreenKit.h"
#include "app/screens/WebViewAddress.h"
#include "app/shell/AppPlatform.h"
#include "app/shell/MANAGER.h"
#include "engine/platform/WebView.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/FocusScope.h"
#include "engine/ui/WidthToText.h"

namespace guida::screens {

using engine::Node;
using engine::TextAlign;

namespace {
constexpr float BarHeight = 200;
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
    pin(close, { 0, 0.5f }, { 260, 100 }, { 24, 0 });
    paint(close, rgb(255, 255, 255, 0.16f), 50);
    glyph(close, "imgIcona", Glyph::Chiudi, { 0, 0.5f }, 44, palette::white, { 26, 0 });
    Node& close_text = child(close, "txtCaption");
    close_text.stretch(84, 0, 20, 0);
    auto& close_caption = caption(close_text, 28, "Chiudi", { type::body, palette::white, TextAlign::Left, true, engine::Wrap::None, TextFit::OneLine, 24 });
    auto& widen = close.add_component<engine::WidthToText>();
    widen.set_label(&close_caption, 84 + 20);
    widen.set_width_range(260, CloseMaxWidth);
    Node* self = screen.get();
    button(close, close_caption, [self] {
        self->set_shown(false);
        if (engine::WebView* view = platform().web_view)
            view->close();
    });

    Node& address = child(bar, "txtIndirizzo");
    address.stretch(24 + CloseMaxWidth + 26, 20, 36, 20);
    label(address, "", { type::small, palette::white, TextAlign::Left, false, engine::Wrap::Words, TextFit::TwoLines, 22 });
    address.add_component<WebViewAddress>();

    screen->set_shown(false);
    manager.pnlWebView = screen.get();
    return screen;
}

}
