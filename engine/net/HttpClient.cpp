#include "engine/net/HttpClient.h"

#include "engine/net/HttpCommon.h"
#include "engine/net/HttpTransfer.h"

#include <algorithm>
#include <charconv>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string_view>

namespace engine {

namespace detail {

HttpTransfer::~HttpTransfer()
{
    if (multi)
        multi->detach(this);
    free_easy();
}

void HttpTransfer::free_easy()
{
    if (easy) {
        curl_easy_cleanup(easy);
        easy = nullptr;
    }
    if (headers) {
        curl_slist_free_all(headers);
        headers = nullptr;
    }
}

void HttpMulti::detach(HttpTransfer* transfer)
{
    if (transfer->queued) {
        std::erase(queued, transfer);
        transfer->queued = false;
    } else {
        // Removing an unfinished transfer closes its connection rather than returning it to the cache.
        curl_multi_remove_handle(handle, transfer->easy);
        std::erase(running, transfer);
    }
    transfer->multi = nullptr;
}

std::size_t HttpMulti::limit_of(const HttpTransfer& t) const
{
    if (multiplexed.contains(t.host)) {
        // What the server allows is the whole: the reserve for High comes out of it.
        if (auto announced = announced_streams.find(t.host); announced != announced_streams.end()) {
            std::size_t streams = announced->second;
            return t.priority == HttpPriority::High ? streams : streams - std::min(high_priority_reserve, streams / 2);
        }
    }
    std::size_t limit = multiplexed.contains(t.host) ? max_streams_per_host : max_per_host;
    return limit > 0 && t.priority == HttpPriority::High ? limit + high_priority_reserve : limit;
}

void HttpMulti::raise_curl_stream_cap(std::size_t streams)
{
#if LIBCURL_VERSION_NUM >= 0x074300
    if (streams > curl_stream_cap) {
        curl_stream_cap = streams;
        curl_multi_setopt(handle, CURLMOPT_MAX_CONCURRENT_STREAMS, long(streams));
    }
#else
    (void)streams;
#endif
}

bool HttpMulti::has_room(const HttpTransfer& t) const
{
    std::size_t limit = t.priority == HttpPriority::Background ? background_limit(limit_of(t)) : limit_of(t);
    return limit == 0 || std::size_t(std::count_if(running.begin(), running.end(), [&](const HttpTransfer* r) { return r->host == t.host; })) < limit;
}

void HttpMulti::admit()
{
    admit_queue(queued, running,
        [this](const HttpTransfer& t) { return limit_of(t); },
        [this](HttpTransfer& t) {
            CURLMcode added = curl_multi_add_handle(handle, t.easy);
            if (added == CURLM_OK)
                return true;
            t.error = curl_multi_strerror(added);
            t.multi = nullptr;
            t.free_easy();
            failed_at_start.push_back(t.weak_from_this());
            return false;
        });
}

}

namespace {

using detail::HttpTransfer;

void init_curl_once()
{
    static const bool initialized = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)initialized;
}

using detail::host_key;
using detail::run_callback;

// 0 leaves curl's own default (no limit for the total time).
long to_ms(double seconds) { return seconds > 0 ? std::max(1L, std::lround(seconds * 1000.0)) : 0L; }

void set_common_options(CURL* easy, const HttpSettings& settings)
{
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, to_ms(settings.connect_timeout_s));
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, settings.verify_tls ? 1L : 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, settings.verify_tls ? 2L : 0L);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
#if LIBCURL_VERSION_NUM >= 0x075500
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
#else
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS, long(CURLPROTO_HTTP | CURLPROTO_HTTPS));
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS, long(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
    // gzip rather than everything curl knows: a server that honours "br" at its default
    // quality spends seconds compressing a large structure document.
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "Guida");
    // HTTP/2 when TLS negotiates it.
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_2TLS));
    if (!settings.ca_file.empty())
        curl_easy_setopt(easy, CURLOPT_CAINFO, settings.ca_file.c_str());
}

constexpr std::size_t probe_read_bytes = 80;

std::size_t write_body(char* data, std::size_t size, std::size_t count, void* user)
{
    auto& transfer = *static_cast<HttpTransfer*>(user);
    std::size_t bytes = size * count;
    if (transfer.probe) {
        long status = 0;
        curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
        // Only the start of a normal answer is worth reading; any other status already says enough.
        if (status >= 200 && status <= 298) {
            transfer.probe_read += bytes;
            if (transfer.probe_read < probe_read_bytes)
                return bytes;
        }
        transfer.probe_stopped = true;
        return 0;
    }
    // A body of unknown length is not capped by curl itself; stopping here fails the transfer.
    if (bytes > transfer.max_body - std::min(transfer.max_body, transfer.body.size())) {
        transfer.body_too_large = true;
        return 0;
    }
    transfer.body.append(data, bytes);
    return bytes;
}

