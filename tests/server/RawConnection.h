// A plain socket to a server on 127.0.0.1, for the bytes and answers an HTTP client would hide.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace guida::test {

class RawConnection {
public:
    using Clock = std::chrono::steady_clock;
    // `receive_buffer` > 0: the socket's receive buffer, set before connecting so that the
    // window the server sees is that small from the start.
    explicit RawConnection(int port, int receive_buffer = 0)
    {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        if (receive_buffer > 0)
            setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
        sockaddr_in addr {};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(std::uint16_t(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            close(m_fd);
            m_fd = -1;
        }
    }
    ~RawConnection()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    RawConnection(const RawConnection&) = delete;

    bool ok() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    bool send(std::string_view text) { return ok() && ::send(m_fd, text.data(), text.size(), MSG_NOSIGNAL) == ssize_t(text.size()); }

    // Reads until `done` holds for what arrived, the peer closes, or the time is up.
    template <class Done>
    std::string read_until(Done done, std::chrono::milliseconds limit = std::chrono::seconds(5))
    {
        auto deadline = Clock::now() + limit;
        while (!done(m_received)) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            pollfd p { m_fd, POLLIN, 0 };
            if (left <= 0 || poll(&p, 1, int(left)) <= 0)
                break;
            char buffer[8192];
            ssize_t n = read(m_fd, buffer, sizeof buffer);
            if (n <= 0) {
                m_closed = true;
                break;
            }
            m_received.append(buffer, std::size_t(n));
        }
        return m_received;
    }
    bool closed_by_peer() const { return m_closed; }

private:
    int m_fd { -1 };
    std::string m_received;
    bool m_closed { false };
};

inline std::size_t count_of(const std::string& text, std::string_view what)
{
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

}
