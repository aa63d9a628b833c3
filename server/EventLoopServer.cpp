#include "server/EventLoopServer.h"

#include "server/FramedRequest.h"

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
#include <sys/uio.h>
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

// A part of an answer still to be sent: bytes of its own, or a body a handler lent.
struct Piece {
    std::string text;
    std::shared_ptr<const std::string> shared;
    std::size_t begin { 0 };
    std::size_t end { 0 };
    const char* data() const { return (shared ? shared->data() : text.data()) + begin; }
    std::size_t size() const { return end - begin; }
};

struct Connection {
    int fd { -1 };
    std::string in;          // received, not yet consumed
    FramedRequest current;   // the complete request a worker serves
    Clock::time_point deadline {};
    std::size_t served { 0 };
    bool continue_sent { false };
    bool peer_closed { false };
    std::atomic<bool> busy { false }; // in a worker's hands: the loop leaves it alone
    std::deque<Piece> out;   // the answer the client has not taken yet
    std::size_t out_bytes { 0 };
    Clock::time_point last_progress {}; // when the client last took some of `out`
    bool close_after_out { false };
    bool draining { false }; // our side shut: reading what the client still sends, then closing
    bool deferred { false }; // `current` waits for the answers of all connections to shrink
    std::string remote_ip;
    int remote_port { 0 };
    std::string local_ip;
    int local_port { 0 };
};

thread_local std::shared_ptr<const std::string> t_lent_body;
thread_local bool t_as_written = false;

const char* reason_phrase(int status)
{
    switch (status) {
    case 400: return "Bad Request";
    case 408: return "Request Timeout";
    case 413: return "Content Too Large";
    case 431: return "Request Header Fields Too Large";
    case 501: return "Not Implemented";
    default: return "Error";
    }
}