// "X-Concurrent-Streams: 512", the name in any case: the streams a connection the server allows.
std::optional<std::size_t> announced_streams(std::string_view line)
{
    constexpr std::string_view name = "x-concurrent-streams:";
    if (line.size() <= name.size()
        || !std::equal(name.begin(), name.end(), line.begin(), [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); }))
        return std::nullopt;
    std::string_view value = line.substr(name.size());
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
    std::size_t streams = 0;
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), streams);
    if (error != std::errc() || end != value.data() + value.size() || streams == 0)
        return std::nullopt;
    return streams;
}

std::size_t read_header(char* data, std::size_t size, std::size_t count, void* user)
{
    auto& transfer = *static_cast<HttpTransfer*>(user);
    std::size_t bytes = size * count;
    std::string_view line(data, bytes);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' '))
        line.remove_suffix(1);
    // Each response of a redirect chain starts with its own status line; the last one counts.
    if (line.starts_with("HTTP/")) {
        transfer.status_line = line;
        transfer.announced_streams = 0;
    } else if (auto streams = announced_streams(line)) {
        transfer.announced_streams = *streams;
    }
    return bytes;
}

// curl's own low-speed check averages over its last five seconds, both directions, so the few
// bytes of a form sent just before a server goes silent hold a POST for about five seconds past
// its limit. This rule looks only at what moved since the window began.
int check_speed(void* user, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded)
{
    auto& transfer = *static_cast<HttpTransfer*>(user);
    if (transfer.low_speed_time_s <= 0)
        return 0;
    auto now = std::chrono::steady_clock::now();
    curl_off_t moved = downloaded + uploaded;
    curl_off_t connected_us = 0;
    // Until the request can go out, the connect time-out is what applies.
    if (!transfer.easy || curl_easy_getinfo(transfer.easy, CURLINFO_PRETRANSFER_TIME_T, &connected_us) != CURLE_OK
        || connected_us == 0 || transfer.speed_mark_bytes < 0) {
        transfer.speed_mark = now;
        transfer.speed_mark_bytes = moved;
        return 0;
    }
    double window = transfer.low_speed_time_s;
    double needed = double(transfer.low_speed_bytes_per_s) * window;
    if (double(moved - transfer.speed_mark_bytes) >= needed) {
        transfer.speed_mark = now;
        transfer.speed_mark_bytes = moved;
        return 0;
    }
    if (std::chrono::duration<double>(now - transfer.speed_mark).count() < window)
        return 0;
    transfer.too_slow = true;
    return 1;
}

// "HTTP/1.1 404 Not Found" when the server gave a reason, else "HTTP error 404".
std::string http_error(const std::string& status_line, long status)
{
    auto first_space = status_line.find(' ');
    auto second_space = first_space == std::string::npos ? std::string::npos : status_line.find(' ', first_space + 1);
    if (second_space != std::string::npos && second_space + 1 < status_line.size())
        return status_line;
    return "HTTP error " + std::to_string(status);
}

std::string curl_error(CURLcode code, const char* detail)
{
    std::string text = curl_easy_strerror(code);
    std::string_view more(detail);
    while (!more.empty() && (more.back() == '\n' || more.back() == '\r'))
        more.remove_suffix(1);
    if (!more.empty()) {
        text += ": ";
        text += more;
    }
    return text;
}

void conclude(HttpTransfer& transfer, CURLcode code)
{
    if (transfer.easy) {
        curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &transfer.status);
        curl_off_t length = -1;
        if (curl_easy_getinfo(transfer.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0)
            transfer.content_length = length;
    }
    transfer.done = true;

    if (code == CURLE_WRITE_ERROR && transfer.probe_stopped)
        code = CURLE_OK;
    if (code != CURLE_OK) {
        if (transfer.body_too_large || code == CURLE_FILESIZE_EXCEEDED)
            transfer.error = "Body larger than " + std::to_string(transfer.max_body) + " bytes";
        else if (transfer.too_slow)
            transfer.error = detail::too_slow_error(transfer.low_speed_bytes_per_s, transfer.low_speed_time_s);
        else
            transfer.error = curl_error(code, transfer.error_buffer);
        return;
    }
    if (transfer.status >= 400 || (transfer.probe && transfer.status <= 0)) {
        transfer.error = http_error(transfer.status_line, transfer.status);
        return;
    }
    transfer.success = detail::decode_picture_body(transfer);
}

}

