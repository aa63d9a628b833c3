// The services of the system the player runs on, for a window: the URL opener and the voice of
// the screen reader. The desktop's are the xdg opener and espeak-ng; the browser build has its
// own file (the page does both).
#pragma once

#include "engine/core/Result.h"

#include <memory>

namespace engine {
class Speech;
class UrlOpener;
}

namespace guida::player {

std::unique_ptr<engine::UrlOpener> make_system_opener();
engine::Result<std::unique_ptr<engine::Speech>> make_system_speech();

}
