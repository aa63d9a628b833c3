/*
 * Polls the on-screen texts on each update and passes them to follow(), which keeps the last text
 * of its channel and speaks only on a difference. The bands are handled before the search, whose
 * early returns would otherwise skip them.
 */
#include "app/screens/StatusAnnouncer.h"

#include "app/access/ScreenReader.h"
#include "app/feedback/FeedbackBand.h"
#include "app/languages/AppTexts.h"
#include "app/languages/LocalFormat.h"
#include "app/offline/OfflineDownload.h"
#include "app/search/SearchFold.h"
#include "app/search/SearchMgr.h"
#include "app/shell/MANAGER.h"
#include "engine/core/Node.h"
#include "engine/ui/TextLabel.h"
#include "engine/ui/TextSettings.h"

namespace guida {

namespace {

std::string shown_text(const engine::Node* band, const engine::TextLabel* text)
{
    // A hidden band counts as empty, so the same message is spoken again when the band returns.
    return band && text && band->active() ? text->plain_text() : std::string();
}

}

void StatusAnnouncer::follow(std::string& said, const std::string& now)
{
    if (now == said)
        return;
    // Remembered even while the reader is off, so switching it on does not read out an old
    // message.
    said = now;
    if (!now.empty() && ScreenReader::instance && ScreenReader::instance->enabled())
        ScreenReader::instance->say(now);
}

void StatusAnnouncer::on_update()
{
    follow(m_toast, FeedbackBand::instance ? FeedbackBand::instance->Current() : std::string());
    if (manager)
        follow(m_saved_band, shown_text(manager->pnlOffline, manager->txtOffline));
    if (OfflineDownload* download = OfflineDownload::instance) {
        // Its state, not every file: a count said twenty times a second helps no one.
        const std::string text = shown_text(download->pnlOffline, download->txtOffline);
        const bool running = download->state() == OfflineDownload::State::running;
        // While the download runs, the first text that is not empty is kept, which silences the
        // changing count; once it stops, the final text goes through.
        follow(m_download_band, running ? (m_download_band.empty() ? text : m_download_band) : text);
    }
    SearchMgr* search = manager ? manager->mgrCerca : nullptr;
    if (!search)
        return;
    if (search->query() != m_query) {
        m_query = search->query();
        m_query_quiet = 0;
        return;
    }
    m_query_quiet += delta_time();
    if (m_query_quiet < ResultPause || search::folded_words(m_query).empty() || !search->searching())
        return;
    const std::size_t n = search->hits().size();
    const std::string count = n == 0 ? app_text(app_texts::NoResults)
        : n == 1                     ? app_text(app_texts::ResultCountOne)
                                     : app_text(app_texts::ResultCount, { LocalFormat(engine::TextSettings::of(node()).language()).number(double(n)) });
    // The query is part of the remembered text, so two searches with equal counts are both
    // announced.
    follow(m_results, m_query + ": " + count);
}

}
