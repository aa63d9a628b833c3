// The services of the system the player runs on, for a window: the URL opener, the voice of
// the screen reader and the push client. The desktop's are the xdg opener, espeak-ng and none
// (its push client is the recording one); the browser build has its own file (the page opens
// and speaks, and has the Push API).
#pragma once

#include "engine/core/Result.h"

#include <memory>

namespace engine {
class PushClient;
class Speech;
class UrlOpener;
}

namespace guida::player {

std::unique_ptr<engine::UrlOpener> make_system_opener();
engine::Result<std::unique_ptr<engine::Speech>> make_system_speech();
// Null where the system has no push client.
std::unique_ptr<engine::PushClient> make_system_push();

}
