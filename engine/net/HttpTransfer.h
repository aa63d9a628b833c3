// Inside the HTTP client: the state that HttpRequest handles share, and the multi handle it
// lives in. Only engine/net includes this; users see HttpClient.h and HttpRequest.h.
#pragma once

#ifdef __EMSCRIPTEN__
// The browser build's client runs on the browser's fetch(): a transfer of its own.
#include "engine/net/web/FetchTransfer.h"
#else

#include "engine/media/Bitmap.h"
#include "engine/net/HttpClient.h"

#include <curl/curl.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace engine::detail {

struct HttpMulti;

struct HttpTransfer : std::enable_shared_from_this<HttpTransfer> {
    HttpTransfer() = default;
    HttpTransfer(const HttpTransfer&) = delete;
    HttpTransfer& operator=(const HttpTransfer&) = delete;
    // Removes a transfer still in flight from its multi handle, so it stops at once.
    ~HttpTransfer();

    // Null once the transfer has ended or its client has gone.
    HttpMulti* multi { nullptr };
    CURL* easy { nullptr };
    curl_slist* headers { nullptr };

    HttpBody kind { HttpBody::Text };
    std::string url;
    std::string host; // scheme://host:port, the key of the per-host limit
    HttpPriority priority { HttpPriority::Normal };
    std::uint64_t sequence { 0 };
    bool queued { false }; // configured, waiting in HttpMulti::queued for a connection
    bool probe { false };  // reads only the start of the body (probe_request)
    bool probe_stopped { false };
    std::size_t probe_read { 0 };
    std::string post_data; // curl reads it in place, so it lives as long as the easy handle
    std::size_t max_body { 0 };

    std::string body;
    std::string status_line;
    // Streams a connection the server says it allows (X-Concurrent-Streams); 0: not said.
    std::size_t announced_streams { 0 };
    bool body_too_large { false };
    // The low-speed rule: bytes moved (both ways) since `speed_mark`, which restarts each time
    // enough have moved for a whole low-speed window.
    long low_speed_bytes_per_s { 0 };
    double low_speed_time_s { 0 };
    std::chrono::steady_clock::time_point speed_mark {};
    curl_off_t speed_mark_bytes { -1 };
    bool too_slow { false };
    char error_buffer[CURL_ERROR_SIZE] { };

    bool done { false };
    bool success { false };
    long status { 0 };
    std::optional<std::int64_t> content_length; // as the server announced it
    std::string error;
    std::optional<Bitmap> bitmap;
    std::function<void()> on_complete;

    // Frees the easy handle (after it has left the multi handle).
    void free_easy();
};

struct HttpMulti {
    CURLM* handle { nullptr };
    // In the multi handle; each removes itself when released.
    std::vector<HttpTransfer*> running;
    // Waiting for a connection to their host; each removes itself when released.
    std::vector<HttpTransfer*> queued;
    std::size_t max_per_host { 0 };
    std::size_t max_streams_per_host { 0 };
    std::size_t high_priority_reserve { 0 };
    std::size_t max_announced_streams { 0 };
    // Hosts that have answered over HTTP/2: their transfers share a connection.
    std::set<std::string> multiplexed;
    // Of those, the ones that said how many streams they allow, capped by max_announced_streams.
    std::map<std::string, std::size_t> announced_streams;
    // The stream cap curl itself was given (CURLMOPT_MAX_CONCURRENT_STREAMS).
    std::size_t curl_stream_cap { 0 };
    std::uint64_t next_sequence { 0 };
    // Could not be started; they fail in the next step, like any other transfer.
    std::vector<std::weak_ptr<HttpTransfer>> failed_at_start;
    bool stepping { false };

    void detach(HttpTransfer*);
    // Moves queued transfers into the multi handle while their hosts have room, best first.
    void admit();
    // How many transfers may run to the transfer's host, for its priority (0: no limit).
    std::size_t limit_of(const HttpTransfer&) const;
    bool has_room(const HttpTransfer&) const;
    // Keeps curl's own stream cap at least `streams`, so that it never holds what the queue let go.
    void raise_curl_stream_cap(std::size_t streams);
};

}

#endif