HttpClient::HttpClient(HttpSettings settings) : m_settings(settings), m_multi(std::make_unique<detail::HttpMulti>())
{
    init_curl_once();
    m_multi->handle = curl_multi_init();
    // The connection cache must hold every host's connections, or kept-alive ones get closed.
    curl_multi_setopt(m_multi->handle, CURLMOPT_MAXCONNECTS, long(std::max<std::size_t>(m_settings.max_per_host * 4, 16)));
    curl_multi_setopt(m_multi->handle, CURLMOPT_PIPELINING, long(CURLPIPE_MULTIPLEX));
}

HttpClient::~HttpClient()
{
    // Callbacks may own handles of other transfers, so none is destroyed until every transfer
    // has left the multi handle.
    std::vector<std::shared_ptr<HttpTransfer>> closed;
    for (HttpTransfer* transfer : m_multi->running) {
        curl_multi_remove_handle(m_multi->handle, transfer->easy);
        transfer->multi = nullptr;
        transfer->free_easy();
        transfer->error = "HTTP client closed";
        closed.push_back(transfer->shared_from_this());
    }
    m_multi->running.clear();
    for (HttpTransfer* transfer : m_multi->queued) {
        transfer->queued = false;
        transfer->multi = nullptr;
        transfer->free_easy();
        transfer->error = "HTTP client closed";
        closed.push_back(transfer->shared_from_this());
    }
    m_multi->queued.clear();
    for (auto& weak : m_multi->failed_at_start)
        if (auto transfer = weak.lock())
            closed.push_back(std::move(transfer));
    m_multi->failed_at_start.clear();

    std::vector<std::function<void()>> dropped;
    for (auto& transfer : closed) {
        transfer->done = true;
        dropped.push_back(std::move(transfer->on_complete));
        transfer->on_complete = nullptr;
    }
    dropped.clear();
    closed.clear();
    curl_multi_cleanup(m_multi->handle);
}

HttpRequest HttpClient::post_form(std::string url, std::vector<std::pair<std::string, std::string>> fields, HttpOptions options)
{
    auto transfer = std::make_shared<HttpTransfer>();
    transfer->url = std::move(url);
    transfer->kind = HttpBody::Text;
    transfer->easy = curl_easy_init();
    if (transfer->easy) {
        auto escape = [&](const std::string& text) {
            std::string out;
            if (char* escaped = curl_easy_escape(transfer->easy, text.data(), int(text.size()))) {
                out = escaped;
                curl_free(escaped);
            }
            return out;
        };
        for (const auto& [name, value] : fields) {
            if (!transfer->post_data.empty())
                transfer->post_data += '&';
            transfer->post_data += escape(name);
            transfer->post_data += '=';
            transfer->post_data += escape(value);
        }
        curl_easy_setopt(transfer->easy, CURLOPT_POST, 1L);
        curl_easy_setopt(transfer->easy, CURLOPT_POSTFIELDS, transfer->post_data.c_str());
        curl_easy_setopt(transfer->easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(transfer->post_data.size()));
        // The form is small; waiting for "100 Continue" would only add a round trip.
        transfer->headers = curl_slist_append(nullptr, "Expect:");
        curl_easy_setopt(transfer->easy, CURLOPT_HTTPHEADER, transfer->headers);
    }
    return start(std::move(transfer), options);
}

HttpRequest HttpClient::get(std::string url, HttpBody body, HttpOptions options)
{
    auto transfer = std::make_shared<HttpTransfer>();
    transfer->url = std::move(url);
    transfer->kind = body;
    transfer->easy = curl_easy_init();
    if (transfer->easy)
        curl_easy_setopt(transfer->easy, CURLOPT_HTTPGET, 1L);
    return start(std::move(transfer), options);
}

HttpRequest HttpClient::head(std::string url, HttpOptions options)
{
    auto transfer = std::make_shared<HttpTransfer>();
    transfer->url = std::move(url);
    transfer->kind = HttpBody::Text;
    transfer->easy = curl_easy_init();
    if (transfer->easy)
        curl_easy_setopt(transfer->easy, CURLOPT_NOBODY, 1L);
    return start(std::move(transfer), options);
}

