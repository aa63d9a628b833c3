// The in-app web page panel "pnlWebView": a bar with the close control and the address on
// show; the page itself is drawn by the platform's web view over the panel's body. MANAGER
// shows the panel when a home link opens in the app.
#pragma once

#include <memory>

namespace engine {
class Node;
}

namespace guida {
class MANAGER;
}

namespace guida::screens {

std::unique_ptr<engine::Node> web_view_panel(MANAGER& manager);

}
