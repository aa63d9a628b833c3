// An httplib::Server whose connections wait on one epoll thread instead of on its workers. A
// worker is handed a connection only once a whole request (head and body) has arrived, and gives
// it back between requests, so a client that trickles its headers, or keeps an idle connection
// open, costs a file descriptor and never a worker. ContentServer drives one; httplib still
// parses requests, routes them to the handlers and writes the answers.
#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>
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

    struct Loop;

private:
    ConnectionLimits m_limits;
    std::unique_ptr<Loop> m_loop;
};

}
