/*
 * Handle methods that read the shared transfer directly, so copies of a handle see the same state.
 * Each one first covers the empty handle with a fixed answer. Only a priority change reaches on
 * into the client's queue.
 */
#include "engine/net/HttpRequest.h"

#include "engine/net/HttpTransfer.h"

namespace engine {

namespace {
// The accessors return references, so an empty handle needs strings that outlive the call.
const std::string empty_text;
const std::string no_request = "No request";
}

bool HttpRequest::done() const { return !m_transfer || m_transfer->done; }

bool HttpRequest::success() const { return m_transfer && m_transfer->success; }

long HttpRequest::status() const { return m_transfer ? m_transfer->status : 0; }

std::optional<std::int64_t> HttpRequest::content_length() const
{
    return m_transfer ? m_transfer->content_length : std::nullopt;
}

const std::string& HttpRequest::error_description() const
{
    return m_transfer ? m_transfer->error : no_request;
}

const std::string& HttpRequest::url() const { return m_transfer ? m_transfer->url : empty_text; }

const std::string& HttpRequest::body() const { return m_transfer ? m_transfer->body : empty_text; }

std::optional<Bitmap> HttpRequest::take_bitmap()
{
    if (!m_transfer)
        return std::nullopt;
    // The exchange leaves nullopt behind; a plain move would leave an optional that still claims a
    // picture.
    return std::exchange(m_transfer->bitmap, std::nullopt);
}

bool HttpRequest::queued() const { return m_transfer && m_transfer->queued; }

void HttpRequest::set_priority(HttpPriority priority)
{
    if (!m_transfer || !m_transfer->queued || m_transfer->priority == priority)
        return;
    m_transfer->priority = priority;
    // Admission sorts by the new priority, so the request may start before this returns.
    if (m_transfer->multi)
        m_transfer->multi->admit();
}

void HttpRequest::on_complete(std::function<void()> callback)
{
    if (!m_transfer) {
        if (callback)
            callback();
        return;
    }
    if (m_transfer->done) {
        // Keep the transfer alive in case the callback drops this handle.
        auto keep = m_transfer;
        if (callback)
            callback();
        return;
    }
    m_transfer->on_complete = std::move(callback);
}

}
