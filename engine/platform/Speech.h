// Speaks short texts aloud for the screen reader. A new utterance cuts off the one still being
// spoken, as a screen reader does when the focus moves on. The player installs espeak-ng
// playing through SDL's audio in a window, and a recording one in headless runs and tests.
#pragma once

#include <string>
#include <string_view>

namespace engine {

class Speech {
public:
    virtual ~Speech() = default;

    // `language` is a language tag ("it", "en", "de"); an unknown one speaks with the default
    // voice. An empty text only stops what is being said.
    virtual void speak(const std::string& text, std::string_view language) = 0;
    // Silence at once.
    virtual void stop() = 0;
};

}
