// Loopback servers for the HTTP client tests: a cpp-httplib server on an ephemeral port that
// records what it was asked, a listener that accepts connections and never answers, and a port
// that nothing listens on.
#pragma once

#include "engine/media/Bitmap.h"
#include "engine/media/ImageCodec.h"
#include "engine/net/HttpClient.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace net_test {

struct SeenRequest {
    std::string method;
    std::string path;
    std::string body;
    std::string content_type;
    std::string accept_encoding;
    int remote_port { -1 };
};

class TestServer {
public:
    // `setup` adds the routes before the server starts listening.
    explicit TestServer(const std::function<void(httplib::Server&, TestServer&)>& setup)
    {
        // Without it a response on a kept-alive connection waits for the client's delayed ACK.
        m_server.set_tcp_nodelay(true);
        setup(m_server, *this);
        // Runs before the response goes out, so a finished request has always been recorded.
        m_server.set_post_routing_handler([this](const httplib::Request& req, httplib::Response&) {
            std::lock_guard lock(m_mutex);
            m_seen.push_back({ req.method, req.path, req.body, req.get_header_value("Content-Type"),
                req.get_header_value("Accept-Encoding"), req.remote_port });
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        if (m_port <= 0)
            throw std::runtime_error("cannot bind the test server");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // stop() is a no-op until the accept loop runs, so wait for it.
        for (int i = 0; i < 500 && !m_server.is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }

    ~TestServer()
    {
        m_server.stop();
        m_thread.join();
    }

    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    int port() const { return m_port; }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }

    std::vector<SeenRequest> seen() const
    {
        std::lock_guard lock(m_mutex);
        return m_seen;
    }

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port { 0 };
    mutable std::mutex m_mutex;
    std::vector<SeenRequest> m_seen;
};

inline sockaddr_in loopback(int port)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(std::uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

inline int bound_socket(int& port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopback(0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("cannot bind a loopback socket");
    socklen_t size = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    port = ntohs(address.sin_port);
    return fd;
}

// A port that was free a moment ago and that nothing listens on.
inline int closed_port()
{
    int port = 0;
    ::close(bound_socket(port));
    return port;
}

// The kernel completes every connection handshake; nothing is ever written back.
class SilentListener {
public:
    SilentListener()
    {
        m_fd = bound_socket(m_port);
        ::listen(m_fd, 16);
    }
    ~SilentListener()
    {
        for (int fd : m_accepted)
            ::close(fd);
        ::close(m_fd);
    }
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }

    // Accepts the next connection and reads it until the client closes it or `wait` passes.
    bool next_connection_closed_by_client(std::chrono::milliseconds wait)
    {
        pollfd listening { m_fd, POLLIN, 0 };
        if (::poll(&listening, 1, int(wait.count())) != 1)
            return false;
        int fd = ::accept(m_fd, nullptr, nullptr);
        if (fd < 0)
            return false;
        m_accepted.push_back(fd);
        auto deadline = std::chrono::steady_clock::now() + wait;
        char buffer[4096];
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd connection { fd, POLLIN, 0 };
            if (::poll(&connection, 1, 50) != 1)
                continue;
            ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0)
                return got == 0 || errno == ECONNRESET;
        }
        return false;
    }

private:
    int m_fd { -1 };
    int m_port { 0 };
    std::vector<int> m_accepted;
};

// Steps the client until `finished` holds, with an upper bound on the number of steps.
inline bool step_until(engine::HttpClient& client, const std::function<bool()>& finished, int max_steps = 400)
{
    for (int i = 0; i < max_steps && !finished(); ++i)
        client.step(0.05);
    return finished();
}

inline engine::Bitmap test_bitmap(int width, int height)
{
    engine::Bitmap bitmap(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = bitmap.pixel(x, y);
            p[0] = std::uint8_t(x * 255 / std::max(1, width - 1));
            p[1] = std::uint8_t(y * 255 / std::max(1, height - 1));
            p[2] = std::uint8_t((x + y) % 2 ? 200 : 40);
            p[3] = 255;
        }
    return bitmap;
}

inline std::string as_text(const engine::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

}
