// HttpClient in the browser: every transfer is a fetch() of the page, polled from step(). The
// browser keeps the connections (HTTP/2 where the server offers it); the client keeps its own
// queue, priorities and per-host limit above it, the total time-out and the low-speed rule
// (bytes read from the response stream), so the app sees the same contract as on the desktop.
#include "engine/net/HttpClient.h"

#include "engine/core/Text.h"

#include "engine/net/HttpCommon.h"
#include "engine/net/HttpTransfer.h"

#include <emscripten.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <span>

// The page's side: Module.guidaFetches[id] = { done, status, statusText, length, moved, chunks,
// error, tooLarge, controller }.
EM_JS(int, guida_fetch_start, (const char* method, const char* url, const char* body, int body_length, int probe, double max_body), {
    const fetches = Module.guidaFetches || (Module.guidaFetches = { next: 1 });
    const id = fetches.next++;
    const t = { done: false, status: 0, statusText: "", length: -1, moved: 0, chunks: [], error: "", tooLarge: false,
                controller: new AbortController() };
    fetches[id] = t;
    const init = { method: UTF8ToString(method), signal: t.controller.signal, credentials: "same-origin", cache: "no-cache" };
    if (body_length >= 0) {
        // slice() copies the form out of the program's heap, so the request keeps its own bytes
        // even if the memory is reused or the heap grows while the fetch runs.
        init.body = HEAPU8.slice(body, body + body_length);
        init.headers = { "Content-Type": "application/x-www-form-urlencoded" };
    }
    const finish = (error) => {
        if (t.done) return;
        t.done = true;
        t.error = error || "";
        // The page runs a frame for it before the next animation frame (guida_wake).
        if (Module._guida_wake && !Module.guidaWakeQueued) {
            // One flag serves all the transfers: several that finish in the same turn queue a
            // single timer. The flag is cleared before the wake call, so a fetch that ends during
            // that call can queue another.
            Module.guidaWakeQueued = true;
            setTimeout(() => { Module.guidaWakeQueued = false; Module._guida_wake(); }, 0);
        }
    };
    fetch(UTF8ToString(url), init).then(async (response) => {
        t.status = response.status;
        t.statusText = response.statusText;
        const length = response.headers.get("Content-Length");
        if (length !== null && /^[0-9]+$/.test(length)) t.length = Number(length);
        if (!response.body) { finish(); return; }
        const reader = response.body.getReader();
        for (;;) {
            const { done, value } = await reader.read();
            if (done) break;
            t.moved += value.length;
            if (probe) {
                // Only the start of a normal answer is read.
                t.chunks.push(value);
                // The other answers need just one chunk. For a 200 that arrives in chunks of 50
                // and 40 bytes, the loop goes on after the first (50 < 80) and stops after the
                // second, with 90 bytes kept.
                if (t.moved >= 80 || response.status < 200 || response.status > 298) { reader.cancel(); break; }
                continue;
            }
            // A body of exactly max_body bytes passes. The chunk that crosses the limit is counted
            // in moved but not stored, and the return skips the plain finish() below.
            if (t.moved > max_body) { t.tooLarge = true; t.controller.abort(); finish("too large"); return; }
            t.chunks.push(value);
        }
        finish();
    }).catch((e) => finish(String((e && e.message) || e || "failed")));
    return id;
});
// An id the page does not know reads as not done.
EM_JS(int, guida_fetch_done, (int id), { const t = Module.guidaFetches[id]; return t && t.done ? 1 : 0; });
EM_JS(double, guida_fetch_moved, (int id), { const t = Module.guidaFetches[id]; return t ? t.moved : 0; });
// Unlike the two above, this reader and those below index the record without a check, so the id
// must not have been released yet. step() keeps to that by calling conclude() before
// release_fetch().
EM_JS(int, guida_fetch_status, (int id), { return Module.guidaFetches[id].status; });
EM_JS(double, guida_fetch_length, (int id), { return Module.guidaFetches[id].length; });
EM_JS(int, guida_fetch_too_large, (int id), { return Module.guidaFetches[id].tooLarge ? 1 : 0; });
EM_JS(int, guida_fetch_body_size, (int id), {
    return Module.guidaFetches[id].chunks.reduce((n, c) => n + c.length, 0);
});
// Joins the chunks in order of arrival. The caller must provide guida_fetch_body_size() bytes at
// `to`; no terminator is written.
EM_JS(void, guida_fetch_copy_body, (int id, char* to), {
    let at = to;
    for (const c of Module.guidaFetches[id].chunks) { HEAPU8.set(c, at); at += c.length; }
});
// `which` 0 gives the error, anything else the status text. The buffer comes from the program's
// own malloc and belongs to the caller, see take_text().
EM_JS(char*, guida_fetch_text, (int id, int which), {
    const t = Module.guidaFetches[id];
    const text = which === 0 ? t.error : t.statusText;
    const size = lengthBytesUTF8(text) + 1;
    const p = _malloc(size);
    stringToUTF8(text, p, size);
    return p;
});
// Deleting the record does not disturb a fetch that is still unwinding after its abort: its
// closures hold the record itself and do not look it up by id.
EM_JS(void, guida_fetch_release, (int id), {
    const t = Module.guidaFetches && Module.guidaFetches[id];
    if (!t) return;
    if (!t.done) t.controller.abort();
    delete Module.guidaFetches[id];
});

