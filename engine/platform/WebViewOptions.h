// The display options of the in-app web view panel. Every option starts off, empty or zero;
// the app sets only what it needs. fields() lists them all under their event names for the player.
#pragma once

#include <string>
#include <variant>
#include <vector>

namespace engine {

struct WebViewOptions {
    // Text of the panel's title bar; "" shows none.
    std::string title;
    // Back and forward buttons.
    bool history_buttons { false };
    bool close_button { false };
    // The bar that holds the title and buttons.
    bool toolbar { false };
    // The address of the page, shown in the bar.
    bool address_bar { false };
    bool zoom_controls { false };
    bool fullscreen { false };
    // The app shows through where the page has no background.
    bool transparent { false };
    // Pages may read local files: kept off, no app page needs it.
    bool file_access { false };
    // Margins in pixels between the screen's edges and the panel.
    int inset_top { 0 };
    int inset_bottom { 0 };
    int inset_left { 0 };
    int inset_right { 0 };
    // Colours as "#RRGGBB" or "#RRGGBBAA"; "" leaves the system's.
    std::string toolbar_color;
    std::string toolbar_text_color;
    std::string background_color;
    // "" sends the system's own.
    std::string user_agent;

    using Value = std::variant<bool, int, std::string>;
    struct Field {
        std::string name;
        Value value;
    };

    // Every option, in the order above, by its name in the player's events: "title",
    // "historyButtons", "closeButton", "toolbar", "addressBar", "zoomControls", "fullscreen",
    // "transparent", "fileAccess", "insetTop", "insetBottom", "insetLeft", "insetRight",
    // "toolbarColor", "toolbarTextColor", "backgroundColor", "userAgent".
    std::vector<Field> fields() const;

    bool operator==(const WebViewOptions&) const = default;
};

}
