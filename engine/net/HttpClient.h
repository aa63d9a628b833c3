// The engine's HTTP client: form POSTs and GETs on libcurl's multi interface, with no threads.
// Over TLS it speaks HTTP/2 when the server offers it, and then multiplexes its transfers to a
// host over one connection.
// The frame loop calls step() every frame; it moves all transfers forward and completes the
// finished ones. A few transfers run at once towards each host over kept-alive connections; the
// rest wait in the client's own queue, by priority. probe() is a blocking reachability check
// kept for tools; the app uses the non-blocking probe_request().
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
    // then stays silent, or trickles its answer, cannot hold a request for long.
    long low_speed_bytes_per_s { 256 };
    double low_speed_time_s { 10 };
    std::size_t max_body_bytes { 32u * 1024u * 1024u };
    bool verify_tls { true };
    // Off: a new connection for every request, closed after it.
    bool reuse_connections { true };
    // Total time allowed to probe() and probe_request().
    double probe_timeout_s { 5 };
    // Transfers running at once towards one host (scheme, host and port); the others wait in
    // the client's queue. 0: no limit. A first start asks for hundreds of small icons at once,
    // and over HTTP/1.1 each connection takes one per round trip: the fewer connections, the
    // more rounds. Background transfers take at most three quarters of it (and of the streams
    // below), so what someone waits for finds a connection free.
    std::size_t max_per_host { 64 };
    // The same once the host has answered over HTTP/2: those transfers share one multiplexed
    // connection, so many can run without opening more. With the reserve below it stays within
    // the 128 streams a connection that servers commonly allow: past them curl opens more
    // connections, each with its handshakes and a cold start, and holds transfers in no order of ours.
    std::size_t max_streams_per_host { 112 };
    // A server may say how many streams it allows a connection, in the response header
    // X-Concurrent-Streams (deploy/'s nginx does, on the documents). Its host then runs that
    // many at once over HTTP/2, the reserve within them, but never more than this; 0: an
    // announcement changes nothing. Hundreds of icons then go in one round instead of several.
    std::size_t max_announced_streams { 1024 };
    // High-priority transfers (documents, the probe, the few pictures the first screen shows)
    // may run this many beyond either limit, so that they never queue behind a crowd of others.
    std::size_t high_priority_reserve { 16 };
    // PEM file of the certificate authorities that TLS trusts; empty: the system's.
    std::string ca_file;
};

// How the body of a GET is delivered: as text (the bytes as received), or decoded into a Bitmap.
enum class HttpBody { Text, Bitmap };

struct HttpOptions {
    HttpPriority priority { HttpPriority::Normal };
    // Total time allowed from start to end, queueing included; 0: none beyond the low-speed rule.
    double timeout_s { 0 };
};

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
    HttpRequest post_form(std::string url, std::vector<std::pair<std::string, std::string>> fields, HttpOptions options = {});
    HttpRequest get(std::string url, HttpBody body, HttpOptions options = {});
    // Headers only: status and content_length(), no body.
    HttpRequest head(std::string url, HttpOptions options = {});
    // The reachability check without blocking: a GET of High priority limited to
    // probe_timeout_s in all, reading at most the first 80 bytes of the body. success() is true
    // when the server answered with a status below 400.
    HttpRequest probe_request(std::string url);

    // ---- Driving ----
    // Moves every transfer forward; when some are in flight, waits up to max_wait_s for
    // network activity first. Completes the finished requests and calls their callbacks.
    // Called again from inside one of those callbacks, it does nothing. Returns how many
    // requests it completed.
    std::size_t step(double max_wait_s = 0);
    // Wall seconds the last step spent waiting for the network.
    double last_wait_seconds() const { return m_last_wait_s; }
    // Requests started and not yet completed, queued ones included.
    bool busy() const { return in_flight() > 0; }
    std::size_t in_flight() const;
    // Of those, the ones waiting in the queue for a connection.
    std::size_t queued() const;

    // ---- Reachability ----
    // One blocking GET limited to probe_timeout_s in all: true when the server answered with
    // a status below 400. Reads at most the first 80 bytes of the body. Logs nothing.
    bool probe(const std::string& url);

private:
    HttpRequest start(std::shared_ptr<detail::HttpTransfer>, const HttpOptions&);

    HttpSettings m_settings;
    std::unique_ptr<detail::HttpMulti> m_multi;
    double m_last_wait_s { 0 };
};

}
