// Inside the browser build's HTTP client: the state that HttpRequest handles share. The bytes
// move in the browser's fetch(); the page's script keeps each transfer under a number until the
// client reads it back in step().
#pragma once

#include "engine/media/Bitmap.h"
#include "engine/net/HttpClient.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine::detail {

struct HttpMulti;

struct HttpTransfer : std::enable_shared_from_this<HttpTransfer> {
    HttpTransfer() = default;
    HttpTransfer(const HttpTransfer&) = delete;
    HttpTransfer& operator=(const HttpTransfer&) = delete;
    // A transfer still in flight is aborted at once.
    ~HttpTransfer();

    // Null once the transfer has ended or its client has gone.
    HttpMulti* multi { nullptr };
    int fetch_id { 0 }; // the page's number of a fetch under way; 0: none

    HttpBody kind { HttpBody::Text };
    std::string method { "GET" };
    std::string url;
    std::string host; // scheme://host:port, the key of the per-host limit
    HttpPriority priority { HttpPriority::Normal };
    std::uint64_t sequence { 0 };
    bool queued { false };
    bool probe { false };
    std::string post_data;
    std::size_t max_body { 0 };
    double timeout_s { 0 };

    using Clock = std::chrono::steady_clock;
    Clock::time_point started {};
    // The low-speed rule: bytes received since `speed_mark`, which restarts each time enough
    // have come for a whole window.
    long low_speed_bytes_per_s { 0 };
    double low_speed_time_s { 0 };
    Clock::time_point speed_mark {};
    double speed_mark_bytes { 0 };

    std::string body;
    bool done { false };
    bool success { false };
    long status { 0 };
    std::optional<std::int64_t> content_length;
    std::string error;
    std::optional<Bitmap> bitmap;
    std::function<void()> on_complete;

    // Aborts the fetch, if any, and lets the page forget it.
    void release_fetch();
};

struct HttpMulti {
    std::vector<HttpTransfer*> running;
    std::vector<HttpTransfer*> queued;
    std::size_t max_per_host { 0 };
    std::uint64_t next_sequence { 0 };
    std::vector<std::weak_ptr<HttpTransfer>> failed_at_start;
    bool stepping { false };

    void detach(HttpTransfer*);
    // Starts queued transfers while their hosts have room, best first.
    void admit();
};

}
