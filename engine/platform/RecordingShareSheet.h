// A share sheet that hands each link to an observer: in the browser the player prints it as an
// event and the page opens navigator.share with it.
#pragma once

#include "engine/platform/ShareSheet.h"

#include <functional>
#include <string>
#include <utility>

namespace engine {

class RecordingShareSheet final : public ShareSheet {
public:
    using Observer = std::function<void(const std::string& title, const std::string& url)>;

    void share(const std::string& title, const std::string& url) override
    {
        if (m_observer)
            m_observer(title, url);
    }
    void set_observer(Observer observer) { m_observer = std::move(observer); }

private:
    Observer m_observer;
};

}
