// What the two HTTP clients (libcurl's on the desktop, fetch() in the browser) share inside
// engine/net: the per-host key, the order of the queue, the picture decode of a finished body,
// the completion call and the texts of the time-out errors.
#pragma once

#include "engine/net/HttpPriority.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace engine::detail {

struct HttpTransfer;

// "scheme://host:port" as written in the address, in lower case: the key of the per-host limit.
std::string host_key(const std::string& url);
// Best first: priority, then the order the requests were made.
void sort_queue(std::vector<HttpTransfer*>& queued);

// A host's room for Background transfers: three quarters of `limit`, at least one (0: no
// limit). The quarter left over lets a request someone waits for start at once instead of
// behind a whole round of background answers.
std::size_t background_limit(std::size_t limit);

// Takes queued transfers, best first, while their host has room: fewer than limit_of(transfer)
// (0: no limit) running to it, or fewer than background_limit() of that for a Background one.
// start(transfer) sets it going and gives true, or gives false when it could not start
// (it then goes to neither list).
template<class Transfer, class LimitOf, class Start>
void admit_queue(std::vector<Transfer*>& queued, std::vector<Transfer*>& running, LimitOf limit_of, Start start)
{
    if (queued.empty())
        return;
    sort_queue(queued);
    auto running_to = [&](const std::string& host) {
        return std::size_t(std::count_if(running.begin(), running.end(), [&](const Transfer* t) { return t->host == host; }));
    };
    for (std::size_t i = 0; i < queued.size();) {
        Transfer* transfer = queued[i];
        std::size_t limit = limit_of(*transfer);
        if (transfer->priority == HttpPriority::Background)
            limit = background_limit(limit);
        if (limit > 0 && running_to(transfer->host) >= limit) {
            ++i;
            continue;
        }
        queued.erase(queued.begin() + std::ptrdiff_t(i));
        transfer->queued = false;
        if (start(*transfer))
            running.push_back(transfer);
    }
}
// For a picture request, decodes the body into the transfer's bitmap and drops the bytes; false
// (with the error set) when the bytes are no picture. True for a text request.
bool decode_picture_body(HttpTransfer& transfer);
// Calls the completion callback once, keeping the transfer alive while it runs.
void run_callback(HttpTransfer& transfer);
std::string too_slow_error(long bytes_per_s, double seconds);

}
