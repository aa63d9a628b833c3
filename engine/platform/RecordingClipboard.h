// A clipboard that keeps what it was given: headless runs and tests, where the player prints
// each text as an event. In the browser the page copies the text on that event and answers with
// finish(), so the app hears the browser's own result; elsewhere the copy succeeds (or fails, for
// a test) at once.
#pragma once

#include "engine/platform/Clipboard.h"

#include <functional>
#include <string>
#include <utility>

namespace engine {

class RecordingClipboard final : public Clipboard {
public:
    using Observer = std::function<void(const std::string& text)>;

    void copy(const std::string& text, Done done) override
    {
        m_text = text;
        if (m_observer)
            m_observer(text);
        if (m_answers_later) {
            // A newer copy replaces an unanswered one, which then counts as not copied.
            if (Done earlier = std::exchange(m_waiting, std::move(done)))
                earlier(false);
            return;
        }
        if (done)
            done(!m_fails);
    }
    // The answer to the copy waiting for one; false when none waits.
    bool finish(bool copied)
    {
        Done done = std::exchange(m_waiting, Done());
        if (!done)
            return false;
        done(copied);
        return true;
    }
    const std::string& text() const { return m_text; }
    void set_observer(Observer observer) { m_observer = std::move(observer); }
    void set_fails(bool fails) { m_fails = fails; }
    void set_answers_later(bool later) { m_answers_later = later; }

private:
    std::string m_text;
    Observer m_observer;
    Done m_waiting;
    bool m_fails { false };
    bool m_answers_later { false };
};

}
