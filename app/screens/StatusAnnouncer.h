// What changes on screen without moving the focus, said by the screen reader as a phone's
// reader says a live region: the feedback band, the home's offline bands, and the number of
// search results once typing pauses. Each is said when it changes to a new text.
#pragma once

#include "engine/core/Component.h"

#include <string>

namespace guida {

class MANAGER;

class StatusAnnouncer : public engine::Component {
public:
    MANAGER* manager { nullptr };
    // Typing pauses this long before the count of results is said.
    static constexpr double ResultPause = 0.8;

protected:
    void on_update() override;

private:
    void follow(std::string& said, const std::string& now);
    std::string m_toast, m_saved_band, m_download_band, m_results;
    std::string m_query;
    double m_query_quiet { 0 };
};

}
