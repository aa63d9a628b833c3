// The deployment in deploy/: nginx in front of two guida-server processes, with HTTPS and
// HTTP/2 on a certificate the test makes, DATA served by nginx itself and the documents through
// its short cache, which keeps only the answers the servers mark valid. The headless player
// starts through it to the home, and does so again with one of the two servers stopped: once
// with every document asked of the servers, once from the cache.
#include "LoopbackPorts.h"
#include "ServerFixture.h"
#include "support/ChildProcess.h"

#include <nlohmann/json.hpp>

#include <regex>

namespace guida::test {

using ::test::ChildProcess;
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

std::string nginx_binary()
{
    for (const char* p : { "/usr/sbin/nginx", "/usr/local/sbin/nginx", "/usr/bin/nginx" })
        if (fs::exists(p))
            return p;
    return {};
}

// A guida-server process on a free port of its own; its first links answer is an error text.
struct ServerProcess {
    explicit ServerProcess(const fs::path& log)
        : process(std::string(GUIDA_BINARY_DIR) + "/server/guida-server",
              { "--content", demo_dir().string(), "--port", "0", "--quiet", "--fault", "action=GET_HOME_LINKS,times=1,body=Errore del database" }, log)
    {
        std::smatch m;
        std::string line = process.read_line();
        if (std::regex_match(line, m, std::regex(R"(listening on http://127\.0\.0\.1:(\d+))")))
            port = std::stoi(m[1]);
    }
    ChildProcess process;
    int port { 0 };
};

struct PlayerRun {
    std::string ready;
    Json state;
    std::string output;
};

PlayerRun run_player(const fs::path& dir, const std::string& name, const std::string& service, const fs::path& ca)
{
    fs::path script = dir / (name + ".txt");
    write_text(script, "ready 60\nstate\nquit\n");
    ChildProcess player(std::string(GUIDA_BINARY_DIR) + "/player/guida",
        { "--headless", "--service", service, "--probe", service + "/probe", "--ca", ca.string(), "--data",
            (dir / (name + "-data")).string(), "--script", script.string() },
        dir / (name + "-stderr.txt"));
    PlayerRun run;
    run.output = player.read_all(std::chrono::seconds(60));
    EXPECT_EQ(player.wait(), 0) << name;
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) {
        auto event = Json::parse(line, nullptr, false);
        if (!event.is_object())
            continue;
        if (event["event"] == "ready")
            run.ready = event.value("state", "");
        if (event["event"] == "state")
            run.state = event;
    }
    return run;
}

// The links document asked through nginx, as the app asks for it.
std::string links_through(const std::string& service, const fs::path& ca, const fs::path& dir)
{
    ChildProcess curl("/usr/bin/curl", { "-s", "--max-time", "20", "--cacert", ca.string(), "--data", "action=GET_HOME_LINKS&idcomune=2",
                                           service + "/APP/manager.php" },
        dir / "curl-stderr.txt");
    std::string body = curl.read_all(std::chrono::seconds(30));
    EXPECT_EQ(curl.wait(std::chrono::seconds(30)), 0) << read_bytes(dir / "curl-stderr.txt");
    return body;
}