HttpRequest HttpClient::probe_request(std::string url)
{
    auto transfer = std::make_shared<HttpTransfer>();
    transfer->url = std::move(url);
    transfer->kind = HttpBody::Text;
    transfer->probe = true;
    transfer->easy = curl_easy_init();
    if (transfer->easy)
        curl_easy_setopt(transfer->easy, CURLOPT_HTTPGET, 1L);
    return start(std::move(transfer), HttpOptions { HttpPriority::High, m_settings.probe_timeout_s });
}

HttpRequest HttpClient::start(std::shared_ptr<HttpTransfer> transfer, const HttpOptions& options)
{
    transfer->max_body = m_settings.max_body_bytes;
    CURL* easy = transfer->easy;
    if (!easy) {
        transfer->error = "Cannot create an HTTP transfer";
        m_multi->failed_at_start.push_back(transfer);
        return HttpRequest(std::move(transfer));
    }

    set_common_options(easy, m_settings);
    curl_easy_setopt(easy, CURLOPT_URL, transfer->url.c_str());
    // Over TLS a new transfer waits for a connection that is being made rather than opening
    // another, so that it can share it once HTTP/2 is agreed. A plain connection could never be
    // shared, and the transfer would wait behind the one in flight.
    if (host_key(transfer->url).starts_with("https://"))
        curl_easy_setopt(easy, CURLOPT_PIPEWAIT, 1L);
    curl_easy_setopt(easy, CURLOPT_PRIVATE, transfer.get());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->error_buffer);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, write_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, read_header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(m_settings.max_body_bytes));
    transfer->low_speed_bytes_per_s = std::max(1L, m_settings.low_speed_bytes_per_s);
    transfer->low_speed_time_s = m_settings.low_speed_time_s;
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, check_speed);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L);
    if (!m_settings.reuse_connections) {
        curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
    }
    if (options.timeout_s > 0)
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, to_ms(options.timeout_s));
    if (transfer->probe) {
        long total_ms = to_ms(m_settings.probe_timeout_s);
        long connect_ms = to_ms(m_settings.connect_timeout_s);
        if (total_ms > 0 && (connect_ms == 0 || connect_ms > total_ms))
            curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, total_ms);
        // Only a few bytes are read, so asking the server to compress would only cost it time.
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, nullptr);
    }

    transfer->host = host_key(transfer->url);
    transfer->priority = options.priority;
    transfer->sequence = m_multi->next_sequence++;
    transfer->queued = true;
    transfer->multi = m_multi.get();
    m_multi->max_per_host = m_settings.max_per_host;
    m_multi->max_streams_per_host = m_settings.max_streams_per_host;
    m_multi->high_priority_reserve = m_settings.high_priority_reserve;
    m_multi->max_announced_streams = m_settings.max_announced_streams;
    // curl's own cap (100 streams) would hold, in no order of ours, transfers that the queue let
    // go by priority.
    if (m_settings.max_streams_per_host > 0)
        m_multi->raise_curl_stream_cap(m_settings.max_streams_per_host + m_settings.high_priority_reserve);
    m_multi->queued.push_back(transfer.get());
    // Admitting sorts the whole queue: hundreds of requests started at once would cost it once
    // each. When this one's host is full, it only joins the queue.
    if (m_multi->has_room(*transfer))
        m_multi->admit();
    return HttpRequest(std::move(transfer));
}

