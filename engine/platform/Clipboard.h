// The system clipboard, as far as the app needs it: putting a text there for the user to paste.
#pragma once

#include <string>

namespace engine {

class Clipboard {
public:
    Clipboard() = default;
    Clipboard(const Clipboard&) = delete;
    Clipboard& operator=(const Clipboard&) = delete;
    virtual ~Clipboard() = default;

    // Whether the text is on the clipboard now.
    virtual bool set_text(const std::string& text) = 0;
};

}
