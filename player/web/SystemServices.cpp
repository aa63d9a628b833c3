// In the browser the page opens addresses and speaks: it acts on the recording services'
// events (open_url, speech, webview_open), so the player runs with those. Notifications go
// through the browser's Push API.
#include "player/SystemServices.h"

#include "engine/platform/Speech.h"
#include "engine/platform/UrlOpener.h"
#include "engine/platform/web/BrowserPushClient.h"

namespace guida::player {

std::unique_ptr<engine::UrlOpener> make_system_opener() { return nullptr; }

engine::Result<std::unique_ptr<engine::Speech>> make_system_speech()
{
    return engine::Error { "the page speaks with the browser's voice" };
}

std::unique_ptr<engine::PushClient> make_system_push() { return std::make_unique<engine::BrowserPushClient>(); }

}
