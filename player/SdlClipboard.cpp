/*
 * Hands text to SDL's clipboard, logs SDL's reason on failure, and calls the optional callback
 * before copy returns.
 */
#include "player/SdlClipboard.h"

#include "engine/core/Log.h"

#include <SDL2/SDL.h>

namespace guida::player {

void SdlClipboard::copy(const std::string& text, Done done)
{
    const bool copied = SDL_SetClipboardText(text.c_str()) == 0;
    if (!copied)
        engine::log::error(std::string("clipboard: ") + SDL_GetError());
    if (done)
        done(copied);
}

}