std::string refusal_text(int status)
{
    std::string body = std::string(reason_phrase(status)) + "\n";
    return "HTTP/1.1 " + std::to_string(status) + " " + reason_phrase(status) + "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: "
        + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

void queue_piece(Connection& c, Piece piece, std::atomic<std::size_t>& queued)
{
    std::size_t n = piece.size();
    if (n == 0)
        return;
    if (!piece.shared && !c.out.empty() && !c.out.back().shared && c.out.back().text.size() < 64 * 1024) {
        c.out.back().text.append(piece.data(), n);
        c.out.back().end += n;
    } else {
        c.out.push_back(std::move(piece));
    }
    c.out_bytes += n;
    queued += n;
}

void queue_text(Connection& c, std::string_view text, std::atomic<std::size_t>& queued)
{
    Piece p;
    p.text.assign(text);
    p.end = text.size();
    queue_piece(c, std::move(p), queued);
}

enum class Sent { All, Some, Failed };

// Sends what the socket takes now without waiting.
Sent send_queued(Connection& c, std::atomic<std::size_t>& queued, bool& progressed)
{
    progressed = false;
    while (!c.out.empty()) {
        iovec parts[16];
        int count = 0;
        for (auto it = c.out.begin(); it != c.out.end() && count < 16; ++it, ++count)
            parts[count] = { const_cast<char*>(it->data()), it->size() };
        msghdr message {};
        message.msg_iov = parts;
        message.msg_iovlen = std::size_t(count);
        ssize_t n = ::sendmsg(c.fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return Sent::Some;
        if (n <= 0)
            return Sent::Failed;
        progressed = true;
        c.last_progress = Clock::now();
        std::size_t left = std::size_t(n);
        c.out_bytes -= left;
        queued -= left;
        while (left > 0) {
            Piece& front = c.out.front();
            std::size_t take = std::min(left, front.size());
            front.begin += take;
            left -= take;
            if (front.size() == 0)
                c.out.pop_front();
        }
    }
    return Sent::All;
}

void drop_queued(Connection& c, std::atomic<std::size_t>& queued)
{
    queued -= c.out_bytes;
    c.out.clear();
    c.out_bytes = 0;
}

// The connection as httplib sees it while one request is processed: reads come from the framed
// request; writes are queued on the connection (or appended to `sink`), except for an answer
// that a handler wants sent as it is written.
class ConnectionStream : public httplib::Stream {
public:
    ConnectionStream(Connection& c, const ConnectionLimits& limits, std::atomic<std::size_t>& queued, std::string* sink = nullptr)
        : m_c(c)
        , m_limits(limits)
        , m_queued(queued)
        , m_sink(sink)
    {
    }

    bool is_readable() const override { return m_pos < m_c.current.request.size(); }
    bool is_writable() const override { return !m_broken; }

    ssize_t read(char* ptr, size_t size) override
    {
        const std::string& request = m_c.current.request;
        std::size_t n = std::min(size, request.size() - m_pos);
        std::memcpy(ptr, request.data() + m_pos, n);
        m_pos += n;
        return ssize_t(n);
    }

    ssize_t write(const char* ptr, size_t size) override
    {
        if (m_broken)
            return -1;
        std::string_view data(ptr, size);
        if (!m_head_seen && data.starts_with("HTTP/1.") && data.ends_with("\r\n\r\n")) {
            m_head_seen = true;
            std::string head(data);
            // httplib announces an empty body even where a status has none by definition.
            if (head.starts_with("HTTP/1.1 204 ") || head.starts_with("HTTP/1.1 304 ")) {
                constexpr std::string_view zero = "\r\nContent-Length: 0\r\n";
                if (auto at = head.find(zero); at != std::string::npos)
                    head.erase(at, zero.size() - 2);
            }
            if (head.find("\r\nConnection: close\r\n") != std::string::npos)
                m_close_after = true;
            Piece p;
            p.end = head.size();
            p.text = std::move(head);
            return out(std::move(p)) ? ssize_t(size) : -1;
        }
        Piece p;
        const std::shared_ptr<const std::string>& lent = t_lent_body;
        if (lent && ptr >= lent->data() && ptr + size <= lent->data() + lent->size()) {
            p.shared = lent;
            p.begin = std::size_t(ptr - lent->data());
            p.end = p.begin + size;
        } else {
            p.text.assign(data);
            p.end = size;
        }
        return out(std::move(p)) ? ssize_t(size) : -1;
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

    bool broken() const { return m_broken; }
    bool close_after() const { return m_close_after; }

private:
    bool out(Piece piece)
    {
        if (m_sink) {
            m_sink->append(piece.data(), piece.size());
            return true;
        }
        queue_piece(m_c, std::move(piece), m_queued);
        if (!t_as_written)
            return true;
        // Everything queued goes now, the worker waiting on the client.
        while (!m_c.out.empty()) {
            bool progressed = false;
            Sent sent = send_queued(m_c, m_queued, progressed);
            if (sent == Sent::Failed || (sent == Sent::Some && !wait_writable())) {
                m_broken = true;
                return false;
            }
        }
        return true;
    }

    bool wait_writable()
    {
        pollfd p { m_c.fd, POLLOUT, 0 };
        return ::poll(&p, 1, int(m_limits.write_timeout.count())) > 0 && (p.revents & POLLOUT);
    }

    Connection& m_c;
    const ConnectionLimits& m_limits;
    std::atomic<std::size_t>& m_queued;
    std::string* m_sink;
    std::size_t m_pos { 0 };
    bool m_head_seen { false };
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
    std::atomic<std::size_t> queued { 0 }; // bytes in the connections' `out`

    std::mutex mutex; // jobs, closing
    std::condition_variable job_ready;
    std::deque<Connection*> jobs;
    std::vector<Connection*> closing;
    std::vector<Connection*> deferred; // the loop's own: complete requests held while `queued` is over its bound
    std::vector<Connection*> to_defer; // under `mutex`: handed back by workers for `deferred`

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

    bool arm(Connection& c, int op, bool for_writing = false)
    {
        epoll_event ev {};
        // Not EPOLLRDHUP while writing: a client that shut its side may still read, and the
        // condition would wake the loop again at once for as long as the client does not.
        ev.events = (for_writing ? EPOLLOUT : EPOLLIN | EPOLLRDHUP) | EPOLLONESHOT;
        ev.data.ptr = &c;
        return epoll_ctl(epoll_fd, op, c.fd, &ev) == 0;
    }

    void close_connection(Connection* c)
    {
        if (c->deferred)
            std::erase(deferred, c);
        drop_queued(*c, queued);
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

    FramedRequest frame(Connection& c)
    {
        FramedRequest f = FramedRequest::from(c.in, limits.max_head_bytes, limits.max_body_bytes);
        if (f.kind == FramedRequest::Kind::Incomplete && f.expects_continue && !c.continue_sent) {
            // The socket has nothing else queued at this point; a client that cannot take 25
            // bytes sends its body anyway once it tires of waiting.
            static constexpr std::string_view go_on = "HTTP/1.1 100 Continue\r\n\r\n";
            (void)!::send(c.fd, go_on.data(), go_on.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            c.continue_sent = true;
        }
        return f;
    }

    void log_refusal(int status, std::string_view reason, std::string_view method, std::string_view target)
    {
        if (server.m_refusal_log)
            server.m_refusal_log(status, reason, method, target);
    }

    // Once a closing connection's answers are out, our side shuts and the rest of what the
    // client sends is read and dropped for a while, so that the close does not reset the
    // connection before the client has read the answer.
    void start_draining(Connection& c)
    {
        if (c.out.empty() && c.close_after_out && !c.draining) {
            ::shutdown(c.fd, SHUT_WR);
            c.draining = true;
            c.deadline = Clock::now() + limits.linger;
        }
    }

    // Arms a connection that no worker holds for what it waits for next. Its deadline must be
    // set first: from here on the loop may act on it.
    bool settle(Connection& c)
    {
        start_draining(c);
        return arm(c, EPOLL_CTL_MOD, !c.out.empty());
    }

    // Queues a refusal, sends what goes now, and leaves the rest and the close to the loop.
    void refuse(Connection& c, int status, std::string_view reason, std::string_view method = {}, std::string_view target = {})
    {
        log_refusal(status, reason, method, target);
        queue_text(c, refusal_text(status), queued);
        c.close_after_out = true;
        bool progressed = false;
        if (send_queued(c, queued, progressed) == Sent::Failed) {
            close_connection(&c);
            return;
        }
        c.deadline = Clock::now() + limits.write_timeout;
        if (!settle(c))
            close_connection(&c);
    }

    void dispatch(Connection& c, FramedRequest request)
    {
        c.current = std::move(request);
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

    // The next request of a connection whose answers have all gone, or a wait for it.
    void next_request(Connection& c)
    {
        FramedRequest f = frame(c);
        switch (f.kind) {
        case FramedRequest::Kind::Complete:
            if (over_bound()) {
                c.current = std::move(f);
                c.deferred = true;
                deferred.push_back(&c);
                return;
            }
            dispatch(c, std::move(f));
            return;
        case FramedRequest::Kind::Refused:
            refuse(c, f.status, f.reason, f.method, f.target);
            return;
        case FramedRequest::Kind::Incomplete:
            if (c.peer_closed || !arm(c, EPOLL_CTL_MOD))
                close_connection(&c);
            return;
        }
    }

    void on_readable(Connection& c)
    {
        bool was_idle = c.in.empty();
        char buffer[16 * 1024];
        std::size_t cap = FramedRequest::wire_limit(limits.max_head_bytes, limits.max_body_bytes) + sizeof buffer;
        std::size_t dropped = 0;
        for (;;) {
            ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
            if (n > 0) {
                // A refused client's last bytes are read only to let the answer reach it, a
                // few at each turn so that one client cannot keep the loop.
                if (c.draining) {
                    if ((dropped += std::size_t(n)) > 256 * 1024)
                        break;
                    continue;
                }
                c.in.append(buffer, std::size_t(n));
                if (c.in.size() > cap)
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
        if (c.draining) {
            if (c.peer_closed || !arm(c, EPOLL_CTL_MOD))
                close_connection(&c);
            return;
        }
        if (was_idle && !c.in.empty())
            c.deadline = Clock::now() + limits.request_timeout;
        next_request(c);
    }

    void on_writable(Connection& c)
    {
        bool progressed = false;
        Sent sent = send_queued(c, queued, progressed);
        if (sent == Sent::Failed) {
            close_connection(&c);
            return;
        }
        if (progressed)
            c.deadline = Clock::now() + limits.write_timeout;
        if (sent == Sent::Some || c.close_after_out) {
            if (!settle(c))
                close_connection(&c);
            return;
        }
        c.deadline = Clock::now() + (c.in.empty() ? limits.idle_timeout : limits.request_timeout);
        next_request(c);
    }

    void sweep()
    {
        auto now = Clock::now();
        std::vector<Connection*> late;
        std::vector<Connection*> stalled;
        for (auto& [fd, c] : connections) {
            if (c->busy.load(std::memory_order_acquire) || c->deferred)
                continue;
            if (now >= c->deadline)
                late.push_back(c.get());
            else if (c->out_bytes > 0 && now - c->last_progress > std::chrono::milliseconds(250))
                stalled.push_back(c.get());
        }
        for (Connection* c : late) {
            if (c->in.empty() || c->out_bytes > 0 || c->draining)
                close_connection(c); // idle, a client that stopped reading, or the end of a refusal
            else
                refuse(*c, 408, "request not complete in time");
        }
        // Over the bound, the clients that have read nothing for longest go first.
        std::sort(stalled.begin(), stalled.end(), [](Connection* a, Connection* b) { return a->last_progress < b->last_progress; });
        for (Connection* c : stalled) {
            if (queued.load() <= limits.max_queued_bytes)
                break;
            close_connection(c);
        }
        // The latest first: the clients that left answers waiting came early and are behind
        // most of what was held; a client that arrives in the middle of it is served next.
        for (int n = 0; n < limits.workers && !deferred.empty() && queued.load() <= limits.max_queued_bytes; ++n) {
            Connection* c = deferred.back();
            deferred.pop_back();
            c->deferred = false;
            FramedRequest request = std::move(c->current);
            dispatch(*c, std::move(request));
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
                    std::vector<Connection*> done, held;
                    {
                        std::lock_guard lock(mutex);
                        done.swap(closing);
                        held.swap(to_defer);
                    }
                    for (Connection* c : held) {
                        c->busy = false;
                        c->deferred = true;
                        deferred.push_back(c);
                    }
                    for (Connection* c : done)
                        close_connection(c);
                } else {
                    auto& c = *static_cast<Connection*>(tag);
                    if (c.out_bytes > 0)
                        on_writable(c);
                    else
                        on_readable(c);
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

    bool over_bound() const { return queued.load() > limits.max_queued_bytes; }

    // Gives a connection with a complete request back to the loop, to be served once the
    // queued answers have shrunk.
    void defer(Connection& c)
    {
        {
            std::lock_guard lock(mutex);
            to_defer.push_back(&c);
        }
        wake();
    }

    // Gives a connection back to the loop, which sends what is left and waits for what comes.
    void hand_back(Connection& c, Clock::time_point deadline)
    {
        c.deadline = deadline;
        c.last_progress = Clock::now();
        start_draining(c);
        bool writing = !c.out.empty();
        c.busy.store(false, std::memory_order_release);
        // From here on the loop owns it again.
        if (!arm(c, EPOLL_CTL_MOD, writing))
            give_up(c);
    }

    // One request after the other while the connection has complete ones and its client takes
    // the answers; then back to the loop.
    void work(Connection& c)
    {
        for (;;) {
            bool last = c.served + 1 >= limits.requests_per_connection || stopping.load() || c.peer_closed;
            bool closed = false;
            ConnectionStream stream(c, limits, queued);
            t_lent_body.reset();
            t_as_written = false;
            bool ok = server.process_request(stream, last, closed, nullptr);
            t_lent_body.reset();
            t_as_written = false;
            ++c.served;
            c.in.erase(0, std::min(c.current.consumed, c.in.size()));
            c.current = {};
            c.continue_sent = false;
            bool progressed = false;
            if (stream.broken() || stopping.load() || send_queued(c, queued, progressed) == Sent::Failed) {
                give_up(c);
                return;
            }
            auto now = Clock::now();
            if (!ok || closed || last || stream.close_after()) {
                c.close_after_out = true;
                hand_back(c, now + limits.write_timeout);
                return;
            }
            if (c.out_bytes > 0) {
                hand_back(c, now + limits.write_timeout);
                return;
            }
            FramedRequest f = frame(c);
            // A kept-alive client usually sends its next request as soon as it has read the
            // answer: waiting a moment for it here saves two hand-overs between threads. The
            // wait is short, so a slow client still cannot keep the worker.
            if (f.kind == FramedRequest::Kind::Incomplete && c.in.empty() && linger_for_next(c))
                f = frame(c);
            if (f.kind == FramedRequest::Kind::Complete) {
                c.current = std::move(f);
                if (over_bound()) {
                    defer(c);
                    return;
                }
                // Pipelined: served here at once unless other connections wait for a worker;
                // then after them, so that a client with many requests cannot keep a worker.
                {
                    std::unique_lock lock(mutex);
                    if (!jobs.empty()) {
                        jobs.push_back(&c);
                        lock.unlock();
                        job_ready.notify_one();
                        return;
                    }
                }
                continue;
            }
            if (f.kind == FramedRequest::Kind::Refused) {
                log_refusal(f.status, f.reason, f.method, f.target);
                queue_text(c, refusal_text(f.status), queued);
                c.close_after_out = true;
                if (send_queued(c, queued, progressed) == Sent::Failed) {
                    give_up(c);
                    return;
                }
                hand_back(c, now + limits.write_timeout);
                return;
            }
            hand_back(c, now + (c.in.empty() ? limits.idle_timeout : limits.request_timeout));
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
            else if (over_bound())
                defer(*c);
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
    std::atomic<std::size_t> unqueued { 0 };
    std::string answers;
    for (std::size_t n = 0; n < max_requests; ++n) {
        FramedRequest f = FramedRequest::from(c.in, m_limits.max_head_bytes, m_limits.max_body_bytes);
        if (f.kind == FramedRequest::Kind::Refused) {
            if (m_refusal_log)
                m_refusal_log(f.status, f.reason, f.method, f.target);
            answers += refusal_text(f.status);
        }
        if (f.kind != FramedRequest::Kind::Complete)
            break;
        std::size_t consumed = f.consumed;
        c.current = std::move(f);
        bool last = n + 1 == max_requests;
        bool closed = false;
        ConnectionStream stream(c, m_limits, unqueued, &answers);
        t_lent_body.reset();
        t_as_written = false;
        bool ok = process_request(stream, last, closed, nullptr);
        t_lent_body.reset();
        t_as_written = false;
        c.in.erase(0, consumed);
        if (!ok || closed || stream.close_after())
            break;
    }
    return answers;
}

std::size_t EventLoopServer::connection_count() const { return m_loop ? m_loop->open_count.load() : 0; }

std::size_t EventLoopServer::queued_bytes() const { return m_loop ? m_loop->queued.load() : 0; }

void EventLoopServer::set_refusal_log(RefusalLog log) { m_refusal_log = std::move(log); }

void EventLoopServer::lend_body(std::shared_ptr<const std::string> body) { t_lent_body = std::move(body); }

void EventLoopServer::send_as_written() { t_as_written = true; }

}
