// A speech service that says nothing and keeps each utterance, in order. Headless runs, tests
// and the automation driver use it; the player prints a speech event from its observer.
#pragma once

#include "engine/platform/Speech.h"

#include <functional>
#include <string>
#include <vector>

namespace engine {

class RecordingSpeech final : public Speech {
public:
    struct Utterance {
        std::string text;
        std::string language;
    };
    using Observer = std::function<void(const Utterance&)>;

    void speak(const std::string& text, std::string_view language) override;
    void stop() override { }

    // Every non-empty utterance, oldest first.
    const std::vector<Utterance>& spoken() const { return m_spoken; }
    void clear() { m_spoken.clear(); }
    // Called after each recorded utterance; an empty observer turns it off.
    void set_observer(Observer observer) { m_observer = std::move(observer); }

private:
    std::vector<Utterance> m_spoken;
    Observer m_observer;
};

}