namespace engine {

namespace detail {

HttpTransfer::~HttpTransfer()
{
    // HttpMulti keeps raw pointers, so a dying transfer must take itself out of the list it is in.
    if (multi)
        multi->detach(this);
    release_fetch();
}

void HttpTransfer::release_fetch()
{
    if (fetch_id) {
        guida_fetch_release(fetch_id);
        // Clearing the id makes a second call harmless: step() releases a finished fetch, and the
        // destructor calls this again later.
        fetch_id = 0;
    }
}

void HttpMulti::detach(HttpTransfer* transfer)
{
    // The queued flag decides which list is searched, so it has to agree with the list that holds
    // the transfer.
    if (transfer->queued) {
        std::erase(queued, transfer);
        transfer->queued = false;
    } else {
        std::erase(running, transfer);
    }
    transfer->multi = nullptr;
}

void HttpMulti::admit()
{
    admit_queue(queued, running, [this](const HttpTransfer&) { return max_per_host; }, [](HttpTransfer& t) {
        // A POST passes its length even when that is 0, so an empty form still goes out with a
        // body and its content type; other methods pass -1 and get neither.
        bool form = t.method == "POST";
        t.fetch_id = guida_fetch_start(t.method.c_str(), t.url.c_str(), t.post_data.data(), form ? int(t.post_data.size()) : -1,
            t.probe ? 1 : 0, double(t.max_body));
        // The low-speed window opens when the fetch starts, so time spent in the queue is not held
        // against the server.
        t.speed_mark = HttpTransfer::Clock::now();
        t.speed_mark_bytes = 0;
        return true;
    });
}

}

namespace {

using detail::HttpTransfer;

using detail::host_key;
using detail::run_callback;

std::string take_text(int id, int which)
{
    char* text = guida_fetch_text(id, which);
    std::string out = text ? text : "";
    // Pairs with the _malloc in guida_fetch_text().
    std::free(text);
    return out;
}

// The rules the page cannot apply itself: the total time and the low-speed window. Gives the
// error that ends the transfer, or "".
std::string overdue(HttpTransfer& t, HttpTransfer::Clock::time_point now)
{
    // Counted from start(), so waiting in the queue uses up the total time. With a limit of 10 s,
    // a transfer admitted after 12 s times out at the next step() unless its fetch is done by
    // then.
    double elapsed = std::chrono::duration<double>(now - t.started).count();
    if (t.timeout_s > 0 && elapsed >= t.timeout_s)
        return "Timeout was reached: Operation timed out after " + std::to_string(long(elapsed * 1000)) + " milliseconds";
    if (t.low_speed_time_s <= 0)
        return {};
    double moved = guida_fetch_moved(t.fetch_id);
    // With 100 bytes/s over 10 s, a window needs 1000 bytes. If they are there after 4 s, a new
    // window starts at that moment; if only 999 have come when 10 s have passed, the transfer is
    // too slow.
    if (moved - t.speed_mark_bytes >= double(t.low_speed_bytes_per_s) * t.low_speed_time_s) {
        t.speed_mark = now;
        t.speed_mark_bytes = moved;
        return {};
    }
    if (std::chrono::duration<double>(now - t.speed_mark).count() < t.low_speed_time_s)
        return {};
    return detail::too_slow_error(t.low_speed_bytes_per_s, t.low_speed_time_s);
}

// Copies the result of a finished fetch out of the page's record and sorts it into success or one
// kind of error. The order of the checks matters, since several can hold at once.
void conclude(HttpTransfer& t)
{
    int id = t.fetch_id;
    t.done = true;
    t.status = guida_fetch_status(id);
    if (double length = guida_fetch_length(id); length >= 0)
        t.content_length = std::int64_t(length);
    // Checked first because this case also sets an error text and usually has a good status;
    // further down it would pass for a broken connection.
    if (guida_fetch_too_large(id)) {
        t.error = "Body larger than " + std::to_string(t.max_body) + " bytes";
        return;
    }
    std::string failure = take_text(id, 0);
    // The page sets the status as soon as the response headers arrive, so a failure with status 0
    // means that no answer came at all.
    if (!failure.empty() && t.status == 0) {
        t.error = "Couldn't connect to server: " + failure;
        return;
    }
    if (t.method != "HEAD") {
        t.body.resize(std::size_t(guida_fetch_body_size(id)));
        if (!t.body.empty())
            guida_fetch_copy_body(id, t.body.data());
    }
    // The answer began but broke off. What arrived stays in body, and a probe goes on to be judged
    // by its status, as the start of the answer is all it wants.
    if (!failure.empty() && !t.probe) {
        t.error = "Failure when receiving data from the peer: " + failure;
        return;
    }
    // The body of an error answer has been copied by now and stays readable. A 404 with a reason
    // gives "HTTP/1.1 404 Not Found"; without one, as over HTTP/2, it gives "HTTP error 404".
    if (t.status >= 400 || t.status <= 0) {
        std::string reason = take_text(id, 1);
        t.error = reason.empty() ? "HTTP error " + std::to_string(t.status) : "HTTP/1.1 " + std::to_string(t.status) + " " + reason;
        return;
    }
    t.success = detail::decode_picture_body(t);
}

}

HttpClient::HttpClient(HttpSettings settings) : m_settings(settings), m_multi(std::make_unique<detail::HttpMulti>()) { }

HttpClient::~HttpClient()
{
    // Holds the transfers until the end of the destructor, so none is destroyed while the lists
    // are being walked.
    std::vector<std::shared_ptr<HttpTransfer>> closed;
    for (auto* list : { &m_multi->running, &m_multi->queued }) {
        for (HttpTransfer* t : *list) {
            t->queued = false;
            // Cut before HttpMulti goes away; otherwise a handle that outlives the client would
            // make ~HttpTransfer detach from a dead object.
            t->multi = nullptr;
            t->release_fetch();
            t->error = "HTTP client closed";
            closed.push_back(t->shared_from_this());
        }
        list->clear();
    }
    for (auto& weak : m_multi->failed_at_start)
        if (auto t = weak.lock())
            closed.push_back(std::move(t));
    m_multi->failed_at_start.clear();
    // The callbacks are dropped, not called. They are destroyed only after each transfer is marked
    // done, and before `closed` lets go, because whatever they captured may itself hold requests.
    std::vector<std::function<void()>> dropped;
    for (auto& t : closed) {
        t->done = true;
        dropped.push_back(std::move(t->on_complete));
        t->on_complete = nullptr;
    }
}

HttpRequest HttpClient::post_form(std::string url, std::vector<std::pair<std::string, std::string>> fields, HttpOptions options)
{
    auto t = std::make_shared<HttpTransfer>();
    t->url = std::move(url);
    t->method = "POST";
    for (const auto& [name, value] : fields) {
        if (!t->post_data.empty())
            t->post_data += '&';
        // The separators are added outside the encoding: (a, 1) and (b, 2) become "a=1&b=2".
        t->post_data += text::percent_encode(name) + '=' + text::percent_encode(value);
    }
    return start(std::move(t), options);
}

HttpRequest HttpClient::get(std::string url, HttpBody body, HttpOptions options)
{
    auto t = std::make_shared<HttpTransfer>();
    t->url = std::move(url);
    t->kind = body;
    return start(std::move(t), options);
}

HttpRequest HttpClient::head(std::string url, HttpOptions options)
{
    auto t = std::make_shared<HttpTransfer>();
    t->url = std::move(url);
    t->method = "HEAD";
    return start(std::move(t), options);
}

HttpRequest HttpClient::probe_request(std::string url)
{
    auto t = std::make_shared<HttpTransfer>();
    t->url = std::move(url);
    t->probe = true;
    return start(std::move(t), HttpOptions { HttpPriority::High, m_settings.probe_timeout_s });
}

// Common end of every request method. The transfer may start fetching right here, but its
// completion is noticed only in step(), so the caller has time to set a callback on the returned
// handle.
HttpRequest HttpClient::start(std::shared_ptr<HttpTransfer> t, const HttpOptions& options)
{
    t->max_body = m_settings.max_body_bytes;
    t->timeout_s = options.timeout_s;
    // At least 1: with 0 the bytes needed per window would be 0, each check in overdue() would
    // restart the window, and a stalled transfer would not be caught.
    t->low_speed_bytes_per_s = std::max(1L, m_settings.low_speed_bytes_per_s);
    t->low_speed_time_s = m_settings.low_speed_time_s;
    t->started = HttpTransfer::Clock::now();
    t->host = host_key(t->url);
    t->priority = options.priority;
    t->sequence = m_multi->next_sequence++;
    t->queued = true;
    t->multi = m_multi.get();
    m_multi->max_per_host = m_settings.max_per_host;
    // The queue gets a raw pointer; ownership goes to the returned HttpRequest.
    m_multi->queued.push_back(t.get());
    m_multi->admit();
    return HttpRequest(std::move(t));
}

// Never waits: the browser's thread must not block. max_wait_s is the desktop's sleep.
std::size_t HttpClient::step(double)
{
    // A callback that calls step() again gets 0 here instead of walking the lists a second time.
    if (m_multi->stepping)
        return 0;
    m_multi->stepping = true;
    m_multi->admit();

    std::size_t completed = 0;
    auto failed = std::exchange(m_multi->failed_at_start, {});
    for (auto& weak : failed) {
        if (auto t = weak.lock()) {
            t->done = true;
            run_callback(*t);
            ++completed;
        }
    }

    auto now = HttpTransfer::Clock::now();
    std::vector<std::weak_ptr<HttpTransfer>> finished;
    // Walks a copy, since detach() erases from running.
    for (HttpTransfer* t : std::vector<HttpTransfer*>(m_multi->running)) {
        // Being done is tested before being late, so a fetch that finished in time is not failed
        // because step() came late.
        if (guida_fetch_done(t->fetch_id)) {
            conclude(*t);
        } else if (std::string late = overdue(*t, now); !late.empty()) {
            t->done = true;
            t->error = std::move(late);
        } else {
            continue;
        }
        // Weak, because one callback may drop the handle of another finished transfer, which is
        // then skipped and not counted.
        finished.push_back(t->weak_from_this());
        m_multi->detach(t);
        t->release_fetch();
    }
    // The places just freed go to waiting transfers before the callbacks can add requests of their
    // own.
    if (!m_multi->queued.empty())
        m_multi->admit();
    for (auto& weak : finished)
        if (auto t = weak.lock()) {
            run_callback(*t);
            ++completed;
        }
    m_multi->stepping = false;
    return completed;
}

std::size_t HttpClient::in_flight() const
{
    return m_multi->running.size() + m_multi->queued.size() + m_multi->failed_at_start.size();
}

std::size_t HttpClient::queued() const { return m_multi->queued.size(); }

// A blocking check cannot run on the browser's thread; tools that need it are desktop tools.
bool HttpClient::probe(const std::string&) { return false; }

}
