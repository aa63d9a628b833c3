/*
 * Downloads pictures ahead of need and lets several takers share one request per address. m_live
 * finds an entry by its address without owning it, while m_kept and the Download handles own it;
 * when the last owner lets go, the request is cancelled. A prefetch leaves claims or handlers on
 * an entry, fetch redeems one claim, and releasing a Claims gives up what is left of it.
 * prefetch_looking_ahead moves the file checks to background jobs, whose results come back through
 * the loop before anything is downloaded.
 */
#include "app/network/PicturePipeline.h"

#include "app/guide/AppPlatform.h"
#include "app/network/StoredPictures.h"
#include "engine/core/BackgroundWork.h"
#include "engine/net/HttpClient.h"
#include "engine/storage/DataFolder.h"

#include <algorithm>
#include <atomic>

namespace guida {

// One download, from its request to its answer. Its owner pointer is cleared when the pipeline
// goes, since a Download may keep the entry alive longer.
struct PicturePipeline::Entry {
    PicturePipeline* owner { nullptr };
    std::string remote;
    PicturePriority priority { PicturePriority::Normal };
    engine::HttpRequest request;
    engine::Completion finished;
    DownloadedBytes answer;
    bool done { false };
    // True exactly while m_kept contains this entry, which spares a search of the list.
    bool kept { false };
    // One per taker announced by prefetch() that has not fetched yet: the claims it came with.
    std::vector<std::uint64_t> claims;
    // Counts takers, not lists: a picture named twice in one prefetch is held twice under the same
    // number.
    std::size_t held() const { return claims.size(); }
    std::vector<std::pair<PictureFetch, AnswerHandler>> handlers;
    // The first decode target announced before the answer arrives; later ones do not replace it.
    std::optional<engine::DecodeTarget> ahead_target;
    std::shared_ptr<stored_pictures::DecodedAnswer> ahead;
};

// A share of a look_ahead list, looked at by one engine job; read by the frame thread once done.
struct PicturePipeline::Looks {
    std::uint64_t claims { 0 };
    std::vector<PictureFetch> pictures;
    std::vector<std::string> paths;
    // Sized before the job is posted, so the job fills existing slots and the vector does not move
    // under it.
    std::vector<StoredLook> found;
    std::atomic<bool> done { false };
};

namespace {

engine::HttpPriority http_priority(PicturePriority p)
{
    switch (p) {
    case PicturePriority::Urgent:
        return engine::HttpPriority::High;
    case PicturePriority::Background:
        return engine::HttpPriority::Background;
    default:
        return engine::HttpPriority::Normal;
    }
}

// Lives as long as the program, so answer() can return a reference even without an entry or before
// the answer is there.
const DownloadedBytes no_answer { false, {}, "No request" };

}

// ---- Download ----

bool PicturePipeline::Download::done() const { return !m_entry || m_entry->done; }

engine::Completion PicturePipeline::Download::finished() const
{
    if (m_entry)
        return m_entry->finished;
    // An empty Download gives a completion that is already complete, or whoever waits for it would
    // wait forever.
    engine::Completion now;
    now.complete();
    return now;
}

const DownloadedBytes& PicturePipeline::Download::answer() const
{
    return m_entry && m_entry->done ? m_entry->answer : no_answer;
}

// Gives the decode started ahead only when it was made for this very target and is not taken yet.
// On null the caller has to decode the answer's bytes itself.
std::shared_ptr<stored_pictures::DecodedAnswer> PicturePipeline::Download::decoded_for(engine::DecodeTarget target) const
{
    if (!m_entry || !m_entry->ahead || m_entry->ahead->taken || !(m_entry->ahead->target == target))
        return nullptr;
    return m_entry->ahead;
}

// ---- pipeline ----

PicturePipeline::PicturePipeline(engine::HttpClient& http, const engine::DataFolder& data) : m_http(http), m_data(data) { }

// Claims and background jobs reach the pipeline through m_self. The pointer inside is cleared
// before the share is given up, so even one who has it locked sees null. Entries that outlive the
// pipeline then finish without calling back into it.
PicturePipeline::~PicturePipeline()
{
    *m_self = nullptr;
    m_self.reset();
    for (auto& [remote, weak] : m_live)
        if (auto entry = weak.lock())
            entry->owner = nullptr;
}

std::shared_ptr<PicturePipeline::Entry> PicturePipeline::find_live(const std::string& remote)
{
    auto it = m_live.find(remote);
    if (it == m_live.end())
        return nullptr;
    auto entry = it->second.lock();
    // An expired entry is removed when it is next looked for, so the map may hold dead addresses
    // until then.
    if (!entry)
        m_live.erase(it);
    return entry;
}

std::shared_ptr<PicturePipeline::Entry> PicturePipeline::start(const std::string& remote, PicturePriority priority)
{
    auto entry = std::make_shared<Entry>();
    entry->owner = this;
    entry->remote = remote;
    entry->priority = priority;
    // Replaces an earlier entry of this address. Its holders keep their answer, but new takers
    // find this one.
    m_live[remote] = entry;
    ++m_started;
    entry->request = m_http.get(remote, engine::HttpBody::Text, engine::HttpOptions { http_priority(priority) });
    std::weak_ptr<Entry> weak = entry;
    // The callback holds the entry only weakly: releasing every claim releases the request,
    // which cancels it.
    entry->request.on_complete([weak] {
        auto e = weak.lock();
        if (!e)
            return;
        // Set first, so that anyone told below sees a finished entry with its answer.
        e->done = true;
        e->answer.ok = e->request.success();
        if (e->answer.ok) {
            e->answer.bytes = e->request.body();
            // The decoder gets its own copy of the bytes, as the entry keeps the answer for
            // further takers.
            if (e->ahead_target)
                e->ahead = stored_pictures::decode_later(
                    std::make_shared<const engine::Bytes>(e->answer.bytes.begin(), e->answer.bytes.end()), *e->ahead_target);
        } else
            e->answer.error = e->request.error_description();
        // Let go only after the body and the error text have been read from it.
        e->request = engine::HttpRequest();
        e->finished.complete();
        // Moved out before the calls: a handler may use the pipeline again, and the entry's own
        // list must be empty for drop_if_unwanted to let it go.
        auto handlers = std::move(e->handlers);
        e->handlers.clear();
        for (auto& [fetch, handler] : handlers)
            if (handler)
                handler(fetch, e->answer);
        if (e->owner)
            e->owner->drop_if_unwanted(e);
    });
    return entry;
}

void PicturePipeline::keep(const std::shared_ptr<Entry>& entry)
{
    if (!entry->kept) {
        entry->kept = true;
        m_kept.push_back(entry);
    }
}

// A finished entry that nobody holds or handles leaves the kept list; an unfinished one that
// nobody holds, handles or waits for is released there, which cancels its request.
void PicturePipeline::drop_if_unwanted(const std::shared_ptr<Entry>& entry)
{
    if (!entry->kept || entry->held() > 0 || !entry->handlers.empty())
        return;
    entry->kept = false;
    std::erase(m_kept, entry);
}

// The number moves along and leaves 0 behind, so one set of claims is released once.
PicturePipeline::Claims::Claims(Claims&& other) noexcept
    : m_pipeline(std::move(other.m_pipeline))
    , m_id(std::exchange(other.m_id, 0))
{
}

PicturePipeline::Claims& PicturePipeline::Claims::operator=(Claims&& other) noexcept
{
    if (this != &other) {
        // The claims held so far end here; they would otherwise stay on their entries with no
        // owner to release them.
        release();
        m_pipeline = std::move(other.m_pipeline);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

void PicturePipeline::Claims::release()
{
    // 0 marks a Claims that is empty, moved from or already released.
    if (m_id == 0)
        return;
    // Two tests, because the pipeline may be gone altogether or just being destroyed.
    if (auto pipeline = m_pipeline.lock(); pipeline && *pipeline)
        (*pipeline)->release(m_id);
    m_id = 0;
}

void PicturePipeline::release(std::uint64_t claims)
{
    // A look-ahead list may still have shares in background jobs. Without its number here,
    // prefetch_not_stored starts nothing for them when they return.
    if (m_looking_claims.erase(claims))
        std::erase_if(m_looks, [claims](const auto& look) { return look.second.first->claims == claims; });
    // Collected first, because drop_if_unwanted removes from m_kept, which is being walked.
    std::vector<std::shared_ptr<Entry>> touched;
    for (auto& e : m_kept) {
        auto before = e->claims.size();
        std::erase(e->claims, claims);
        if (e->claims.size() != before)
            touched.push_back(e);
    }
    for (auto& e : touched)
        drop_if_unwanted(e);
}

// Finds or starts the download for a picture. Null means that nothing is to be downloaded: the
// file is already stored, or its path is refused. `known_missing` skips these checks for a caller
// that has made them already.
std::shared_ptr<PicturePipeline::Entry> PicturePipeline::entry_for(const PictureFetch& picture, PicturePriority priority, bool known_missing)
{
    if (!known_missing) {
        auto path = stored_pictures::checked_join(m_data, picture.local_folder, picture.stored_name);
        if (!path || !m_data.resolve(picture.local_folder) || m_data.file_exists(path.value()))
            return nullptr;
    }
    auto entry = find_live(picture.remote);
    // A finished answer that nobody is holding for is stale: ask again.
    if (entry && entry->done && entry->held() == 0)
        entry = nullptr;
    if (!entry)
        return start(picture.remote, priority);
    // Only a smaller value replaces the priority, so a later announcement with a larger one leaves
    // the request as it is.
    if (priority < entry->priority) {
        entry->priority = priority;
        entry->request.set_priority(http_priority(priority));
    }
    return entry;
}

PicturePipeline::Claims PicturePipeline::prefetch(const std::vector<PictureFetch>& pictures, PicturePriority priority)
{
    Claims claims;
    claims.m_pipeline = m_self;
    claims.m_id = m_next_claims++;
    // Pictures that need no download leave no claim. The number is given out all the same, and
    // releasing it then finds nothing.
    for (const auto& picture : pictures)
        if (auto entry = entry_for(picture, priority))
            hold(claims.m_id, picture, entry);
    return claims;
}

void PicturePipeline::hold(std::uint64_t claims, const PictureFetch& picture, const std::shared_ptr<Entry>& entry)
{
    entry->claims.push_back(claims);
    // The target is of use only before the answer arrives, since the completion callback is what
    // starts the decoding.
    if (picture.decode && !entry->done && !entry->ahead_target)
        entry->ahead_target = picture.decode;
    keep(entry);
}

void PicturePipeline::prefetch(const std::vector<PictureFetch>& pictures, PicturePriority priority, AnswerHandler on_answer)
{
    for (const auto& picture : pictures) {
        auto entry = entry_for(picture, priority);
        if (!entry)
            continue;
        if (entry->done) {
            // An answer still held for others is passed on at once, so the handler can run before
            // this call returns.
            if (on_answer)
                on_answer(picture, entry->answer);
            continue;
        }
        // An empty handler is stored as well: a list that is not empty is what keeps the download
        // wanted.
        entry->handlers.emplace_back(picture, on_answer);
        keep(entry);
    }
}

void PicturePipeline::cancel_background()
{
    std::vector<std::shared_ptr<Entry>> dropped;
    std::erase_if(m_kept, [&](const std::shared_ptr<Entry>& e) {
        // Finished, claimed or more urgent entries stay. The others lose their handlers uncalled;
        // an entry that a Download still holds goes on for that holder.
        if (e->done || e->held() > 0 || e->priority != PicturePriority::Background)
            return false;
        e->handlers.clear();
        e->kept = false;
        dropped.push_back(e);
        return true;
    });
    // Released after the list is consistent: a cancelled request calls nothing.
    dropped.clear();
}

PicturePipeline::Claims PicturePipeline::prefetch_looking_ahead(std::vector<PictureFetch> pictures)
{
    auto* loop = platform().loop;
    // Without a loop to bring results back, the files are checked here, before the call returns.
    if (!loop)
        return prefetch(pictures);
    Claims claims;
    claims.m_pipeline = m_self;
    claims.m_id = m_next_claims++;
    m_looking_claims.insert(claims.m_id);
    // Shares small enough that the first ones are done while the walk is still at its start.
    constexpr std::size_t share = 64;
    std::shared_ptr<Looks> looks;
    auto hand_in = [&] {
        if (!looks)
            return;
        looks->found.resize(looks->pictures.size());
        // Weak, so that a job still running does not matter to a pipeline that is being destroyed.
        std::weak_ptr<PicturePipeline*> self = m_self;
        engine::BackgroundWork::of(*loop).post(
            [looks, data = &m_data] {
                // Runs off the frame thread and touches only this share and the data folder, which
                // must therefore outlive the job.
                for (std::size_t i = 0; i < looks->paths.size(); ++i) {
                    StoredLook& look = looks->found[i];
                    look.exists = data->file_exists(looks->paths[i]);
                    if (look.exists)
                        look.header = stored_pictures::read_header(*data, looks->paths[i]);
                }
                // Pairs with the acquire in take_look: whoever reads true also sees every slot of
                // `found` as written.
                looks->done.store(true, std::memory_order_release);
            },
            [self, looks] {
                if (auto pipeline = self.lock(); pipeline && *pipeline)
                    (*pipeline)->prefetch_not_stored(*looks);
            });
        // The posted job keeps the share alive; the next picture starts a new one.
        looks.reset();
    };
    // The walk's start waits for this: nothing copied, the table made once.
    m_looks.reserve(m_looks.size() + pictures.size());
    for (auto& picture : pictures) {
        auto path = stored_pictures::checked_join(m_data, picture.local_folder, picture.stored_name);
        if (!path || !m_data.resolve(picture.local_folder))
            continue;
        if (!looks) {
            looks = std::make_shared<Looks>();
            looks->claims = claims.m_id;
            looks->paths.reserve(share);
            looks->pictures.reserve(share);
        }
        // The index is taken before the path is added, so it is this picture's slot. A path that
        // is already known now points here, and the older look no longer starts a download.
        m_looks.insert_or_assign(path.value(), std::pair { looks, looks->paths.size() });
        looks->paths.push_back(std::move(path).value());
        looks->pictures.push_back(std::move(picture));
        // 150 usable pictures make shares of 64, 64 and 22; the last goes out after the loop.
        if (looks->paths.size() == share)
            hand_in();
    }
    hand_in();
    return claims;
}

void PicturePipeline::prefetch_not_stored(const Looks& looks)
{
    // The list's claims were released while the job ran, so nobody wants these pictures any more.
    if (!m_looking_claims.contains(looks.claims))
        return;
    for (std::size_t i = 0; i < looks.paths.size(); ++i) {
        if (looks.found[i].exists)
            continue;
        // A taker that looked before this share was done asked for its own.
        auto waiting = m_looks.find(looks.paths[i]);
        // The look must still be this very slot. It is not when a taker has removed it, or when a
        // later mention of the same path, in this list or another, has replaced it.
        if (waiting == m_looks.end() || waiting->second.first.get() != &looks || waiting->second.second != i)
            continue;
        // The job has just found the file missing, so entry_for need not check the disk on the
        // frame thread.
        if (auto entry = entry_for(looks.pictures[i], PicturePriority::Normal, true))
            hold(looks.claims, looks.pictures[i], entry);
    }
}

// Gives what the background job found for a path, once. Nothing returned means not known, not that
// the file is missing, so the caller has to look for itself. The look is removed even when its
// share is not done, which also keeps that share from asking for the picture later.
std::optional<PicturePipeline::StoredLook> PicturePipeline::take_look(const std::string& path)
{
    auto found = m_looks.find(path);
    if (found == m_looks.end())
        return std::nullopt;
    // Moved out before the erase, which destroys the stored pair; this pointer then keeps the
    // share alive.
    auto [looks, index] = std::move(found->second);
    m_looks.erase(found);
    if (!looks->done.load(std::memory_order_acquire))
        return std::nullopt;
    return std::move(looks->found[index]);
}

PicturePipeline::Download PicturePipeline::fetch(const std::string& remote)
{
    // The caller's work on the last picture (decoding, writing) may have taken a while: hand
    // the connections that freed up meanwhile to the queue now, not at the next frame.
    m_http.step(0);
    if (auto entry = find_live(remote)) {
        // A claimed entry is used whether finished or not, and one claim is used up, whichever
        // list it came from.
        if (entry->held() > 0) {
            entry->claims.erase(entry->claims.begin());
            Download claim(entry);
            // A finished entry leaves the kept list with its last claim. An unfinished one stays
            // there until its completion callback drops it.
            if (entry->done)
                drop_if_unwanted(entry);
            return claim;
        }
        // In progress for handlers or another Download: joined without a claim, and raised from
        // background because someone now waits for it.
        if (!entry->done) {
            if (entry->priority == PicturePriority::Background) {
                entry->priority = PicturePriority::Normal;
                entry->request.set_priority(engine::HttpPriority::Normal);
            }
            return Download(entry);
        }
    }
    // Reached when the address has no live entry, or a finished one that nobody claims, whose
    // answer is not used again.
    return Download(start(remote, PicturePriority::Normal));
}

// Gives up the claims of every kept entry. Those with handlers waiting stay, and a Download
// already handed out keeps its own entry.
void PicturePipeline::release_held()
{
    std::vector<std::shared_ptr<Entry>> dropped;
    std::erase_if(m_kept, [&](const std::shared_ptr<Entry>& e) {
        e->claims.clear();
        if (!e->handlers.empty())
            return false;
        e->kept = false;
        dropped.push_back(e);
        return true;
    });
    dropped.clear();
}

// The number of claims not yet fetched, not of downloads: one entry claimed by two takers counts
// twice.
std::size_t PicturePipeline::held() const
{
    std::size_t n = 0;
    for (auto& e : m_kept)
        n += e->held();
    return n;
}

}
