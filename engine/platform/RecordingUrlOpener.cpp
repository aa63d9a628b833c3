/*
 * Records the address and tells the observer before giving the preset result, always within the
 * call.
 */
#include "engine/platform/RecordingUrlOpener.h"

namespace engine {

void RecordingUrlOpener::do_open(const std::string& url, ResultHandler result)
{
    m_opened.push_back(url);
    if (m_observer)
        m_observer(url);
    result(m_fails ? Result::Failed : Result::Opened);
}

}
