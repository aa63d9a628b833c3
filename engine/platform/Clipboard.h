// The system clipboard, as far as the app needs it: putting a text there for the user to paste.
#pragma once

#include <functional>
#include <string>

namespace engine {

class Clipboard {
public:
    Clipboard() = default;
    Clipboard(const Clipboard&) = delete;
    Clipboard& operator=(const Clipboard&) = delete;
    virtual ~Clipboard() = default;

    // Hears once whether the text reached the clipboard: at once on the desktop, later where the
    // system answers later (a browser asks its own clipboard), always on the UI thread.
    using Done = std::function<void(bool copied)>;
    virtual void copy(const std::string& text, Done done) = 0;
};

}
