// Shared set-up of the server tests: a ContentServer over a content folder on 127.0.0.1 with an
// ephemeral port, an httplib client for it, and a raw socket for answers httplib would hide.
#pragma once

#include "server/ContentServer.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace guida::test {

inline std::filesystem::path demo_dir() { return std::filesystem::path(GUIDA_SOURCE_DIR) / "content" / "demo"; }

inline std::string read_bytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void write_text(const std::filesystem::path& file, const std::string& text)
{
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// A fresh folder under the system's temporary folder, removed with the object.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "guida-server-test-XXXXXX").string();
        m_path = mkdtemp(pattern.data());
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// Sends one request on a plain socket and returns everything the server wrote until it closed
// the connection (or 5 s passed).
inline std::string raw_exchange(int port, const std::string& request)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    timeval timeout { 5, 0 };
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(std::uint16_t(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string received;
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        (void)!write(fd, request.data(), request.size());
        char buffer[4096];
        for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
            received.append(buffer, std::size_t(n));
    }
    close(fd);
    return received;
}

class ContentServerTest : public ::testing::Test {
protected:
    void SetUp() override { start(demo_dir()); }

    void start(const std::filesystem::path& content)
    {
        m_server = std::make_unique<ContentServer>(content);
        m_port = m_server->start();
        ASSERT_GT(m_port, 0);
        m_client = std::make_unique<httplib::Client>("127.0.0.1", m_port);
        m_client->set_connection_timeout(2);
        m_client->set_read_timeout(10);
    }

    httplib::Result post(const std::string& action, const std::string& idcomune)
    {
        return m_client->Post("/APP/manager.php", httplib::Params { { "action", action }, { "idcomune", idcomune } });
    }

    ContentServer& server() { return *m_server; }
    httplib::Client& client() { return *m_client; }
    int port() const { return m_port; }

private:
    std::unique_ptr<ContentServer> m_server;
    std::unique_ptr<httplib::Client> m_client;
    int m_port { 0 };
};

}
