/*
 * Helper steps shared by the code that queues and finishes HTTP transfers. Before a transfer runs,
 * its host key groups it for the limits and the sort decides its turn; after it ends, its body may
 * be decoded and its callback run. They hold no state of their own and work on the transfer passed
 * in.
 */
#include "engine/net/HttpCommon.h"

#include "engine/media/ImageCodec.h"
#include "engine/net/HttpTransfer.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <span>

namespace engine::detail {

std::string host_key(const std::string& url)
{
    auto scheme_end = url.find("://");
    std::size_t from = scheme_end == std::string::npos ? 0 : scheme_end + 3;
    auto end = url.find_first_of("/?#", from);
    std::string key = url.substr(0, end == std::string::npos ? url.size() : end);
    if (auto at = key.rfind('@'); at != std::string::npos && at >= from)
        key.erase(from, at + 1 - from);
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return key;
}

void sort_queue(std::vector<HttpTransfer*>& queued)
{
    std::stable_sort(queued.begin(), queued.end(), [](const HttpTransfer* a, const HttpTransfer* b) {
        return a->priority != b->priority ? a->priority < b->priority : a->sequence < b->sequence;
    });
}

// The division rounds down: 64 gives 48, while 1 to 3 are left whole.
std::size_t background_limit(std::size_t limit) { return limit == 0 ? 0 : std::max<std::size_t>(1, limit - limit / 4); }

bool decode_picture_body(HttpTransfer& transfer)
{
    if (transfer.kind != HttpBody::Bitmap)
        return true;
    auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(transfer.body.data()), transfer.body.size());
    auto decoded = image::decode(bytes);
    if (!decoded) {
        transfer.error = "Cannot decode image: " + decoded.error();
        return false;
    }
    transfer.bitmap = std::move(decoded).value();
    // Released only now, because the decoder reads these bytes in place.
    transfer.body = std::string();
    return true;
}

void run_callback(HttpTransfer& transfer)
{
    // The callback may release the last handle of this transfer; keep it until the call returns.
    auto keep = transfer.shared_from_this();
    // Moved out so it cannot run twice; handles it captured are released on return, before keep.
    auto callback = std::move(transfer.on_complete);
    transfer.on_complete = nullptr;
    if (callback)
        callback();
}

std::string too_slow_error(long bytes_per_s, double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", seconds);
    return "Timeout was reached: Operation too slow. Less than " + std::to_string(bytes_per_s) + " bytes/sec transferred the last "
        + text + " seconds";
}

}
