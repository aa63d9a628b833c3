#include "player/SdlClipboard.h"

#include "engine/core/Log.h"

#include <SDL2/SDL.h>

namespace guida::player {

bool SdlClipboard::set_text(const std::string& text)
{
    if (SDL_SetClipboardText(text.c_str()) == 0)
        return true;
    engine::log::error(std::string("clipboard: ") + SDL_GetError());
    return false;
}

}
