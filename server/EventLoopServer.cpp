#include "server/EventLoopServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

namespace guida {

using Clock = std::chrono::steady_clock;

namespace {

constexpr std::size_t unbounded = std::string::npos;

struct Connection {
    int fd { -1 };
    std::string in;                  // received, not yet consumed
    std::size_t request_end { 0 };   // where the complete request in `in` ends, or unbounded
    Clock::time_point deadline {};
    std::size_t served { 0 };
    bool continue_sent { false };
    bool peer_closed { false };
    std::atomic<bool> busy { false }; // in a worker's hands: the loop leaves it alone
    std::string remote_ip;
    int remote_port { 0 };
    std::string local_ip;
    int local_port { 0 };
};

enum class Scan { Incomplete, Complete, TooLarge };

bool iequals(std::string_view a, std::string_view b)
{
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower((unsigned char)x) == std::tolower((unsigned char)y); });
}

std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

struct Head {
    std::size_t end { 0 };
    std::string_view content_length;
    bool chunked { false };
    bool expects_continue { false };
};

std::optional<Head> find_head(std::string_view in)
{
    std::size_t crlf = in.find("\r\n\r\n");
    std::size_t lf = in.find("\n\n");
    Head head;
    if (crlf != std::string_view::npos && (lf == std::string_view::npos || crlf <= lf))
        head.end = crlf + 4;
    else if (lf != std::string_view::npos)
        head.end = lf + 2;
    else
        return std::nullopt;
    std::string_view text = in.substr(0, head.end);
    std::size_t at = text.find('\n');
    while (at != std::string_view::npos && at + 1 < text.size()) {
        std::size_t next = text.find('\n', at + 1);
        std::string_view line = text.substr(at + 1, (next == std::string_view::npos ? text.size() : next) - at - 1);
        at = next;
        std::size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        std::string_view name = trim(line.substr(0, colon));
        std::string_view value = trim(line.substr(colon + 1));
        if (iequals(name, "Content-Length"))
            head.content_length = value;
        else if (iequals(name, "Transfer-Encoding"))
            head.chunked = value.find("chunked") != std::string_view::npos;
        else if (iequals(name, "Expect"))
            head.expects_continue = iequals(value, "100-continue");
    }
    return head;
}

struct Framing {
    Scan scan { Scan::Incomplete };
    std::size_t request_end { 0 }; // with Complete: where the request ends, or unbounded
    bool expects_continue { false }; // with Incomplete: the client waits for "100 Continue"
};

// Whether `in` starts with a whole request (head and body), and where it ends.
Framing frame_request(std::string_view in, const ConnectionLimits& limits)
{
    auto head = find_head(in);
    if (!head)
        return { in.size() > limits.max_head_bytes ? Scan::TooLarge : Scan::Incomplete };
    if (head->end > limits.max_head_bytes)
        return { Scan::TooLarge };
    std::string_view body = in.substr(head->end);
    if (head->chunked) {
        if (body.starts_with("0\r\n\r\n") || body.find("\r\n0\r\n\r\n") != std::string_view::npos || body.size() > limits.max_body_bytes)
            return { Scan::Complete, unbounded };
        return { Scan::Incomplete };
    }
    std::size_t length = 0;
    if (!head->content_length.empty()) {
        auto v = head->content_length;
        bool digits = v.size() <= 15 && std::all_of(v.begin(), v.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
        if (!digits || std::stoull(std::string(v)) > limits.max_body_bytes)
            return { Scan::Complete, head->end }; // httplib answers it (400 or 413) without the body
        length = std::stoull(std::string(v));
    }
    if (body.size() >= length)
        return { Scan::Complete, head->end + length };
    return { Scan::Incomplete, 0, head->expects_continue };
}

// Sends everything, waiting for room up to the timeout. False when the peer is gone or too slow.
bool send_all(int fd, const char* data, std::size_t size, std::chrono::milliseconds timeout)
{
    auto deadline = Clock::now() + timeout;
    while (size > 0) {
        ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            data += n;
            size -= std::size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                return false;
            pollfd p { fd, POLLOUT, 0 };
            if (::poll(&p, 1, int(left)) <= 0)
                return false;
            continue;
        }
        return false;
    }
    return true;
}

