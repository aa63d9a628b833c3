/*
 * Puts text on the system clipboard through SDL, logging SDL's reason and returning false on
 * failure.
 */
#include "engine/render/SdlClipboard.h"

#include "engine/core/Log.h"

#include <SDL2/SDL.h>

namespace engine {

bool SdlClipboard::set_text(const std::string& text)
{
    if (SDL_SetClipboardText(text.c_str()) == 0)
        return true;
    log::error(std::string("clipboard: ") + SDL_GetError());
    return false;
}

}
