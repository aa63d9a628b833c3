#include "app/network/PicturePipeline.h"

#include "app/network/StoredPictures.h"
#include "engine/net/HttpClient.h"
#include "engine/storage/DataFolder.h"

#include <algorithm>

namespace guida {

struct PicturePipeline::Entry {
    PicturePipeline* owner { nullptr };
    std::string remote;
    PicturePriority priority { PicturePriority::Normal };
    engine::HttpRequest request;
    engine::Completion finished;
    DownloadedBytes answer;
    bool done { false };
    bool kept { false };
    // Takers announced by prefetch() that have not fetched yet.
    int held { 0 };
    std::vector<std::pair<PictureFetch, AnswerHandler>> handlers;
};

namespace {

engine::HttpPriority http_priority(PicturePriority p)
{
    return p == PicturePriority::Background ? engine::HttpPriority::Background : engine::HttpPriority::Normal;
}

const DownloadedBytes no_answer { false, {}, "No request" };

}

// ---- Download ----

bool PicturePipeline::Download::done() const { return !m_entry || m_entry->done; }

engine::Completion PicturePipeline::Download::finished() const
{
    if (m_entry)
        return m_entry->finished;
    engine::Completion now;
    now.complete();
    return now;
}

const DownloadedBytes& PicturePipeline::Download::answer() const
{
    return m_entry && m_entry->done ? m_entry->answer : no_answer;
}

// ---- pipeline ----

PicturePipeline::PicturePipeline(engine::HttpClient& http, const engine::DataFolder& data) : m_http(http), m_data(data) { }

PicturePipeline::~PicturePipeline()
{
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
        e->done = true;
        e->answer.ok = e->request.success();
        if (e->answer.ok)
            e->answer.bytes = e->request.body();
        else
            e->answer.error = e->request.error_description();
        e->request = engine::HttpRequest();
        e->finished.complete();
        auto handlers = std::move(e->handlers);
        e->handlers.clear();
        for (auto& [fetch, handler] : handlers)
            if (handler)
                handler(fetch, e->answer);
        if (e->held == 0 && e->kept && e->owner) {
            e->kept = false;
            std::erase(e->owner->m_kept, e);
        }
    });
    return entry;
}

void PicturePipeline::prefetch(const std::vector<PictureFetch>& pictures, PicturePriority priority)
{
    prefetch(pictures, priority, nullptr);
}

void PicturePipeline::prefetch(const std::vector<PictureFetch>& pictures, PicturePriority priority, AnswerHandler on_answer)
{
    for (const auto& picture : pictures) {
        auto path = stored_pictures::checked_join(m_data, picture.local_folder, picture.stored_name);
        if (!path || !m_data.resolve(picture.local_folder) || m_data.file_exists(path.value()))
            continue;
        auto entry = find_live(picture.remote);
        // A finished answer that nobody is holding for is stale: ask again.
        if (entry && entry->done && entry->held == 0)
            entry = nullptr;
        if (!entry)
            entry = start(picture.remote, priority);
        else if (priority == PicturePriority::Normal && entry->priority == PicturePriority::Background) {
            entry->priority = PicturePriority::Normal;
            entry->request.set_priority(engine::HttpPriority::Normal);
        }
        if (on_answer) {
            if (entry->done) {
                on_answer(picture, entry->answer);
                continue;
            }
            entry->handlers.emplace_back(picture, on_answer);
        } else {
            ++entry->held;
        }
        if (!entry->kept) {
            entry->kept = true;
            m_kept.push_back(entry);
        }
    }
}

void PicturePipeline::cancel_background()
{
    std::vector<std::shared_ptr<Entry>> dropped;
    std::erase_if(m_kept, [&](const std::shared_ptr<Entry>& e) {
        if (e->done || e->held > 0 || e->priority != PicturePriority::Background)
            return false;
        e->handlers.clear();
        e->kept = false;
        dropped.push_back(e);
        return true;
    });
    // Released after the list is consistent: a cancelled request calls nothing.
    dropped.clear();
}

PicturePipeline::Download PicturePipeline::fetch(const std::string& remote)
{
    // The caller's work on the last picture (decoding, writing) may have taken a while: hand
    // the connections that freed up meanwhile to the queue now, not at the next frame.
    m_http.step(0);
    if (auto entry = find_live(remote)) {
        if (entry->held > 0) {
            if (--entry->held == 0 && entry->done && entry->kept && entry->handlers.empty()) {
                entry->kept = false;
                std::erase(m_kept, entry);
            }
            return Download(entry);
        }
        if (!entry->done) {
            if (entry->priority == PicturePriority::Background) {
                entry->priority = PicturePriority::Normal;
                entry->request.set_priority(engine::HttpPriority::Normal);
            }
            return Download(entry);
        }
    }
    return Download(start(remote, PicturePriority::Normal));
}

void PicturePipeline::release_held()
{
    std::vector<std::shared_ptr<Entry>> dropped;
    std::erase_if(m_kept, [&](const std::shared_ptr<Entry>& e) {
        e->held = 0;
        if (!e->handlers.empty())
            return false;
        e->kept = false;
        dropped.push_back(e);
        return true;
    });
    dropped.clear();
}

std::size_t PicturePipeline::held() const
{
    std::size_t n = 0;
    for (auto& e : m_kept)
        n += std::size_t(e->held);
    return n;
}

}