// The connection as httplib sees it while one request is processed: reads come from what the loop
// gathered, up to the end of this request; writes go straight to the socket, except that a block
// of response headers waits to leave with the first bytes of the body.
class ConnectionStream : public httplib::Stream {
public:
    // With `sink`, answers are appended there instead of being sent.
    ConnectionStream(Connection& c, const ConnectionLimits& limits, std::string* sink = nullptr)
        : m_c(c)
        , m_limits(limits)
        , m_sink(sink)
        , m_limit(c.request_end == unbounded ? c.in.size() : c.request_end)
        , m_deadline(Clock::now() + limits.request_timeout)
    {
    }

    bool is_readable() const override { return m_pos < m_limit || m_c.request_end == unbounded; }
    bool is_writable() const override { return !m_broken; }

    ssize_t read(char* ptr, size_t size) override
    {
        if (m_pos < m_limit) {
            std::size_t n = std::min(size, m_limit - m_pos);
            std::memcpy(ptr, m_c.in.data() + m_pos, n);
            m_pos += n;
            return ssize_t(n);
        }
        if (m_c.request_end != unbounded)
            return 0; // the request's body is all there: what follows belongs to the next one
        if (m_c.fd < 0)
            return 0;
        // A chunked body that the loop could not delimit: read the rest here, within the
        // request's deadline.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - Clock::now()).count();
        pollfd p { m_c.fd, POLLIN, 0 };
        if (left <= 0 || ::poll(&p, 1, int(left)) <= 0)
            return -1;
        ssize_t n = ::recv(m_c.fd, ptr, size, 0);
        return n;
    }

    ssize_t write(const char* ptr, size_t size) override
    {
        if (m_broken)
            return -1;
        std::string_view data(ptr, size);
        if (m_held.empty() && data.starts_with("HTTP/1.") && data.ends_with("\r\n\r\n") && size < 16 * 1024) {
            m_held.assign(data);
            // httplib announces an empty body even where a status has none by definition.
            if (m_held.starts_with("HTTP/1.1 204 ") || m_held.starts_with("HTTP/1.1 304 ")) {
                constexpr std::string_view zero = "\r\nContent-Length: 0\r\n";
                if (auto at = m_held.find(zero); at != std::string::npos)
                    m_held.erase(at, zero.size() - 2);
            }
            if (data.find("\r\nConnection: close\r\n") != std::string_view::npos)
                m_close_after = true;
            return ssize_t(size);
        }
        bool ok;
        if (!m_held.empty()) {
            m_held.append(data);
            ok = out(m_held);
            m_held.clear();
        } else {
            ok = out(data);
        }
        if (!ok) {
            m_broken = true;
            return -1;
        }
        return ssize_t(size);
    }

    void flush()
    {
        if (!m_held.empty() && !m_broken && !out(m_held))
            m_broken = true;
        m_held.clear();
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override
    {
        ip = m_c.remote_ip;
        port = m_c.remote_port;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override
    {
        ip = m_c.local_ip;
        port = m_c.local_port;
    }
    // httplib answers 500 to a socket it could not select() on; this stream never lets it select.
    socket_t socket() const override { return m_c.fd < FD_SETSIZE ? m_c.fd : INVALID_SOCKET; }

    std::size_t consumed() const { return m_pos; }
    bool broken() const { return m_broken; }
    bool close_after() const { return m_close_after; }

private:
    bool out(std::string_view bytes)
    {
        if (m_sink) {
            m_sink->append(bytes);
            return true;
        }
        return send_all(m_c.fd, bytes.data(), bytes.size(), m_limits.write_timeout);
    }

    Connection& m_c;
    const ConnectionLimits& m_limits;
    std::string* m_sink;
    std::size_t m_limit;
    std::size_t m_pos { 0 };
    Clock::time_point m_deadline;
    std::string m_held;
    bool m_broken { false };
    bool m_close_after { false };
};

void address_of(const sockaddr_storage& addr, std::string& ip, int& port)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (addr.ss_family == AF_INET) {
        auto& a = reinterpret_cast<const sockaddr_in&>(addr);
        inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
        port = ntohs(a.sin_port);
    } else if (addr.ss_family == AF_INET6) {
        auto& a = reinterpret_cast<const sockaddr_in6&>(addr);
        inet_ntop(AF_INET6, &a.sin6_addr, text, sizeof text);
        port = ntohs(a.sin6_port);
    }
    ip = text;
}

}

