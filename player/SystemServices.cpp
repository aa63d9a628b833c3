/*
 * Makes the desktop's services on request; each call gives the caller a new object, an error or
 * null.
 */
#include "player/SystemServices.h"

#include "engine/audio/EspeakSpeech.h"
#include "engine/platform/DesktopUrlOpener.h"
#include "engine/platform/PushClient.h"

namespace guida::player {

std::unique_ptr<engine::UrlOpener> make_system_opener() { return std::make_unique<engine::DesktopUrlOpener>(); }

engine::Result<std::unique_ptr<engine::Speech>> make_system_speech()
{
    auto voice = engine::EspeakSpeech::create();
    // The voice's own error is passed on, so the caller learns why there is no speech.
    if (!voice)
        return engine::Error { voice.error() };
    return std::unique_ptr<engine::Speech>(std::move(voice.value()));
}

std::unique_ptr<engine::PushClient> make_system_push() { return nullptr; }

}
