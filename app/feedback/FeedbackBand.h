// The short message band at the bottom of the screen: says, in the current language, what could
// not be done (a link that did not open, a map that is not there). It goes after a few seconds
// or on a tap. One per app, reached through FeedbackBand::Tell; the screen layout builds it.
#pragma once

#include "engine/core/Component.h"

#include <string>

namespace engine {
class TextLabel;
}

namespace guida {

class FeedbackBand : public engine::Component {
public:
    static inline FeedbackBand* instance = nullptr;

    // Set by the layout: the message's label. The band is this component's node.
    engine::TextLabel* txtMessaggio { nullptr };
    double seconds_shown { 4 };

    ~FeedbackBand() override;

    // Shows `text` (replacing what the band said) and starts the few seconds again.
    void Show(std::string text);
    void Hide();
    // The text on show; empty when the band is hidden.
    std::string Current() const;

    // Shows on the app's band; without one only the log hears it.
    static void Tell(const std::string& text);

protected:
    void on_create() override;
    void on_update() override;

private:
    double m_hide_at { 0 }; // the loop's time at which it goes
};

}