struct EventLoopServer::Loop {
    EventLoopServer& server;
    const ConnectionLimits& limits;

    int listen_fd { -1 };
    int epoll_fd { -1 };
    int wake_fd { -1 };
    std::atomic<bool> stopping { false };
    std::thread loop_thread;
    std::vector<std::thread> workers;

    // Owned by the loop thread (and by shut_down() once that thread has ended).
    std::unordered_map<int, std::unique_ptr<Connection>> connections;
    std::atomic<std::size_t> open_count { 0 };

    std::mutex mutex; // jobs, closing
    std::condition_variable job_ready;
    std::deque<Connection*> jobs;
    std::vector<Connection*> closing;

    // Tags for the two descriptors that are not connections.
    char listen_tag {};
    char wake_tag {};

    Loop(EventLoopServer& s, const ConnectionLimits& l)
        : server(s)
        , limits(l)
    {
    }

    ~Loop()
    {
        for (int fd : { listen_fd, epoll_fd, wake_fd })
            if (fd >= 0)
                ::close(fd);
    }

    int open(const std::string& host, int port)
    {
        addrinfo hints {};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
        addrinfo* found = nullptr;
        std::string service = std::to_string(port);
        if (getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &found) != 0)
            return -1;
        int fd = -1;
        for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
            fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
            if (fd < 0)
                continue;
            // No SO_REUSEPORT: a second server must fail to bind a port in use, not share it.
            int yes = 1;
            setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
            if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, 4096) != 0) {
                ::close(fd);
                fd = -1;
            }
        }
        freeaddrinfo(found);
        if (fd < 0)
            return -1;
        sockaddr_storage bound {};
        socklen_t len = sizeof bound;
        getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len);
        std::string ip;
        int bound_port = 0;
        address_of(bound, ip, bound_port);

        epoll_fd = epoll_create1(EPOLL_CLOEXEC);
        wake_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (epoll_fd < 0 || wake_fd < 0) {
            ::close(fd);
            return -1;
        }
        listen_fd = fd;
        epoll_event ev {};
        ev.events = EPOLLIN;
        ev.data.ptr = &listen_tag;
        epoll_ctl(epoll_fd, EPOLL_CTL_ADD, listen_fd, &ev);
        ev.data.ptr = &wake_tag;
        epoll_ctl(epoll_fd, EPOLL_CTL_ADD, wake_fd, &ev);
        return bound_port;
    }

    void wake()
    {
        std::uint64_t one = 1;
        (void)!::write(wake_fd, &one, sizeof one);
    }

    bool arm(Connection& c, int op)
    {
        epoll_event ev {};
        ev.events = EPOLLIN | EPOLLRDHUP | EPOLLONESHOT;
        ev.data.ptr = &c;
        return epoll_ctl(epoll_fd, op, c.fd, &ev) == 0;
    }

    void close_connection(Connection* c)
    {
        ::close(c->fd);
        connections.erase(c->fd);
        open_count = connections.size();
    }

    // Hands a connection that the loop no longer wants to the loop for closing; any thread.
    void give_up(Connection& c)
    {
        {
            std::lock_guard lock(mutex);
            closing.push_back(&c);
        }
        wake();
    }

    Scan scan(Connection& c)
    {
        Framing f = frame_request(c.in, limits);
        if (f.scan == Scan::Complete)
            c.request_end = f.request_end;
        if (f.expects_continue && !c.continue_sent) {
            static constexpr std::string_view go_on = "HTTP/1.1 100 Continue\r\n\r\n";
            send_all(c.fd, go_on.data(), go_on.size(), limits.write_timeout);
            c.continue_sent = true;
        }
        return f.scan;
    }

    void refuse(Connection& c, std::string_view answer)
    {
        send_all(c.fd, answer.data(), answer.size(), std::chrono::milliseconds(100));
        close_connection(&c);
    }

    void dispatch(Connection& c)
    {
        c.busy = true;
        {
            std::lock_guard lock(mutex);
            jobs.push_back(&c);
        }
        job_ready.notify_one();
    }

    void on_accept()
    {
        for (;;) {
            sockaddr_storage peer {};
            socklen_t len = sizeof peer;
            int fd = accept4(listen_fd, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                return; // EAGAIN, or out of descriptors: the backlog waits for the next round
            }
            if (connections.size() >= limits.max_connections) {
                ::close(fd);
                continue;
            }
            int yes = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
            auto c = std::make_unique<Connection>();
            c->fd = fd;
            c->deadline = Clock::now() + limits.request_timeout;
            address_of(peer, c->remote_ip, c->remote_port);
            sockaddr_storage local {};
            len = sizeof local;
            getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len);
            address_of(local, c->local_ip, c->local_port);
            Connection& ref = *c;
            connections.emplace(fd, std::move(c));
            open_count = connections.size();
            if (!arm(ref, EPOLL_CTL_ADD))
                close_connection(&ref);
        }
    }

    void on_readable(Connection& c)
    {
        bool was_idle = c.in.empty();
        char buffer[16 * 1024];
        for (;;) {
            ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
            if (n > 0) {
                c.in.append(buffer, std::size_t(n));
                if (c.in.size() > limits.max_head_bytes + limits.max_body_bytes + sizeof buffer)
                    break;
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                break;
            c.peer_closed = true; // end of stream or an error
            break;
        }
        if (was_idle && !c.in.empty())
            c.deadline = Clock::now() + limits.request_timeout;
        switch (scan(c)) {
        case Scan::Complete:
            dispatch(c);
            return;
        case Scan::TooLarge:
            refuse(c, "HTTP/1.1 431 Request Header Fields Too Large\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            return;
        case Scan::Incomplete:
            if (c.peer_closed || !arm(c, EPOLL_CTL_MOD))
                close_connection(&c);
            return;
        }
    }

    void sweep()
    {
        auto now = Clock::now();
        std::vector<Connection*> late;
        for (auto& [fd, c] : connections)
            if (!c->busy.load(std::memory_order_acquire) && now >= c->deadline)
                late.push_back(c.get());
        for (Connection* c : late) {
            if (c->in.empty())
                close_connection(c);
            else
                refuse(*c, "HTTP/1.1 408 Request Timeout\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        }
    }

    void run()
    {
        epoll_event events[256];
        auto next_sweep = Clock::now();
        while (!stopping.load()) {
            int n = epoll_wait(epoll_fd, events, 256, 100);
            for (int i = 0; i < n && !stopping.load(); ++i) {
                void* tag = events[i].data.ptr;
                if (tag == &listen_tag) {
                    on_accept();
                } else if (tag == &wake_tag) {
                    std::uint64_t count;
                    (void)!::read(wake_fd, &count, sizeof count);
                    std::vector<Connection*> done;
                    {
                        std::lock_guard lock(mutex);
                        done.swap(closing);
                    }
                    for (Connection* c : done)
                        close_connection(c);
                } else {
                    on_readable(*static_cast<Connection*>(tag));
                }
            }
            if (Clock::now() >= next_sweep) {
                sweep();
                next_sweep = Clock::now() + std::chrono::milliseconds(100);
            }
        }
    }

    // Reads what arrives within a millisecond; false when nothing did or the peer went away.
    bool linger_for_next(Connection& c)
    {
        pollfd p { c.fd, POLLIN, 0 };
        if (::poll(&p, 1, 1) <= 0)
            return false;
        char buffer[16 * 1024];
        ssize_t n = ::recv(c.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n <= 0)
            return false;
        c.in.append(buffer, std::size_t(n));
        return true;
    }

    // One request after the other while the connection has complete ones; then back to the loop.
    void work(Connection& c)
    {
        for (;;) {
            bool last = c.served + 1 >= limits.requests_per_connection || stopping.load() || c.peer_closed;
            bool closed = false;
            ConnectionStream stream(c, limits);
            bool ok = server.process_request(stream, last, closed, nullptr);
            stream.flush();
            ++c.served;
            c.in.erase(0, std::min(stream.consumed(), c.in.size()));
            c.request_end = 0;
            c.continue_sent = false;
            if (!ok || closed || last || stream.broken() || stream.close_after() || stopping.load()) {
                give_up(c);
                return;
            }
            switch (scan(c)) {
            case Scan::Complete:
                continue; // pipelined
            case Scan::TooLarge:
                give_up(c);
                return;
            case Scan::Incomplete:
                break;
            }
            // A kept-alive client usually sends its next request as soon as it has read the
            // answer: waiting a moment for it here saves two hand-overs between threads. The
            // wait is short, so a slow client still cannot keep the worker.
            if (c.in.empty() && linger_for_next(c) && scan(c) == Scan::Complete)
                continue;
            c.deadline = Clock::now() + (c.in.empty() ? limits.idle_timeout : limits.request_timeout);
            c.busy.store(false, std::memory_order_release);
            // From here on the loop owns it again.
            if (!arm(c, EPOLL_CTL_MOD))
                give_up(c);
            return;
        }
    }

    void worker()
    {
        for (;;) {
            Connection* c = nullptr;
            {
                std::unique_lock lock(mutex);
                job_ready.wait(lock, [&] { return !jobs.empty() || stopping.load(); });
                if (jobs.empty())
                    return;
                c = jobs.front();
                jobs.pop_front();
            }
            if (stopping.load())
                give_up(*c);
            else
                work(*c);
        }
    }
};

EventLoopServer::EventLoopServer(ConnectionLimits limits)
    : m_limits(limits)
{
    set_keep_alive_max_count(m_limits.requests_per_connection);
    set_keep_alive_timeout(std::chrono::duration_cast<std::chrono::seconds>(m_limits.idle_timeout).count());
    set_payload_max_length(m_limits.max_body_bytes);
}

EventLoopServer::~EventLoopServer() { shut_down(); }

int EventLoopServer::open(const std::string& host, int port)
{
    if (m_loop)
        return -1;
    auto loop = std::make_unique<Loop>(*this, m_limits);
    int bound = loop->open(host, port);
    if (bound <= 0)
        return -1;
    // httplib runs content providers only while it believes its own socket is listening.
    svr_sock_ = loop->listen_fd;
    m_loop = std::move(loop);
    return bound;
}

void EventLoopServer::start()
{
    if (!m_loop || m_loop->loop_thread.joinable())
        return;
    Loop& loop = *m_loop;
    for (int i = 0; i < m_limits.workers; ++i)
        loop.workers.emplace_back([&loop] { loop.worker(); });
    loop.loop_thread = std::thread([&loop] { loop.run(); });
}

void EventLoopServer::shut_down()
{
    if (!m_loop)
        return;
    Loop& loop = *m_loop;
    svr_sock_ = INVALID_SOCKET; // cuts answers that are still being streamed
    {
        // Under the workers' mutex, so that none of them can miss the wake-up between testing
        // for work and going to sleep.
        std::lock_guard lock(loop.mutex);
        loop.stopping = true;
    }
    loop.wake();
    loop.job_ready.notify_all();
    if (loop.loop_thread.joinable())
        loop.loop_thread.join();
    for (auto& w : loop.workers)
        if (w.joinable())
            w.join();
    for (auto& [fd, c] : loop.connections)
        ::close(fd);
    loop.connections.clear();
    m_loop.reset();
}

std::string EventLoopServer::answer_bytes(std::string_view received, std::size_t max_requests)
{
    Connection c;
    c.in.assign(received);
    c.remote_ip = c.local_ip = "127.0.0.1";
    std::string answers;
    for (std::size_t n = 0; n < max_requests; ++n) {
        Framing f = frame_request(c.in, m_limits);
        if (f.scan == Scan::TooLarge)
            answers += "HTTP/1.1 431 Request Header Fields Too Large\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        if (f.scan != Scan::Complete)
            break;
        c.request_end = f.request_end;
        bool last = n + 1 == max_requests;
        bool closed = false;
        ConnectionStream stream(c, m_limits, &answers);
        bool ok = process_request(stream, last, closed, nullptr);
        stream.flush();
        c.in.erase(0, std::min(stream.consumed(), c.in.size()));
        if (!ok || closed || stream.close_after())
            break;
    }
    return answers;
}

std::size_t EventLoopServer::connection_count() const { return m_loop ? m_loop->open_count.load() : 0; }

}