std::size_t HttpClient::step(double max_wait_s)
{
    if (m_multi->stepping)
        return 0;
    m_multi->stepping = true;
    m_last_wait_s = 0;

    m_multi->admit();
    int still_running = 0;
    curl_multi_perform(m_multi->handle, &still_running);
    // An answer that came while the frame was busy has just been finished by this pass: it is
    // taken now, not after a wait for the next one.
    const bool finished_already = std::size_t(still_running) < m_multi->running.size();
    if (!m_multi->running.empty() && max_wait_s > 0 && !finished_already) {
        // curl_multi_wait, not curl_multi_poll: on this libcurl (7.88) the poll variant often
        // sleeps through a response that has already arrived on a reused connection, costing a
        // whole wait per request. We never need its wake-up call, as nothing runs on other threads.
        // With no socket to watch, curl_multi_wait returns at once; the next step goes on.
        // It also returns whenever one of curl's own timers is due, which is often while a
        // transfer waits for an answer: the wait goes on until a transfer ends or the time is up,
        // so a frame that may sleep does not spin.
        const auto began = std::chrono::steady_clock::now();
        auto deadline = began + std::chrono::duration<double>(max_wait_s);
        int before = still_running;
        for (;;) {
            double left_ms = std::chrono::duration<double, std::milli>(deadline - std::chrono::steady_clock::now()).count();
            if (left_ms <= 0)
                break;
            int ready = 0;
            // Rounded up: a wait of less than a millisecond must not turn into a busy loop.
            if (curl_multi_wait(m_multi->handle, nullptr, 0, std::max(1, int(std::ceil(left_ms))), &ready) != CURLM_OK)
                break;
            curl_multi_perform(m_multi->handle, &still_running);
            if (still_running < before || still_running == 0)
                break;
        }
        m_last_wait_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    }

    auto failed = std::exchange(m_multi->failed_at_start, {});
    for (auto& weak : failed) {
        if (auto transfer = weak.lock()) {
            transfer->done = true;
            run_callback(*transfer);
        }
    }

    // Every finished transfer leaves the multi handle first; the callbacks run after. A callback
    // may release other requests: a released one is gone and its callback never runs.
    std::vector<std::weak_ptr<HttpTransfer>> finished;
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(m_multi->handle, &queued)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        CURL* easy = message->easy_handle;
        CURLcode code = message->data.result;
        void* user = nullptr;
        curl_easy_getinfo(easy, CURLINFO_PRIVATE, &user);
        auto* transfer = static_cast<HttpTransfer*>(user);
        if (!transfer)
            continue;
        finished.push_back(transfer->weak_from_this());
        long version = 0;
        if (curl_easy_getinfo(easy, CURLINFO_HTTP_VERSION, &version) == CURLE_OK && version == CURL_HTTP_VERSION_2_0) {
            m_multi->multiplexed.insert(transfer->host);
            if (transfer->announced_streams > 0 && m_multi->max_announced_streams > 0) {
                std::size_t streams = std::min(transfer->announced_streams, m_multi->max_announced_streams);
                m_multi->announced_streams[transfer->host] = streams;
                m_multi->raise_curl_stream_cap(streams);
            }
        }
        conclude(*transfer, code);
        m_multi->detach(transfer);
        transfer->free_easy();
    }

    // Connections freed by this step go to the queue at once, and the next requests are on their
    // way before the callbacks run: decoding and storing what came does not hold them back.
    if (!m_multi->queued.empty()) {
        m_multi->admit();
        curl_multi_perform(m_multi->handle, &still_running);
    }
    for (auto& weak : finished)
        if (auto transfer = weak.lock())
            run_callback(*transfer);
    m_multi->stepping = false;
    return failed.size() + finished.size();
}

std::size_t HttpClient::in_flight() const
{
    return m_multi->running.size() + m_multi->queued.size() + m_multi->failed_at_start.size();
}

std::size_t HttpClient::queued() const { return m_multi->queued.size(); }

namespace {

struct Probe {
    CURL* easy { nullptr };
    std::size_t read { 0 };
    bool stopped { false };
};

std::size_t read_probe(char*, std::size_t size, std::size_t count, void* user)
{
    auto& probe = *static_cast<Probe*>(user);
    std::size_t bytes = size * count;
    long status = 0;
    curl_easy_getinfo(probe.easy, CURLINFO_RESPONSE_CODE, &status);
    // Only the start of a normal answer is worth reading; any other status already says enough.
    if (status >= 200 && status <= 298) {
        probe.read += bytes;
        if (probe.read < probe_read_bytes)
            return bytes;
    }
    probe.stopped = true;
    return 0;
}

}

bool HttpClient::probe(const std::string& url)
{
    Probe probe;
    probe.easy = curl_easy_init();
    if (!probe.easy)
        return false;
    CURL* easy = probe.easy;
    set_common_options(easy, m_settings);
    long total_ms = to_ms(m_settings.probe_timeout_s);
    long connect_ms = to_ms(m_settings.connect_timeout_s);
    if (total_ms > 0 && (connect_ms == 0 || connect_ms > total_ms))
        connect_ms = total_ms;
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, connect_ms);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, total_ms);
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    // Only a few bytes are read, so asking the server to compress would only cost it time.
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, nullptr);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, read_probe);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &probe);

    CURLcode code = curl_easy_perform(easy);
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(easy);

    bool answered = code == CURLE_OK || (code == CURLE_WRITE_ERROR && probe.stopped);
    return answered && status > 0 && status < 400;
}

}
