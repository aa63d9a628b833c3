// A handle to one HTTP transfer made by HttpClient. Copies share the transfer; the client's
// step() fills it in and calls its completion callback. Releasing the last handle of a transfer
// still in flight cancels it at once: that is how a stopped routine lets go of its request.
#pragma once

#include "engine/media/Bitmap.h"
#include "engine/net/HttpPriority.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace engine {

namespace detail {
struct HttpTransfer;
}

class HttpRequest {
public:
    // An empty handle: done, not successful, error "No request".
    HttpRequest() = default;

    // False for an empty handle.
    bool valid() const { return m_transfer != nullptr; }

    // ---- State, final once done() ----
    // True once the transfer has ended, well or badly (set inside HttpClient::step).
    bool done() const;
    // Completed, HTTP status below 400 and, for a picture, decoded.
    bool success() const;
    // The final HTTP status, 0 when no response arrived.
    long status() const;
    // Empty on success; otherwise why it failed ("HTTP/1.1 404 Not Found",
    // "Couldn't connect to server: ...", "Body larger than N bytes", "Cannot decode image: ...").
    const std::string& error_description() const;
    const std::string& url() const;
    // The length the server announced (Content-Length), when it did.
    std::optional<std::int64_t> content_length() const;

    // ---- Results ----
    // The received body. For a picture it is dropped once the picture has decoded.
    const std::string& body() const;
    // The decoded picture of a successful HttpBody::Bitmap request, handed over once;
    // nullopt afterwards and for every other request.
    std::optional<Bitmap> take_bitmap();

    // ---- Queueing ----
    // Waiting in the client's queue for a connection to its host.
    bool queued() const;
    // Moves a queued request to another priority (for example, a background download that
    // someone now waits for); no effect once it runs.
    void set_priority(HttpPriority);

    // ---- Completion ----
    // Called once, from HttpClient::step, when the transfer ends (success or failure). Set on
    // a request that has already ended, it is called at once. A later call replaces an earlier
    // callback that has not run yet. Not called when the client is destroyed first. The
    // callback may start or release requests of the same client.
    void on_complete(std::function<void()>);

private:
    friend class HttpClient;
    explicit HttpRequest(std::shared_ptr<detail::HttpTransfer> transfer) : m_transfer(std::move(transfer)) { }

    std::shared_ptr<detail::HttpTransfer> m_transfer;
};

}
