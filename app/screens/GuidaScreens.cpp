#include "app/screens/GuidaScreens.h"

#include "app/access/ScreenReader.h"
#include "app/languages/InterfaceMgr.h"
#include "app/languages/LabelLanguage.h"
#include "app/guide/AppPlatform.h"
#include "app/shell/TextSize.h"
#include "app/network/zb_WebRequest.h"
#include "app/offline/OfflineDownload.h"
#include "app/push/zb_OneSignalInit.h"
#include "app/screens/CardScreen.h"
#include "app/screens/FeedbackBandView.h"
#include "app/screens/StatusAnnouncer.h"
#include "app/screens/HomeScreen.h"
#include "app/screens/ListScreen.h"
#include "app/screens/LoadingScreen.h"
#include "app/screens/Pictograms.h"
#include "app/screens/ScreenKit.h"
#include "app/screens/WebViewPanel.h"
#include "app/search/SearchMgr.h"
#include "app/shell/MANAGER.h"
#include "app/screens/ContentColumn.h"
#include "app/access/AccessibleRole.h"
#include "engine/core/FrameLoop.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/TextSettings.h"

namespace guida::screens {

void build(engine::FrameLoop& loop)
{
    TextSize::apply_at_start(engine::TextSettings::of(loop), platform().prefs, platform().font_scale);

    // Beside the column of a wide screen.
    auto backdrop = panel("imgSfondoGuida");
    fill_parent(*backdrop);
    paint(*backdrop, palette::teal_dark).set_raycast_target(false);
    backdrop->set_role(std::string(AccessibleRole::Decorative));
    loop.root().add_child(std::move(backdrop));

    auto app = panel("Guida");
    fill_parent(*app);
    app->add_component<ContentColumn>();

    // The services go on the controller's node before the controller, so they are created
    // before its creation step starts the start-up.
    engine::Node& services = child(*app, "[ MANAGER ]");
    auto& web = services.add_component<zb_WebRequest>();
    auto& texts = services.add_component<InterfaceMgr>();
    auto& push = services.add_component<zb_OneSignalInit>();
    auto& label_language = services.add_component<LabelLanguage>();
    // On the controller's node, so a download goes on whichever screen is shown.
    auto& download = services.add_component<OfflineDownload>();
    auto& search = services.add_component<SearchMgr>();
    auto& manager = services.add_component<MANAGER>();
    auto& reader = services.add_component<ScreenReader>();
    services.add_component<StatusAnnouncer>().manager = &manager;
    manager.zb_Web = &web;
    manager.mgrCerca = &search;
    manager.interfaceHome = &texts;
    manager.imgNoImg = no_image_picture();
    // The rooms get the guide and the navigator the controller is.
    push.guide = &manager;
    push.navigator = &manager;
    label_language.guide = &manager;
    download.guide = &manager;
    search.guide = &manager;
    search.navigator = &manager;
    reader.guide = &manager;

    // Draw order: home, list, card (with its map view), web page, and the loading screen last.
    app->add_child(home_screen(manager));
    label_language.lingueHome = manager.lingueHome;
    app->add_child(list_screen(manager));
    app->add_child(card_screen(manager));
    app->add_child(web_view_panel(manager));
    app->add_child(loading_screen(manager));
    app->add_child(feedback_band());

    loop.root().add_child(std::move(app));
}

}
