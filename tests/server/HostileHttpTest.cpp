// The guida-server program under hostile bytes: ranges that reach past a body, framing that two
// readers could take differently, control bytes in the head, a chunked body without end, and
// clients that never read. Each is answered correctly or refused and closed, and afterwards the
// server still answers a normal client at once, has not grown, and spins no thread.
#include "RawConnection.h"
#include "ServerFixture.h"
#include "support/ChildProcess.h"

#include <fcntl.h>

#include <fstream>
#include <regex>
#include <thread>

namespace guida::test {

using ::test::ChildProcess;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct ServerProgram {
    ServerProgram()
        : process(std::string(GUIDA_BINARY_DIR) + "/server/guida-server", { "--content", demo_dir().string(), "--port", "0", "--quiet" })
    {
        std::smatch m;
        std::string line = process.read_line();
        if (std::regex_match(line, m, std::regex(R"(listening on http://127\.0\.0\.1:(\d+))")))
            port = std::stoi(m[1]);
    }

    long rss_kib() const
    {
        std::ifstream status("/proc/" + std::to_string(process.pid()) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.starts_with("VmRSS:"))
                return std::stol(line.substr(6));
        return -1;
    }

    // User and system time the process has used, in clock ticks.
    long cpu_ticks() const
    {
        std::ifstream stat("/proc/" + std::to_string(process.pid()) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        std::istringstream fields(text.substr(text.rfind(')') + 2));
        std::string field;
        long utime = 0, stime = 0;
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            if (i == 14)
                utime = std::stol(field);
            if (i == 15)
                stime = std::stol(field);
        }
        return utime + stime;
    }

    ChildProcess process;
    int port { 0 };
};

// The whole exchange of one connection: what came back until the server closed it or went quiet.
struct Exchange {
    std::string received;
    bool closed { false };
};

Exchange converse(int port, std::string_view bytes, std::chrono::milliseconds quiet = 2s)
{
    RawConnection c(port);
    c.send(bytes);
    Exchange e;
    e.received = c.read_until([](auto&) { return false; }, quiet);
    e.closed = c.closed_by_peer();
    return e;
}

std::string header_of(const std::string& answer, const std::string& name)
{
    std::smatch m;
    std::string head = answer.substr(0, answer.find("\r\n\r\n"));
    if (std::regex_search(head, m, std::regex("\r\n" + name + ": ([^\r]*)", std::regex::icase)))
        return m[1];
    return {};
}

std::string body_of(const std::string& answer)
{
    auto at = answer.find("\r\n\r\n");
    return at == std::string::npos ? std::string() : answer.substr(at + 4);
}

// What a normal client gets now: the probe and a document, each within a second.
void expect_a_normal_client_is_answered(int port, const std::string& when)
{
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(1);
    client.set_read_timeout(1);
    auto probe = client.Get("/probe");
    ASSERT_TRUE(probe) << when;
    EXPECT_EQ(probe->status, 204) << when;
    auto document = client.Post("/APP/manager.php", httplib::Params { { "action", "GET_LINGUE" }, { "idcomune", "2" } });
    ASSERT_TRUE(document) << when;
    EXPECT_EQ(document->status, 200) << when;
    EXPECT_TRUE(document->body.starts_with("[")) << when;
}

// After the hostile part: a normal client answered at once, memory within 100 MB of what the
// server took at rest, and a second with next to no CPU (no thread left spinning).
void expect_the_server_settled(const ServerProgram& server, long idle_kib, const std::string& when)
{
    expect_a_normal_client_is_answered(server.port, when);
    EXPECT_LT(server.rss_kib() - idle_kib, 100 * 1024) << when;
    long before = server.cpu_ticks();
    std::this_thread::sleep_for(1s);
    EXPECT_LT(server.cpu_ticks() - before, sysconf(_SC_CLK_TCK) / 4) << when;
}

// The server at rest after a first answer, in KiB.
long idle_size(const ServerProgram& server)
{
    expect_a_normal_client_is_answered(server.port, "at the start");
    return server.rss_kib();
}

const std::string host = "Host: 127.0.0.1\r\n";
const std::string smuggled = "GET /probe HTTP/1.1\r\n" + host + "\r\n";
const std::string form = "action=GET_LINGUE&idcomune=2";

TEST(HostileHttp, RangesAreServedOnFilesOnlyAndNeverReadPastABody)
{
    ServerProgram server;
    ASSERT_GT(server.port, 0);
    long idle_kib = idle_size(server);
    const std::string file = read_bytes(demo_dir() / "DATA/lingue/english.png");
    const std::string size = std::to_string(file.size());
    ASSERT_GT(file.size(), 100u);
    const std::string picture = "/APP/DATA/lingue/english.png";

    struct Case {
        std::string path;
        std::string range;
        std::string if_range;
        int status;
        std::string content_range; // "" for none
        std::string body;
    };
    const Case cases[] = {
        // The answers that took the server down: error bodies ignore Range.
        { "/nothing", "bytes=1000-500000000", "", 404, "", "Not found" },
        { "/nothing", "bytes=2-57", "", 404, "", "Not found" },
        { "/nothing", "bytes=64-20000", "", 404, "", "Not found" },
        { "/nothing", "bytes=9-", "", 404, "", "Not found" },
        { picture, "bytes=0-9", "", 206, "bytes 0-9/" + size, file.substr(0, 10) },
        { picture, "bytes=10-", "", 206, "bytes 10-" + std::to_string(file.size() - 1) + "/" + size, file.substr(10) },
        { picture, "bytes=-5", "", 206, "bytes " + std::to_string(file.size() - 5) + "-" + std::to_string(file.size() - 1) + "/" + size, file.substr(file.size() - 5) },
        { picture, "bytes=100-500000000", "", 206, "bytes 100-" + std::to_string(file.size() - 1) + "/" + size, file.substr(100) },
        { picture, "bytes=-999999", "", 206, "bytes 0-" + std::to_string(file.size() - 1) + "/" + size, file },
        { picture, "bytes=" + size + "-", "", 416, "bytes */" + size, "Range Not Satisfiable" },
        { picture, "bytes=1000000-2000000", "", 416, "bytes */" + size, "Range Not Satisfiable" },
        { picture, "bytes=-0", "", 416, "bytes */" + size, "Range Not Satisfiable" },
        // Ranges a server may ignore: the whole file.
        { picture, "bytes=9-2", "", 200, "", file },
        { picture, "bytes=0-1,5-6", "", 200, "", file },
        { picture, "items=0-9", "", 200, "", file },
        { picture, "bytes=99999999999999999999-", "", 200, "", file },
        { picture, "bytes=0-9", "\"another-version\"", 200, "", file },
        { "/probe", "bytes=0-0", "", 204, "", "" },
    };
    for (const Case& c : cases) {
        std::string request = "GET " + c.path + " HTTP/1.1\r\n" + host + "Range: " + c.range + "\r\n"
            + (c.if_range.empty() ? "" : "If-Range: " + c.if_range + "\r\n") + "Connection: close\r\n\r\n";
        Exchange e = converse(server.port, request);
        SCOPED_TRACE(c.path + " " + c.range);
        EXPECT_TRUE(e.received.starts_with("HTTP/1.1 " + std::to_string(c.status) + " ")) << e.received.substr(0, 200);
        EXPECT_EQ(header_of(e.received, "Content-Range"), c.content_range);
        EXPECT_EQ(body_of(e.received), c.body);
        if (!c.body.empty()) {
            EXPECT_EQ(header_of(e.received, "Content-Length"), std::to_string(c.body.size()));
        }
    }

    // A document ignores Range, and a range under If-Range of the file's own ETag is served.
    std::string document = read_bytes(demo_dir() / "2/lingue.json");
    Exchange e = converse(server.port, "POST /APP/manager.php HTTP/1.1\r\n" + host + "Range: bytes=0-5\r\nConnection: close\r\n"
            "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " + std::to_string(form.size()) + "\r\n\r\n" + form);
    EXPECT_TRUE(e.received.starts_with("HTTP/1.1 200 ")) << e.received;
    EXPECT_EQ(header_of(e.received, "Content-Range"), "");
    EXPECT_EQ(body_of(e.received).size(), document.size());
    Exchange whole = converse(server.port, "GET " + picture + " HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n");
    std::string etag = header_of(whole.received, "ETag");
    ASSERT_FALSE(etag.empty());
    EXPECT_EQ(header_of(whole.received, "Accept-Ranges"), "bytes");
    Exchange same = converse(server.port, "GET " + picture + " HTTP/1.1\r\n" + host + "Range: bytes=0-3\r\nIf-Range: " + etag + "\r\nConnection: close\r\n\r\n");
    EXPECT_TRUE(same.received.starts_with("HTTP/1.1 206 ")) << same.received.substr(0, 200);
    EXPECT_EQ(body_of(same.received), file.substr(0, 4));
    // The name under which the loop hands a range to the handlers is not one a client can use.
    Exchange spoofed = converse(server.port, "GET " + picture + " HTTP/1.1\r\n" + host + "Guida-Range: bytes=0-3\r\nConnection: close\r\n\r\n");
    EXPECT_TRUE(spoofed.received.starts_with("HTTP/1.1 200 ")) << spoofed.received.substr(0, 200);
    EXPECT_EQ(body_of(spoofed.received), file);

    // Many of them on one kept-alive connection: every answer complete, none read past its body.
    std::string many;
    for (int i = 0; i < 40; ++i)
        many += "GET /nothing HTTP/1.1\r\n" + host + "Range: bytes=" + std::to_string(i) + "-" + std::to_string(i * 1000) + "\r\n\r\n";
    many += "GET /probe HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n";
    Exchange pipelined = converse(server.port, many);
    EXPECT_EQ(count_of(pipelined.received, "HTTP/1.1 404 "), 40u);
    EXPECT_EQ(count_of(pipelined.received, "Not found"), 40u);
    EXPECT_EQ(count_of(pipelined.received, "HTTP/1.1 204 "), 1u);
    EXPECT_TRUE(pipelined.closed);
    expect_the_server_settled(server, idle_kib, "after the ranges");
}

TEST(HostileHttp, FramingErrorsAreRefusedAndTheConnectionClosed)
{
    ServerProgram server;
    ASSERT_GT(server.port, 0);
    long idle_kib = idle_size(server);
    const std::string post = "POST /APP/manager.php HTTP/1.1\r\n" + host + "Content-Type: application/x-www-form-urlencoded\r\n";
    // A whole request that a reader taking the wrong length would run as the next one.
    const std::string hidden = "GET /probe HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    const std::string n = std::to_string(hidden.size());

    struct Case {
        const char* what;
        std::string bytes;
        int status;
    };
    const Case cases[] = {
        { "two Content-Lengths that differ", post + "Content-Length: " + n + "\r\nContent-Length: 0\r\n\r\n" + hidden, 400 },
        { "two equal Content-Lengths", post + "Content-Length: 0\r\nContent-Length: 0\r\n\r\n" + hidden, 400 },
        { "a Content-Length list", post + "Content-Length: " + n + ", 0\r\n\r\n" + hidden, 400 },
        { "a negative Content-Length", post + "Content-Length: -1\r\n\r\n" + hidden, 400 },
        { "a Content-Length in hex", post + "Content-Length: 0x2d\r\n\r\n" + hidden, 400 },
        { "Content-Length and chunked", post + "Content-Length: " + n + "\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n" + hidden, 400 },
        { "chunked and Content-Length", post + "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n0\r\n\r\n" + hidden, 400 },
        { "chunked twice", post + "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n" + hidden, 400 },
        { "chunked in HTTP/1.0", "POST /APP/manager.php HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n" + hidden, 400 },
        { "an unknown coding", post + "Transfer-Encoding: xchunked\r\n\r\n0\r\n\r\n" + hidden, 501 },
        { "a coding under chunked", post + "Transfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n" + hidden, 501 },
        { "a bad chunk size", post + "Transfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n0\r\n\r\n" + hidden, 400 },
        { "a chunk size in 17 digits", post + "Transfer-Encoding: chunked\r\n\r\n10000000000000001\r\nabc\r\n" + hidden, 400 },
        { "a chunk longer than its size", post + "Transfer-Encoding: chunked\r\n\r\n2\r\nabc\r\n0\r\n\r\n" + hidden, 400 },
        { "a chunk of a gigabyte", post + "Transfer-Encoding: chunked\r\n\r\n40000000\r\nabc", 413 },
        { "a body over the limit", post + "Content-Length: 50000000\r\n\r\nabc", 413 },
        { "a NUL in a header", post + "X-Note: a" + std::string(1, '\0') + "b\r\nContent-Length: 0\r\n\r\n" + hidden, 400 },
        { "a NUL in the target", "GET /pro" + std::string(1, '\0') + "be HTTP/1.1\r\n" + host + "\r\n" + hidden, 400 },
        { "a bare CR in a header", post + "X-Note: a\rContent-Length: 0\r\n\r\n" + hidden, 400 },
        { "a bare CR ending a line", "GET /probe HTTP/1.1\r\nHost: 127.0.0.1\rX-Other: 1\r\n\r\n" + hidden, 400 },
        { "a folded header", post + "X-Note: a\r\n b\r\nContent-Length: 0\r\n\r\n" + hidden, 400 },
        { "a space before the colon", post + "Content-Length : " + n + "\r\n\r\n" + hidden, 400 },
        { "a bad request line", "GET  /probe HTTP/1.1\r\n" + host + "\r\n" + hidden, 400 },
        { "an unknown version", "GET /probe HTTP/2.0\r\n" + host + "\r\n" + hidden, 400 },
        { "a head too long", "GET /probe HTTP/1.1\r\nX-Big: " + std::string(40'000, 'x') + "\r\n\r\n", 431 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Exchange e = converse(server.port, c.bytes);
        EXPECT_TRUE(e.received.starts_with("HTTP/1.1 " + std::to_string(c.status) + " ")) << e.received.substr(0, 300);
        EXPECT_EQ(count_of(e.received, "HTTP/1.1 "), 1u) << e.received; // nothing after the refusal ran
        EXPECT_TRUE(e.closed);
    }

    // Well-framed forms of the same: a chunked form with extensions and a trailer, then the next
    // request on the same connection.
    char rest_size[32];
    std::snprintf(rest_size, sizeof rest_size, "0%zX", form.size() - 6);
    std::string chunked = post + "Transfer-Encoding: chunked\r\n\r\n" + "6;note=1\r\n" + form.substr(0, 6) + "\r\n" + rest_size
        + "\r\n" + form.substr(6) + "\r\n0\r\nX-Trailer: 1\r\n\r\n";
    Exchange e = converse(server.port, chunked + "GET /probe HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n");
    EXPECT_TRUE(e.received.starts_with("HTTP/1.1 200 ")) << e.received.substr(0, 300);
    EXPECT_EQ(body_of(e.received.substr(0, e.received.find("HTTP/1.1 204 "))), read_bytes(demo_dir() / "2/lingue.json"));
    EXPECT_EQ(count_of(e.received, "HTTP/1.1 204 "), 1u) << e.received;
    expect_the_server_settled(server, idle_kib, "after the framing errors");
}

// Sends an endless chunked body without waiting; stops at the first byte of an answer, at the
// end of the server's reading, or at `most` bytes. Returns what was answered and how much went.
std::pair<std::string, std::size_t> send_endless_chunked_body(int port, std::size_t most)
{
    RawConnection c(port);
    std::string head = "POST /APP/manager.php HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n";
    c.send(head);
    fcntl(c.fd(), F_SETFL, fcntl(c.fd(), F_GETFL) | O_NONBLOCK);
    std::string chunk = "10000\r\n" + std::string(0x10000, 'a') + "\r\n";
    std::size_t sent = 0;
    auto deadline = Clock::now() + 20s;
    while (sent < most && Clock::now() < deadline) {
        pollfd p { c.fd(), POLLIN | POLLOUT, 0 };
        if (poll(&p, 1, 100) <= 0)
            continue;
        if (p.revents & (POLLIN | POLLHUP | POLLERR))
            break;
        ssize_t n = ::send(c.fd(), chunk.data() + (sent % chunk.size()), chunk.size() - (sent % chunk.size()), MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += std::size_t(n);
    }
    fcntl(c.fd(), F_SETFL, fcntl(c.fd(), F_GETFL) & ~O_NONBLOCK);
    return { c.read_until([](auto& r) { return r.find("\r\n\r\n") != std::string::npos; }, 5s), sent };
}

TEST(HostileHttp, AnEndlessChunkedBodyIsCutAtTheLimitAndTheServerDoesNotGrow)
{
    ServerProgram server;
    ASSERT_GT(server.port, 0);
    long idle_kib = idle_size(server);
    ASSERT_GT(idle_kib, 0);

    // A gigabyte announced, three at once: each is refused at the body limit (1 MiB), long
    // before the gigabyte, and the server keeps none of it.
    constexpr std::size_t gigabyte = std::size_t(1) << 30;
    std::vector<std::thread> senders;
    std::pair<std::string, std::size_t> results[3];
    for (auto& r : results)
        senders.emplace_back([&r, &server] { r = send_endless_chunked_body(server.port, gigabyte); });
    for (auto& t : senders)
        t.join();
    for (auto& [answer, sent] : results) {
        EXPECT_TRUE(answer.starts_with("HTTP/1.1 413 ")) << answer.substr(0, 200);
        EXPECT_LT(sent, std::size_t(64) << 20);
    }
    expect_the_server_settled(server, idle_kib, "after the endless bodies");
}

TEST(HostileHttp, ClientsThatNeverReadCostABufferNotAWorker)
{
    ServerProgram server;
    ASSERT_GT(server.port, 0);
    const std::string picture = "/APP/DATA/2/mangiare/trattorie/da-gina/mappa/mappa.jpg";
    ASSERT_GT(fs::file_size(demo_dir() / picture.substr(5)), 50'000u);

    // 200 clients, each with 40 requests for a picture pipelined (more than the kernel holds
    // for a connection), none reading a byte.
    std::string requests;
    for (int i = 0; i < 40; ++i)
        requests += "GET " + picture + " HTTP/1.1\r\n" + host + "\r\n";
    std::vector<std::unique_ptr<RawConnection>> stuck;
    for (int i = 0; i < 200; ++i) {
        auto c = std::make_unique<RawConnection>(server.port, 4096);
        ASSERT_TRUE(c->ok());
        c->send(requests);
        stuck.push_back(std::move(c));
    }
    for (int round = 0; round < 10; ++round) {
        auto start = Clock::now();
        expect_a_normal_client_is_answered(server.port, "round " + std::to_string(round));
        EXPECT_LT(Clock::now() - start, 2s);
        std::this_thread::sleep_for(200ms);
    }
    stuck.clear();
    expect_a_normal_client_is_answered(server.port, "after the clients went");
}

}
}
