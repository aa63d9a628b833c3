/*
 * Sets up the push client once and turns a tapped notification into an opened card or the news
 * list. Init starts the Register routine, which waits for the permission answer before it
 * subscribes to taps. Each tap reads the card's folder from the push data and starts ShowNews,
 * which waits for the guide's cards.
 */
#include "app/push/zb_OneSignalInit.h"

#include "app/guide/AppPlatform.h"
#include "app/guide/GuideContent.h"
#include "app/guide/Navigator.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/platform/PushClient.h"

namespace guida {

zb_OneSignalInit::~zb_OneSignalInit()
{
    // A duplicate that on_create removes comes through here too, and must not clear the pointer to
    // the live instance.
    if (instance == this)
        instance = nullptr;
    if (m_click_subscription && platform().push)
        platform().push->unsubscribe_clicked(m_click_subscription);
}

void zb_OneSignalInit::on_create()
{
    if (instance && instance != this) {
        node().remove(engine::Removal::Now);
        return;
    }
    instance = this;
}

void zb_OneSignalInit::Init(const std::string& _appID)
{
    // A start-up run again ("Riprova") reaches the configuration again: the push client is set
    // up once per process.
    if (m_registered)
        return;
    m_registered = true;
    appID = _appID;
    start(Register(_appID), "zb_OneSignalInit.Init");
}

engine::Routine<> zb_OneSignalInit::Register(std::string appId)
{
    auto* push = platform().push;
    if (!push)
        co_return;
    push->initialize(appId);
    engine::Completion answered;
    // The answer's value is ignored: a refusal also ends the wait, and the subscription to taps
    // follows either way.
    push->request_permission(engine::SettingsFallback::On, [answered](bool) mutable { answered.complete(); });
    co_await answered;
    push->set_consent_required(false);
    if (m_click_subscription == 0)
        m_click_subscription = push->subscribe_clicked([this] { _notificationOnClick(nullptr, nullptr); });
}

void zb_OneSignalInit::_notificationOnClick(void*, void*)
{
    std::string folder;
    if (auto* push = platform().push) {
        const auto& data = push->clicked_data();
        if (auto it = data.find("scheda"); it != data.end())
            folder = it->second;
    }
    // The folder goes by value, because ShowNews may wait many frames, long after this local is
    // gone.
    start(ShowNews(folder), "zb_OneSignalInit.ShowNews");
}

engine::Routine<> zb_OneSignalInit::ShowNews(std::string folder)
{
    // A tap that starts the app comes before its guide is there.
    while (!guide || guide->list_of_all_schede.empty())
        co_await engine::NextFrame {};
    co_await engine::Seconds(2);
    engine::log::info(" *** Ricevuta una news *** ");
    if (!navigator)
        co_return;
    if (!folder.empty() && navigator->OpenScheda(folder))
        co_return;
    if (!folder.empty())
        engine::log::info("la notifica nomina una scheda che non c'è: " + folder);
    navigator->ShowNews();
}

}
