/*
 * Keeps each non-empty text with its language, then shows the stored entry to the observer.
 */
#include "engine/platform/RecordingSpeech.h"

namespace engine {

void RecordingSpeech::speak(const std::string& text, std::string_view language)
{
    if (text.empty())
        return;
    m_spoken.push_back({ text, std::string(language) });
    if (m_observer)
        m_observer(m_spoken.back());
}

}
