// Push notifications: registers with the push service once the configuration names the
// application id, and opens the news list when the user taps a notification (once the content
// is loaded). Single instance.
#pragma once

#include "engine/core/Component.h"

#include <string>

namespace guida {

class GuideContent;
class Navigator;

class zb_OneSignalInit : public engine::Component {
public:
    static inline zb_OneSignalInit* instance = nullptr;

    std::string appID;
    bool consentRequired { true };
    bool consentGiven { false };
    // Bound when the screens are built: the news opens once the guide has its cards.
    const GuideContent* guide { nullptr };
    Navigator* navigator { nullptr };

    ~zb_OneSignalInit() override;

    // Starts the registration and returns at its first wait.
    void Init(const std::string& _appID);
    // The card the notification names by its folder ("scheda" in its data), or the events
    // list for one that names none or a card the guide no longer has.
    engine::Routine<> ShowNews(std::string folder = {});
    void _notificationOnClick(void* sender, void* e);

protected:
    void on_create() override;

private:
    engine::Routine<> Register(std::string appId);
    int m_click_subscription { 0 };
    bool m_registered { false };
};

}
