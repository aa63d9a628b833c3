// Turns the home slideshow's pages on its own, one every few seconds, back to the first after
// the last. It holds still while a finger is on the slideshow or the focus is inside it, while
// the screen reader reads, when the platform asks for reduced motion, and while `covered` says
// another screen lies over it. A page the citizen chose starts the wait again.
#pragma once

#include "engine/core/Component.h"

#include <functional>

namespace guida {

class ScrollRectHelper;

class SlideshowTimer : public engine::Component {
public:
    static constexpr double IntervalSeconds = 6;

    ScrollRectHelper* pages { nullptr };
    std::function<bool()> covered;

    // Whether the slideshow turns now (nothing above holds it still).
    bool running() const { return m_running; }

protected:
    void on_update() override;

private:
    bool held() const;
    double m_waited { 0 };
    int m_last_page { 0 };
    bool m_running { false };
};

}