TEST(NginxScaleOut, ThePlayerStartsThroughNginxAndOneServerMayStop)
{
    std::string nginx = nginx_binary();
    if (nginx.empty())
        GTEST_SKIP() << "nginx is not installed (scripts/setup-deps installs nginx-light)";
    TempDir dir;
    const fs::path root = dir.path();

    // A certificate for 127.0.0.1, made here; the player trusts it through --ca.
    ChildProcess openssl("/usr/bin/openssl",
        { "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1", "-addext",
            "subjectAltName=IP:127.0.0.1,DNS:localhost", "-keyout", (root / "key.pem").string(), "-out", (root / "cert.pem").string() },
        root / "openssl.txt");
    ASSERT_EQ(openssl.wait(std::chrono::seconds(30)), 0) << read_bytes(root / "openssl.txt");

    ServerProcess first(root / "first.txt"), second(root / "second.txt");
    ASSERT_GT(first.port, 0);
    ASSERT_GT(second.port, 0);

    int port = free_port();
    ASSERT_GT(port, 0);
    ChildProcess render(std::string(GUIDA_SOURCE_DIR) + "/deploy/make-nginx-conf",
        { "--content", demo_dir().string(), "--cert", (root / "cert.pem").string(), "--key", (root / "key.pem").string(),
            "--listen", "127.0.0.1:" + std::to_string(port), "--cache", (root / "cache").string(), "--document-ttl", "60s",
            "--upstream", "127.0.0.1:" + std::to_string(first.port), "--upstream", "127.0.0.1:" + std::to_string(second.port) },
        root / "render.txt");
    std::string conf = render.read_all();
    ASSERT_EQ(render.wait(), 0) << read_bytes(root / "render.txt");
    write_text(root / "guida.conf", conf);
    // nginx's own frame for the test: in the foreground, one process as this user, every file here.
    write_text(root / "nginx.conf",
        "daemon off;\nmaster_process off;\nworker_processes 1;\npid " + (root / "nginx.pid").string() + ";\nerror_log "
            + (root / "error.log").string() + " warn;\nevents { worker_connections 256; }\nhttp {\n"
            "  log_format guida '$request $server_protocol $status $upstream_addr $upstream_cache_status';\n"
            "  access_log " + (root / "access.log").string() + " guida;\n"
            "  client_body_temp_path " + (root / "body").string() + ";\n  proxy_temp_path " + (root / "proxy").string() + ";\n"
            "  fastcgi_temp_path " + (root / "fastcgi").string() + ";\n  uwsgi_temp_path " + (root / "uwsgi").string() + ";\n"
            "  scgi_temp_path " + (root / "scgi").string() + ";\n  include " + (root / "guida.conf").string() + ";\n}\n");
    ChildProcess server(nginx, { "-p", root.string(), "-c", (root / "nginx.conf").string() }, root / "nginx-stderr.txt");
    for (int i = 0; i < 500 && !accepts(port); ++i)
        usleep(10'000);
    ASSERT_TRUE(accepts(port)) << read_bytes(root / "nginx-stderr.txt") << read_bytes(root / "error.log");

    const std::string service = "https://127.0.0.1:" + std::to_string(port);
    // Each server's first links answer is an error text: nginx keeps only answers marked valid,
    // so the next request goes to a server again and the third one gets the document.
    std::vector<std::string> links;
    for (int i = 0; i < 3; ++i)
        links.push_back(links_through(service, root / "cert.pem", root));
    EXPECT_EQ(links[0], "Errore del database");
    EXPECT_TRUE(links[2].starts_with("[")) << "an error text was kept in the cache: " << links[2];

    PlayerRun both = run_player(root, "both", service, root / "cert.pem");
    EXPECT_EQ(both.ready, "ready") << both.output.substr(0, 4000);
    ASSERT_TRUE(both.state.is_object());
    EXPECT_FALSE(both.state["noConnection"].get<bool>());
    EXPECT_FALSE(both.state["loading"].get<bool>());
    EXPECT_FALSE(both.state["schede"].empty());

    first.process.signal(SIGTERM);
    EXPECT_EQ(first.process.wait(), 0);
    auto same_guide = [&](const PlayerRun& run, const std::string& name) {
        SCOPED_TRACE(name);
        EXPECT_EQ(run.ready, "ready") << run.output.substr(0, 4000);
        ASSERT_TRUE(run.state.is_object());
        for (auto field : { "liste", "lingue", "categories", "gallery" })
            EXPECT_EQ(run.state[field], both.state[field]) << field;
        // The service's own link names the host it was reached by.
        std::string links = run.state["links"].dump(), expected = both.state["links"].dump();
        for (std::size_t at; (at = links.find("https://localhost:")) != std::string::npos;)
            links.replace(at, 18, "https://127.0.0.1:");
        EXPECT_EQ(links, expected);
        ASSERT_EQ(run.state["schede"].size(), both.state["schede"].size());
        for (std::size_t i = 0; i < run.state["schede"].size(); ++i) // their local paths name each run's folder
            EXPECT_EQ(run.state["schede"][i]["titolo"], both.state["schede"][i]["titolo"]);
    };
    // Under another host name the cache has nothing: every document goes to the servers, one
    // of which is gone.
    same_guide(run_player(root, "one", "https://localhost:" + std::to_string(port), root / "cert.pem"), "one server, documents from it");
    same_guide(run_player(root, "cached", service, root / "cert.pem"), "one server, documents from the cache");

    server.signal(SIGQUIT);
    server.wait();

    // HTTP/2 all the way; pictures from nginx itself; documents of the second start from the
    // remaining server (the stopped one tried first and passed over), of the third from the cache.
    std::string log = read_bytes(root / "access.log");
    std::istringstream lines(log);
    int requests = 0, http2 = 0, data_from_upstream = 0, documents = 0, documents_cached = 0, passed_over = 0;
    for (std::string line; std::getline(lines, line);) {
        ++requests;
        http2 += line.find(" HTTP/2.0 ") != std::string::npos;
        if (line.starts_with("GET /APP/DATA/") && line.find(" 127.0.0.1:") != std::string::npos)
            ++data_from_upstream;
        if (line.starts_with("POST /APP/manager.php")) {
            ++documents;
            documents_cached += line.ends_with(" HIT");
            passed_over += line.find(":" + std::to_string(first.port) + ", ") != std::string::npos;
        }
    }
    EXPECT_GT(requests, 12) << log;
    EXPECT_EQ(http2, requests) << log;
    EXPECT_EQ(data_from_upstream, 0) << log;
    EXPECT_EQ(documents, 3 + 18) << log;
    EXPECT_EQ(documents_cached, 6) << log;
    EXPECT_GE(passed_over, 1) << "a document request met the stopped server\n" << log;
}

}
}
