/*
 * Hands an address to the platform's opener, and shows the same feedback notice when there is no
 * opener or the result is not Opened.
 */
#include "app/shell/LinkOpener.h"

#include "app/languages/AppTexts.h"
#include "app/shell/AppPlatform.h"
#include "app/shell/FeedbackBand.h"
#include "engine/platform/UrlOpener.h"

namespace guida {

void open_link(const std::string& url)
{
    engine::UrlOpener* opener = platform().url_opener;
    if (!opener) {
        FeedbackBand::Tell(app_text(app_texts::LinkNotOpened));
        return;
    }
    // The callback captures nothing, so a late result relies on no local of this call.
    opener->open(url, [](engine::UrlOpener::Result result) {
        if (result != engine::UrlOpener::Result::Opened)
            FeedbackBand::Tell(app_text(app_texts::LinkNotOpened));
    });
}

}
