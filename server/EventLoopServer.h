// An httplib::Server whose connections wait on one epoll thread instead of on its workers. The
// loop frames every request itself (FramedRequest: strict, a refusal closes the connection); a
// worker is handed a connection only once a whole request has arrived, and what httplib writes
// is queued on the connection and sent by the loop as the client reads. So a client that
// trickles its headers, keeps an idle connection open, or never reads its answers costs a file
// descriptor and a bounded buffer, never a worker. httplib parses the framed request, routes it
// to the handlers and formats the answer.
#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace guida {

struct ConnectionLimits {
    int workers { 32 };
    std::size_t requests_per_connection { 1000 };
    std::chrono::milliseconds idle_timeout { 15'000 };    // kept-alive connection between requests
    std::chrono::milliseconds request_timeout { 10'000 }; // first byte of a request to its last
    std::chrono::milliseconds write_timeout { 10'000 };   // an answer that the client stops reading
    std::size_t max_head_bytes { 32 * 1024 };             // request line and headers
    std::size_t max_body_bytes { 1 << 20 };
    std::size_t max_connections { 20'000 };
    // Answers waiting for their clients to read them, over all connections; past it the
    // connections that stalled longest are dropped.
    std::size_t max_queued_bytes { 256u << 20 };
    std::chrono::milliseconds linger { 2'000 }; // reading what a refused client still sends, before closing
};

class EventLoopServer : public httplib::Server {
public:
    explicit EventLoopServer(ConnectionLimits limits = {});
    ~EventLoopServer() override; // shut_down()s

    // Binds and listens on host:port (0: a free port) on the calling thread, so connections are
    // queued from the moment it returns. Returns the port, or -1 when it cannot bind.
    int open(const std::string& host, int port);
    // Starts the loop's thread and the workers; connections are served from then on.
    void start();
    // Thread-safe. Stops accepting, drops idle and unfinished connections, lets the requests in
    // the workers' hands finish, then returns once the loop and every worker have ended.
    void shut_down();

    // What a connection that sent `received` and then waited would be answered, request after
    // request (at most max_requests), without sockets: the same framing, parsing and handlers.
    // For fuzzing and tests; handlers that wait (faults) wait here too.
    std::string answer_bytes(std::string_view received, std::size_t max_requests = 16);

    // Connections open right now (for tests and the server's own log).
    std::size_t connection_count() const;
    // Bytes of answers queued for clients that have not read them yet.
    std::size_t queued_bytes() const;

    // A request the loop refused without a handler (status 400, 408, 413, 431 or 501), for the log.
    using RefusalLog = std::function<void(int status, std::string_view reason, std::string_view method, std::string_view target)>;
    void set_refusal_log(RefusalLog);

    // For a handler, about the answer it is making on this thread:
    // its body is `body` (sent by a content provider), so a client that reads slowly holds a
    // reference to it rather than a copy;
    static void lend_body(std::shared_ptr<const std::string> body);
    // it goes out as it is written, the worker waiting on the client (faults that trickle).
    static void send_as_written();

    struct Loop;

private:
    ConnectionLimits m_limits;
    RefusalLog m_refusal_log;
    std::unique_ptr<Loop> m_loop;
};

}
