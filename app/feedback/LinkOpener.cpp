/*
 * Passes an address to the platform's opener and puts the same message on the band whether the
 * opener is absent or reports anything but Opened.
 */
#include "app/feedback/LinkOpener.h"

#include "app/languages/AppTexts.h"
#include "app/guide/AppPlatform.h"
#include "app/feedback/FeedbackBand.h"
#include "engine/platform/UrlOpener.h"

namespace guida {

void open_link(const std::string& url)
{
    engine::UrlOpener* opener = platform().url_opener;
    if (!opener) {
        FeedbackBand::Tell(app_text(app_texts::LinkNotOpened));
        return;
    }
    // The callback captures nothing, so it does not depend on this call still running when the
    // result arrives.
    opener->open(url, [](engine::UrlOpener::Result result) {
        if (result != engine::UrlOpener::Result::Opened)
            FeedbackBand::Tell(app_text(app_texts::LinkNotOpened));
    });
}

}
