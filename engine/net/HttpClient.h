// The engine's HTTP client: form POSTs and GETs on libcurl's multi interface, with no threads.
// The frame loop calls step() every frame; it moves all transfers forward and completes the
// finished ones. probe() is the one blocking call, for the start-up reachability check.
#pragma once

#include "engine/net/HttpRequest.h"

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace engine {

namespace detail {
struct HttpMulti;
}

// Per client; a time of 0 leaves curl's default.
struct HttpSettings {
    double connect_timeout_s { 10 };
    // A transfer slower than this for low_speed_time_s fails, so a server that accepts and
    // then stays silent cannot hold a request forever.
    long low_speed_bytes_per_s { 1 };
    double low_speed_time_s { 20 };
    std::size_t max_body_bytes { 32u * 1024u * 1024u };
    bool verify_tls { true };
    // Off: a new connection for every request, closed after it.
    bool reuse_connections { true };
    // Total time allowed to probe().
    double probe_timeout_s { 5 };
};

// How the body of a GET is delivered: as text, or decoded into a Bitmap.
enum class HttpBody { Text, Bitmap };

class HttpClient {
public:
    explicit HttpClient(HttpSettings settings = {});
    // Cancels the transfers in flight; their handles stay readable (failed, "HTTP client closed").
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;
    HttpClient(HttpClient&&) = delete;
    HttpClient& operator=(HttpClient&&) = delete;

    // ---- Settings ----
    const HttpSettings& settings() const { return m_settings; }
    // Applies to requests started afterwards.
    void set_settings(const HttpSettings& settings) { m_settings = settings; }

    // ---- Requests: start at once, end inside a later step() ----
    // application/x-www-form-urlencoded body; fields in the order given, names and values
    // percent-escaped. The answer is delivered as text.
    HttpRequest post_form(std::string url, std::vector<std::pair<std::string, std::string>> fields);
    HttpRequest get(std::string url, HttpBody body);

    // ---- Driving ----
    // Moves every transfer forward; when some are in flight, waits up to max_wait_s for
    // network activity first. Completes the finished requests and calls their callbacks.
    // Called again from inside one of those callbacks, it does nothing.
    void step(double max_wait_s = 0);
    // Requests started and not yet completed.
    bool busy() const { return in_flight() > 0; }
    std::size_t in_flight() const;

    // ---- Reachability ----
    // One blocking GET limited to probe_timeout_s in all: true when the server answered with
    // a status below 400. Reads at most the first 80 bytes of the body. Logs nothing.
    bool probe(const std::string& url);

private:
    HttpRequest start(std::shared_ptr<detail::HttpTransfer>);

    HttpSettings m_settings;
    std::unique_ptr<detail::HttpMulti> m_multi;
};

}
