/*
 * Fetches the guide's missing pictures ahead of time and shows the progress in a panel. A button
 * starts Run, which plans the files, asks the server for their sizes, checks the free space and
 * hands the downloads to the picture pipeline. The pipeline's handler checks each answer and
 * queues it in a shared RunProgress; Run writes the queue once a frame, copies the counts into the
 * members and ends in finish. on_update redraws the panel when those members change. Starting,
 * stopping and destroying all raise the shared generation number, by which an older run or a late
 * handler knows it must do nothing more.
 */
#include "app/offline/OfflineDownload.h"

#include "app/gallery/GalleryMgr.h"
#include "app/languages/AppTexts.h"
#include "app/languages/LocalFormat.h"
#include "app/network/PicturePipeline.h"
#include "app/network/StoredPictures.h"
#include "app/guide/AppPlatform.h"
#include "app/guide/GuideContent.h"
#include "app/guide/SETTINGS.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Text.h"
#include "engine/media/ImageCodec.h"
#include "engine/net/HttpClient.h"
#include "engine/storage/DataFolder.h"
#include "engine/storage/Preferences.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/TextLabel.h"
#include "engine/ui/TextSettings.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>

namespace guida {

namespace {

// What the answers of one run left, shared with the pipeline's handlers: a handler may run after
// the run was stopped, and must then find its generation gone and touch nothing.
struct RunProgress {
    // Files written by this run, plus those found already in place when the downloads were about
    // to be queued.
    int done { 0 };
    int failed { 0 };
    // Bytes as they came from the server, not the size of the stored form, so that they compare
    // with the announced sizes.
    std::uint64_t received { 0 };
    // Once set, the handler drops further answers and Run ends at its next look.
    bool disk_full { false };
    std::vector<OfflineFile> failed_files;
    // Checked answers waiting to be written; the run writes them together once a frame.
    std::vector<std::pair<OfflineFile, engine::Bytes>> pending;
};

std::string megabytes(std::uint64_t bytes)
{
    // Used for log lines: 1572864 bytes give "1.5 MB". Even the largest 64-bit count fits the
    // buffer.
    char text[32];
    // A no-break space keeps the number with its unit.
    std::snprintf(text, sizeof text, "%.1f\xC2\xA0MB", double(bytes) / (1024.0 * 1024.0));
    return text;
}

LocalFormat shown_format(const engine::Node& node) { return LocalFormat(engine::TextSettings::of(node).language()); }

// The stored "dd/mm/yyyy HH:MM" of the last complete download, in the language's own way.
std::string shown_moment(const std::string& stored, const LocalFormat& format)
{
    int day = 0, month = 0, year = 0, hour = 0, minute = 0;
    // Text that does not hold five numbers, a valid date and a valid time is shown as it was
    // stored; an empty preference therefore stays empty. The time is passed on as minutes since
    // midnight: 14:05 becomes 845.
    if (std::sscanf(stored.c_str(), "%d/%d/%d %d:%d", &day, &month, &year, &hour, &minute) != 5
        || !CivilDate::parse(CivilDate { year, month, day }.iso()) || hour < 0 || hour > 23 || minute < 0 || minute > 59)
        return stored;
    return format.date(CivilDate { year, month, day }) + " " + format.time(hour * 60 + minute);
}

bool out_of_space(const engine::Result<void>& written)
{
    // A full disk and an exhausted quota are treated alike, because in both cases the following
    // files would fail too.
    return written.error_number() == ENOSPC || written.error_number() == EDQUOT;
}

// "dd/mm/yyyy HH:MM", the way the panel shows the date of the last complete download.
std::string local_date_text(std::time_t when)
{
    // The text is stored as a preference and read back by shown_moment, so this format and the
    // sscanf pattern there must change together. Local time is used, as in "07/03/2024 09:05".
    std::tm tm {};
    localtime_r(&when, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%d/%m/%Y %H:%M", &tm);
    return text;
}

// The gallery's sync deletes the stored pictures its list no longer names; a card fetched ahead
// gets the same cleaning.
void clean_galleries(const engine::DataFolder& data, const std::vector<SchedaPtr>& cards, const std::string& comune)
{
    const std::string municipality = data.root() + "/" + comune + "/";
    for (const SchedaPtr& card : cards) {
        // A card with an empty gallery list is passed over, so its stored pictures stay. The
        // card's folder is server data and must pass the data folder's join before it is used.
        if (!card || card->gallery.empty() || !data.join(municipality, card->local_folder_path))
            continue;
        const std::string folder = municipality + card->local_folder_path + "/gallery/";
        if (!data.resolve(folder) || !data.folder_exists(folder))
            continue;
        std::vector<classGallery> records;
        for (const std::string& entry : card->gallery) {
            classGallery record;
            // An entry "1700|a.jpg|Sea" gives timestamp "1700" and filename "a.jpg", and what
            // follows the second bar is ignored. An entry without a bar is a filename with no
            // timestamp.
            auto bar = entry.find('|');
            if (bar == std::string::npos) {
                record.filename = entry;
            } else {
                record.timestamp = entry.substr(0, bar);
                std::string rest = entry.substr(bar + 1);
                record.filename = rest.substr(0, rest.find('|'));
            }
            records.push_back(std::move(record));
        }
        std::vector<std::string> listing;
        // PNG files are considered only when the folder lists no JPG, so one pass looks at a
        // single kind.
        if (auto jpg = data.list_files(folder, "*.jpg"); jpg && !jpg.value().empty())
            listing = jpg.value();
        else if (auto png = data.list_files(folder, "*.png"); png)
            listing = png.value();
        for (const std::string& name : listing)
            if (!GalleryMgr::stillExistsOnServer(name, records))
                (void)data.remove_file(folder + name);
    }
}

// A downloaded picture in the form its name asks for, exactly as the card screen stores it;
// nothing for a body that does not decode.
std::optional<engine::Bytes> stored_bytes(const OfflineFile& file, const std::string& body)
{
    // A view of the body, not a copy; the body has to stay alive until stored_form has returned.
    auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size());
    // A picture is kept only once it decodes; a small target keeps the check cheap.
    if (!engine::image::probe(bytes) || !engine::image::decode(bytes, engine::DecodeTarget { 16, 16, 16 })) {
        engine::log::error("<color=red>OFFLINE: IMMAGINE NON VALIDA</color> " + file.remote);
        return std::nullopt;
    }
    // A name containing ".png" asks for PNG and any other name for JPG, whatever format the server
    // sent; stored_form transcodes when the two differ.
    const bool png = engine::text::contains(file.filename, ".png");
    auto encoded = stored_pictures::stored_form(bytes, png ? engine::ImageFormat::Png : engine::ImageFormat::Jpg);
    if (!encoded) {
        engine::log::error("<color=red>OFFLINE: IMMAGINE NON VALIDA</color> " + file.remote + " (" + encoded.error() + ")");
        return std::nullopt;
    }
    return std::move(encoded).value();
}

// Writes the checked answers together (one flush for all), and counts them.
void write_pending(const engine::DataFolder& data, RunProgress& progress)
{
    if (progress.pending.empty())
        return;
    // Takes the whole queue and leaves it empty for the next answers. The local list keeps each
    // file beside its bytes, so that a result can be traced back to its file by position.
    auto pending = std::exchange(progress.pending, {});
    std::vector<engine::DataFolder::PendingWrite> writes;
    for (auto& [file, bytes] : pending) {
        // The clearing has to come before the batch is written: a new file whose name has a "|"
        // would otherwise be deleted along with the old versions.
        if (file.clears_folder) {
            // The map's folder keeps only its current version; the stored documents are never taken.
            const std::string documents = data.root() + "/" + SETTINGS::idcomune + "/jsons";
            auto a = data.resolve(documents);
            auto b = data.resolve(file.folder);
            if (!(a && b && a.value() == b.value()))
                (void)data.remove_all_files_matching(file.folder,
                    [](std::string_view name) { return name.find('|') != std::string_view::npos; });
        }
        if (!data.folder_exists(file.folder))
            (void)data.create_folders(file.folder);
        writes.push_back({ file.local_path(), bytes });
    }
    auto results = data.write_atomic_all(writes);
    // Result i belongs to pending[i], because the writes were added in that order.
    for (std::size_t i = 0; i < results.size(); ++i) {
        if (results[i]) {
            ++progress.done;
            continue;
        }
        engine::log::error("<color=red>OFFLINE: NON SALVATO</color> " + results[i].error());
        // Lack of space is not counted as a failed file: it ends the whole run, and the panel then
        // offers no retry. Other errors concern one file, which is counted and listed while the
        // run goes on.
        if (out_of_space(results[i])) {
            progress.disk_full = true;
        } else {
            ++progress.failed;
            progress.failed_files.push_back(pending[i].first);
        }
    }
}

// The separator goes in only once there is text before it: "a", "b" and "c" with ", " give "a, b,
// c".
std::string joined(const std::vector<std::string>& parts, const std::string& separator)
{
    std::string out;
    for (const auto& part : parts)
        out += (out.empty() ? "" : separator) + part;
    return out;
}

}

OfflineDownload::~OfflineDownload()
{
    // Handlers may outlive this component. They hold the shared number, not the component, and the
    // raised value tells them to stop.
    ++*m_generation;
    if (instance == this)
        instance = nullptr;
}

void OfflineDownload::on_create()
{
    // The first live instance keeps the role; a later one leaves it alone and does not draw the
    // panel here.
    if (instance && instance != this)
        return;
    instance = this;
    refresh_panel();
}

void OfflineDownload::on_destroy() { ++*m_generation; }

void OfflineDownload::on_update()
{
    if (m_state == State::done && !m_panel_closed) {
        // Counts the seconds the completion message has been open, then closes it by the same path
        // as the button. Leaving the done state or closing the panel starts the count again from
        // zero.
        m_done_for += delta_time();
        if (m_done_for >= CompleteShownSeconds)
            OnBtn_ClosePanel();
    } else {
        m_done_for = 0;
    }
    // The panel's words change only with the state, the counts, the language or the texts.
    const GuideContent* m = guide;
    const std::vector<classTextUI>* texts = m ? m->interface_texts() : nullptr;
    // The number of texts is part of the key so that the panel is redrawn when they arrive. The
    // received bytes and the free space are not: they are refreshed along with the next change of
    // a count.
    PanelKey key { m_state, m_done, m_failed, m_total, m_panel_closed, m ? m->idLingua : std::string(), texts ? texts->size() : 0 };
    if (key == m_refreshed)
        return;
    m_refreshed = std::move(key);
    refresh_panel();
}

void OfflineDownload::OnBtn_Offline()
{
    // One button serves both ways: while a run is estimating or downloading, a press stops it. The
    // empty list passed to Run below asks it to plan the whole guide.
    if (m_state == State::estimating || m_state == State::running) {
        stop();
        return;
    }
    m_run = start(Run({}), "OfflineDownload.Run");
}

void OfflineDownload::OnBtn_Riprova()
{
    if (m_state == State::estimating || m_state == State::running)
        return;
    // Looks afresh, so a file that came meanwhile (a card opened since) is not fetched twice.
    m_run = start(Run({}), "OfflineDownload.Run");
}

void OfflineDownload::OnBtn_ClosePanel()
{
    // Remembering the state in which the panel was closed lets refresh_panel open it again as soon
    // as the state is a different one.
    m_panel_closed = true;
    m_closed_in = m_state;
}

void OfflineDownload::stop()
{
    // The number is raised first, so an answer that still arrives during the cancelling is
    // ignored. Files already written stay, and the next run does not count them as missing;
    // answers queued but not written are dropped.
    ++*m_generation;
    m_run.stop();
    if (auto* pictures = platform().pictures)
        pictures->cancel_background();
    engine::log::info("OFFLINE: interrotto dopo " + std::to_string(m_done) + " di " + std::to_string(m_total) + " file");
    m_state = State::idle;
    m_message.clear();
    refresh_panel();
}

// What the device has left for the guide, after the run's own words: a browser's store is
// smaller than the phone's disk, and the citizen should see it shrink.
std::string OfflineDownload::room_left(const LocalFormat& format) const
{
    auto* data = platform().data;
    // UINT64_MAX stands for an unknown amount, also used when there is no data folder; the panel
    // then says nothing about space.
    const std::uint64_t free = data ? data->free_bytes() : UINT64_MAX;
    if (free == UINT64_MAX)
        return {};
    return " \xC2\xB7 " + app_text(app_texts::OfflineRoomLeft, { format.size(free) });
}

std::string OfflineDownload::status_text() const
{
    // An empty result hides the panel, which is how the idle state shows nothing.
    const LocalFormat format = shown_format(node());
    switch (m_state) {
    case State::idle:
        return {};
    case State::estimating:
        return app_text(app_texts::OfflineEstimating);
    case State::running:
        // Failed files count as progress too, so the first number reaches the total even when some
        // are lost. A dash replaces the total size when the server did not announce it for all
        // files.
        return app_text(app_texts::OfflineProgress,
                   { format.number(m_done + m_failed), format.number(m_total), format.size(m_received),
                       m_bytes ? format.size(*m_bytes) : std::string("\xE2\x80\x94") })
            + room_left(format);
    case State::done: {
        auto* prefs = platform().prefs;
        auto when = prefs ? prefs->get_string(CompletePreference) : std::nullopt;
        return app_text(app_texts::OfflineComplete, { shown_moment(when.value_or(""), format) }) + room_left(format);
    }
    case State::failed:
        // A message is set when the run ended for lack of space; otherwise the text gives the
        // number of failed files, with its own wording for one.
        if (!m_message.empty())
            return m_message;
        return app_text(m_failed == 1 ? app_texts::OfflineNotFetchedOne : app_texts::OfflineNotFetched, { format.number(m_failed) });
    }
    return {};
}

void OfflineDownload::refresh_panel()
{
    // Each widget may be absent from the layout, and is touched only when its value would change,
    // so the method can be called freely after a change of state.
    const bool busy = m_state == State::estimating || m_state == State::running;
    if (txtBtnOffline) {
        std::string caption = app_text(busy ? app_texts::OfflineStop : app_texts::OfflineButton);
        if (txtBtnOffline->text() != caption)
            txtBtnOffline->set_text(caption);
    }
    // The two icons are swapped as a pair, and the stop icon's visibility stands for both.
    if (imgScaricaOffline && imgFermaOffline && imgFermaOffline->shown() != busy) {
        imgScaricaOffline->set_shown(!busy);
        imgFermaOffline->set_shown(busy);
    }
    // This has to precede the choice of text: a panel closed during the estimate opens again when
    // the download starts.
    if (m_panel_closed && m_closed_in != m_state)
        m_panel_closed = false;
    std::string text = m_panel_closed ? std::string() : status_text();
    if (pnlOffline && pnlOffline->shown() != !text.empty())
        pnlOffline->set_shown(!text.empty());
    if (txtOffline && text != m_shown) {
        txtOffline->set_text(text);
        m_shown = text;
    }
    if (pnlProgressoOffline && pnlProgressoOffline->shown() != (m_state == State::running))
        pnlProgressoOffline->set_shown(m_state == State::running);
    // The test avoids a division by zero before the files are counted. With 3 done and 1 failed
    // out of 8, the bar is half full.
    if (imgProgressoOffline && m_total > 0)
        imgProgressoOffline->set_fill_amount(float(m_done + m_failed) / float(m_total));
    // Retry is offered for files that failed one by one. When there was no room to start, m_failed
    // is still 0, so the button stays hidden then too.
    const bool retry = m_state == State::failed && m_failed > 0 && !m_disk_full;
    if (BtnRiprovaOffline && BtnRiprovaOffline->shown() != retry)
        BtnRiprovaOffline->set_shown(retry);
}

engine::Routine<> OfflineDownload::Run(std::vector<OfflineFile> only)
{
    // Taking a new number makes earlier runs and their handlers stale. The lambda holds its own
    // share of the number and not the component, so it can be asked after a wait before any member
    // is touched.
    const int mine = ++*m_generation;
    const std::shared_ptr<int> generation = m_generation;
    auto still_mine = [generation, mine] { return *generation == mine; };

    m_state = State::estimating;
    m_done = m_total = m_failed = 0;
    m_bytes.reset();
    m_received = 0;
    m_missing.clear();
    m_message.clear();
    m_disk_full = false;

    const GuideContent* content = guide;
    auto* data = platform().data;
    auto* http = platform().http;
    auto* pictures = platform().pictures;
    // Without a loaded guide there is nothing to plan, and the run goes back to idle rather than
    // to failed, so the panel stays hidden.
    if (!content || !data || !http || !pictures || !content->has_categories()) {
        engine::log::error("OFFLINE: la guida non è ancora caricata");
        m_state = State::idle;
        co_return;
    }

    std::vector<OfflineFile> files = std::move(only);
    // A list given by the caller is taken as it is; an empty one means that the whole guide is
    // planned here.
    if (files.empty()) {
        auto cards = OfflinePlan::reachable_cards(content->home_categories(), content->list_of_all_schede, content->list_of_all_liste);
        OfflinePlan plan = OfflinePlan::build(cards, *data, SETTINGS::DATA_PATH, SETTINGS::idcomune);
        for (const std::string& why : plan.refused)
            engine::log::error("<color=red>PERCORSO RIFIUTATO</color> (" + why + ")");
        // Cleaning comes before the free space is read, so the room given back by old pictures
        // counts for this run.
        clean_galleries(*data, cards, SETTINGS::idcomune);
        files = plan.missing(*data);
    }
    m_total = int(files.size());
    engine::log::info("OFFLINE: " + std::to_string(m_total) + " file da scaricare");
    // Nothing missing means the guide is already complete: finish records the date and shows the
    // completion message without any request.
    if (files.empty()) {
        finish();
        co_return;
    }

    // How much: the sizes the server announces, asked for all at once in the background.
    std::vector<engine::HttpRequest> heads;
    // The requests are kept in this list while they run, since releasing one cancels it. Leaving
    // the routine early therefore cancels those still open.
    heads.reserve(files.size());
    for (const OfflineFile& file : files)
        heads.push_back(http->head(file.remote, engine::HttpOptions { engine::HttpPriority::Background, 20 }));
    for (;;) {
        // Looks once a frame and goes on when all have ended, whether with an answer or an error.
        bool all = true;
        for (auto& head : heads)
            all = all && head.done();
        if (all)
            break;
        co_await engine::NextFrame {};
        if (!still_mine())
            co_return;
    }
    std::uint64_t known = 0;
    std::size_t unknown = 0;
    for (auto& head : heads) {
        // A request that failed or came back without a length does not stop the run; its file is
        // given an assumed size below.
        if (head.success() && head.content_length())
            known += std::uint64_t(*head.content_length());
        else
            ++unknown;
    }
    heads.clear();
    // The total is shown only when each size is known. With 2 MB and 5 MB announced and one file
    // unknown, m_bytes stays empty, while the check below asks for 7 MB plus one assumed file plus
    // the spare room.
    if (unknown == 0)
        m_bytes = known;

    // Room for it, and for the documents of the next start beside it.
    const std::uint64_t needed = known + unknown * AssumedFileBytes + SpareBytes;
    const std::uint64_t available = data->free_bytes();
    // An unknown amount of free space is the largest possible number, so it passes this test and a
    // full disk is then noticed at the write.
    if (available < needed) {
        m_state = State::failed;
        m_message = app_text(app_texts::OfflineNoRoom, { shown_format(node()).size(needed), shown_format(node()).size(available) });
        engine::log::error("<color=red>OFFLINE: SPAZIO INSUFFICIENTE</color> servono " + megabytes(needed) + ", liberi "
            + megabytes(available));
        refresh_panel();
        co_return;
    }

    m_state = State::running;
    refresh_panel();
    auto progress = std::make_shared<RunProgress>();
    std::vector<PictureFetch> fetches;
    std::map<std::string, OfflineFile> by_local;
    for (const OfflineFile& file : files) {
        // Such a file must be counted as done although it is not fetched, because the loop below
        // ends only when the counts reach m_total.
        if (data->file_exists(file.local_path())) {
            ++progress->done; // came meanwhile (the card was opened)
            continue;
        }
        fetches.push_back(PictureFetch { file.remote, file.folder, file.stored_name });
        // The handler looks files up by folder plus stored name, so local_path() must give that
        // same text. An answer that finds no entry is dropped without being counted.
        by_local.emplace(file.local_path(), file);
    }
    // Captures only copies and shared objects, never the component, because the pipeline may call
    // it after the run has ended. It does no writing itself: it checks the bytes and leaves them
    // for Run.
    auto handler = [progress, generation, mine, by_local](const PictureFetch& fetch, const DownloadedBytes& answer) {
        if (*generation != mine || progress->disk_full)
            return;
        auto it = by_local.find(fetch.local_folder + fetch.stored_name);
        if (it == by_local.end())
            return;
        const OfflineFile& file = it->second;
        // A failed download and a body that is not a valid picture end the same way, as one failed
        // file.
        std::optional<engine::Bytes> bytes = answer.ok ? stored_bytes(file, answer.bytes) : std::nullopt;
        if (bytes) {
            progress->received += answer.bytes.size();
            progress->pending.emplace_back(file, std::move(*bytes));
        } else {
            ++progress->failed;
            progress->failed_files.push_back(file);
        }
    };
    pictures->prefetch(fetches, PicturePriority::Background, handler);

    for (;;) {
        // Writing comes before the counts are copied, so files saved in this pass already count
        // for the end test below.
        write_pending(*data, *progress);
        m_done = progress->done;
        m_failed = progress->failed;
        m_received = progress->received;
        if (progress->disk_full) {
            pictures->cancel_background();
            // Makes the handler ignore answers that the cancelling did not catch. What was written
            // before the disk filled up is kept.
            ++*m_generation;
            m_disk_full = true;
            m_state = State::failed;
            m_message = app_text(app_texts::OfflineDiskFull);
            engine::log::error("<color=red>OFFLINE: DISCO PIENO</color> interrotto dopo " + std::to_string(m_done) + " di "
                + std::to_string(m_total) + " file");
            refresh_panel();
            co_return;
        }
        // Each planned file ends as done or failed: of 10 files, 2 found in place, 7 written and 1
        // failed make 10 and end the loop.
        if (m_done + m_failed >= m_total)
            break;
        co_await engine::NextFrame {};
        if (!still_mine())
            co_return;
    }
    m_failed_files = progress->failed_files;
    finish();
}

// Closes a run that went through its list, or had nothing to fetch. Expects m_failed and
// m_failed_files to be set already, and turns the failed files into the list of addresses for the
// log.
void OfflineDownload::finish()
{
    m_missing.clear();
    for (const OfflineFile& file : m_failed_files)
        m_missing.push_back(file.remote);
    m_failed_files.clear();
    if (m_failed > 0) {
        m_state = State::failed;
        engine::log::error("<color=red>OFFLINE: " + std::to_string(m_failed) + " FILE NON SCARICATI</color> "
            + joined(m_missing, ", "));
        refresh_panel();
        return;
    }
    m_state = State::done;
    // The date is stored only when no file failed, so after an incomplete run the preference still
    // holds the last complete download.
    if (auto* prefs = platform().prefs)
        prefs->set_string(CompletePreference, local_date_text(std::time(nullptr)));
    engine::log::info("<color=green>OFFLINE: GUIDA COMPLETA</color> (" + std::to_string(m_done) + " file scaricati)");
    refresh_panel();
}

}
