// A clipboard that keeps what it was given: headless runs and tests, where the player prints
// each text as an event.
#pragma once

#include "engine/platform/Clipboard.h"

#include <functional>
#include <string>
#include <utility>

namespace engine {

class RecordingClipboard final : public Clipboard {
public:
    using Observer = std::function<void(const std::string& text)>;

    bool set_text(const std::string& text) override
    {
        m_text = text;
        if (m_observer)
            m_observer(text);
        return true;
    }
    const std::string& text() const { return m_text; }
    void set_observer(Observer observer) { m_observer = std::move(observer); }

private:
    std::string m_text;
    Observer m_observer;
};

}
