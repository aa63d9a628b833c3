// The platform services the app reaches, the way a phone app reaches its runtime's globals:
// the data folder, the preferences, the HTTP client, the URL opener, the in-app web view, the
// push client and the speech service; and the picture pipeline built on the HTTP client. The
// player (or a test) installs them before the screens are built.
#pragma once

#include "app/content/Directions.h"
#include "engine/ui/LayoutTypes.h"

#include <optional>
#include <string>

namespace engine {
class DataFolder;
class Preferences;
class HttpClient;
class UrlOpener;
class WebView;
class PushClient;
class Speech;
class FrameLoop;
class Clipboard;
class ShareSheet;
}

namespace guida {

class PicturePipeline;

struct AppPlatform {
    engine::FrameLoop* loop { nullptr };
    engine::DataFolder* data { nullptr };
    engine::Preferences* prefs { nullptr };
    engine::HttpClient* http { nullptr };
    engine::UrlOpener* url_opener { nullptr };
    engine::WebView* web_view { nullptr };
    engine::PushClient* push { nullptr };
    // Made by install_platform on `http` and `data` when left empty; lives until the next install.
    PicturePipeline* pictures { nullptr };
    // The platform's font scale (1 to 2) when it sets one; it wins over the app's stored choice.
    std::optional<float> font_scale;
    // The system asks for reduced motion: nothing moves on its own.
    bool reduced_motion { false };
    // Layout units that notches, rounded corners and a home bar cover on each side, when the
    // platform says (a browser's env(safe-area-inset-*)); every screen's fitter keeps clear of them.
    std::optional<engine::Padding> safe_area;
    // The system's language tag ("de") when it says one: a first start chooses it if the guide
    // offers it.
    std::string system_language;
    engine::Speech* speech { nullptr }; // the screen reader's voice; may be absent
    engine::Clipboard* clipboard { nullptr }; // "Condividi" copies the card's link here; may be absent
    // The system's share sheet where there is one: "Condividi" hands it the link instead.
    engine::ShareSheet* share_sheet { nullptr };
    // Which maps app "Indicazioni" opens.
    MapsPlatform maps { MapsPlatform::Desktop };
};

// The installed services; every pointer is set by the time the screens are built.
AppPlatform& platform();
// Defined in network/ with the picture pipeline it makes when `pictures` is left empty.
void install_platform(const AppPlatform&);

}
