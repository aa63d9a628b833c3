// What the two HTTP clients (libcurl's on the desktop, fetch() in the browser) share inside
// engine/net: the per-host key, the order of the queue, the picture decode of a finished body,
// the completion call and the texts of the time-out errors.
#pragma once

#include <string>
#include <vector>

namespace engine::detail {

struct HttpTransfer;

// "scheme://host:port" as written in the address, in lower case: the key of the per-host limit.
std::string host_key(const std::string& url);
// Best first: priority, then the order the requests were made.
void sort_queue(std::vector<HttpTransfer*>& queued);
// For a picture request, decodes the body into the transfer's bitmap and drops the bytes; false
// (with the error set) when the bytes are no picture. True for a text request.
bool decode_picture_body(HttpTransfer& transfer);
// Calls the completion callback once, keeping the transfer alive while it runs.
void run_callback(HttpTransfer& transfer);
std::string too_slow_error(long bytes_per_s, double seconds);

}
