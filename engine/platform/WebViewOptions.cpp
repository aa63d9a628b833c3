/*
 * Builds a fresh list of name and value pairs, copying each option into a variant that keeps its
 * type as bool, int or string. The list is written by hand, so a new option must be added here to
 * appear in it.
 */
#include "engine/platform/WebViewOptions.h"

namespace engine {

std::vector<WebViewOptions::Field> WebViewOptions::fields() const
{
    return {
        { "title", title },
        { "historyButtons", history_buttons },
        { "closeButton", close_button },
        { "toolbar", toolbar },
        { "addressBar", address_bar },
        { "zoomControls", zoom_controls },
        { "fullscreen", fullscreen },
        { "transparent", transparent },
        { "fileAccess", file_access },
        { "insetTop", inset_top },
        { "insetBottom", inset_bottom },
        { "insetLeft", inset_left },
        { "insetRight", inset_right },
        { "toolbarColor", toolbar_color },
        { "toolbarTextColor", toolbar_text_color },
        { "backgroundColor", background_color },
        { "userAgent", user_agent },
    };
}

}
