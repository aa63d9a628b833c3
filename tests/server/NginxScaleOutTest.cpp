// The deployment in deploy/: nginx in front of two guida-server processes, with HTTPS and
// HTTP/2 on a certificate the test makes, DATA served by nginx itself and the documents through
// its short cache, which keeps only the answers the servers mark valid. The headless player
// starts through it to the home, and does so again with one of the two servers stopped: once
// with every document asked of the servers, once from the cache.
#include "LoopbackPorts.h"
#include "ServerFixture.h"
#include "support/ChildProcess.h"

#include "engine/net/HttpClient.h"

#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include <regex>
#include <set>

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

// A guida-server process on a free port of its own, with any further options (faults).
struct ServerProcess {
    explicit ServerProcess(const fs::path& log, const fs::path& content = demo_dir(), const std::vector<std::string>& options = {})
        : process(std::string(GUIDA_BINARY_DIR) + "/server/guida-server", with(options, { "--content", content.string(), "--port", "0", "--quiet" }), log)
    {
        std::smatch m;
        std::string line = process.read_line();
        if (std::regex_match(line, m, std::regex(R"(listening on http://127\.0\.0\.1:(\d+))")))
            port = std::stoi(m[1]);
    }
    static std::vector<std::string> with(const std::vector<std::string>& options, std::vector<std::string> args)
    {
        args.insert(args.end(), options.begin(), options.end());
        return args;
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

// nginx with deploy/'s configuration on a free loopback port, in front of two guida-server
// processes over `content`, with a certificate made for it.
struct Deployment {
    explicit Deployment(const fs::path& content = demo_dir(), const std::vector<std::string>& server_options = {})
        : first(dir.path() / "first.txt", content, server_options)
        , second(dir.path() / "second.txt", content, server_options)
    {
        const fs::path& root = dir.path();
        ChildProcess openssl("/usr/bin/openssl",
            { "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1", "-addext",
                "subjectAltName=IP:127.0.0.1,DNS:localhost", "-keyout", (root / "key.pem").string(), "-out", (root / "cert.pem").string() },
            root / "openssl.txt");
        if (openssl.wait(std::chrono::seconds(30)) != 0) {
            problem = read_bytes(root / "openssl.txt");
            return;
        }
        if (first.port <= 0 || second.port <= 0) {
            problem = "a guida-server did not start";
            return;
        }
        port = free_port();
        ChildProcess render(std::string(GUIDA_SOURCE_DIR) + "/deploy/make-nginx-conf",
            { "--content", content.string(), "--cert", (root / "cert.pem").string(), "--key", (root / "key.pem").string(),
                "--listen", "127.0.0.1:" + std::to_string(port), "--cache", (root / "cache").string(), "--document-ttl", "60s",
                "--upstream", "127.0.0.1:" + std::to_string(first.port), "--upstream", "127.0.0.1:" + std::to_string(second.port) },
            root / "render.txt");
        std::string conf = render.read_all();
        if (render.wait() != 0) {
            problem = read_bytes(root / "render.txt");
            return;
        }
        write_text(root / "guida.conf", conf);
        // nginx's own frame for the test: in the foreground, one process as this user, every file here.
        write_text(root / "nginx.conf",
            "daemon off;\nmaster_process off;\nworker_processes 1;\npid " + (root / "nginx.pid").string() + ";\nerror_log "
                + (root / "error.log").string() + " warn;\nevents { worker_connections 256; }\nhttp {\n"
                "  log_format guida '$request $server_protocol $status $upstream_addr connection=$connection $upstream_cache_status';\n"
                "  access_log " + (root / "access.log").string() + " guida;\n"
                "  client_body_temp_path " + (root / "body").string() + ";\n  proxy_temp_path " + (root / "proxy").string() + ";\n"
                "  fastcgi_temp_path " + (root / "fastcgi").string() + ";\n  uwsgi_temp_path " + (root / "uwsgi").string() + ";\n"
                "  scgi_temp_path " + (root / "scgi").string() + ";\n  include " + (root / "guida.conf").string() + ";\n}\n");
        nginx = std::make_unique<ChildProcess>(nginx_binary(), std::vector<std::string> { "-p", root.string(), "-c", (root / "nginx.conf").string() },
            root / "nginx-stderr.txt");
        for (int i = 0; i < 500 && !accepts(port); ++i)
            usleep(10'000);
        if (!accepts(port))
            problem = read_bytes(root / "nginx-stderr.txt") + read_bytes(root / "error.log");
    }

    // Stops nginx, so that its access log is complete.
    std::string stop_and_read_log()
    {
        if (nginx) {
            nginx->signal(SIGQUIT);
            nginx->wait();
        }
        return read_bytes(dir.path() / "access.log");
    }

    std::string service() const { return "https://127.0.0.1:" + std::to_string(port); }
    fs::path cert() const { return dir.path() / "cert.pem"; }

    TempDir dir;
    ServerProcess first, second;
    int port { 0 };
    std::unique_ptr<ChildProcess> nginx;
    std::string problem; // why the deployment is not up, "" when it is
};

struct Fetched {
    long status { 0 };
    std::string head;
    std::string body;
};

// One request through nginx over HTTPS, trusting the deployment's certificate.
Fetched fetch(const Deployment& d, const std::string& path, const std::vector<std::string>& headers, const std::string* form = nullptr)
{
    Fetched f;
    CURL* curl = curl_easy_init();
    curl_slist* list = nullptr;
    for (auto& h : headers)
        list = curl_slist_append(list, h.c_str());
    auto append = +[](char* data, size_t size, size_t n, void* to) {
        static_cast<std::string*>(to)->append(data, size * n);
        return size * n;
    };
    std::string url = d.service() + path;
    std::string ca = d.cert().string();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CAINFO, ca.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, append);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &f.body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, append);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &f.head);
    if (form)
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, form->c_str());
    if (curl_easy_perform(curl) == CURLE_OK)
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &f.status);
    curl_slist_free_all(list);
    curl_easy_cleanup(curl);
    return f;
}

std::string cache_status(const Fetched& f)
{
    std::smatch m;
    return std::regex_search(f.head, m, std::regex("x-cache-status: *([A-Z]+)", std::regex::icase)) ? std::string(m[1]) : std::string();
}

TEST(NginxScaleOut, ThePlayerStartsThroughNginxAndOneServerMayStop)
{
    if (nginx_binary().empty())
        GTEST_SKIP() << "nginx is not installed (scripts/setup-deps installs nginx-light)";
    // Each server's first links answer is an error text.
    Deployment deployment(demo_dir(), { "--fault", "action=GET_HOME_LINKS,times=1,body=Errore del database" });
    ASSERT_EQ(deployment.problem, "");
    const fs::path root = deployment.dir.path();
    const std::string service = deployment.service();

    // nginx keeps only answers marked valid, so the next request goes to a server again and
    // the third one gets the document.
    const std::string links_form = "action=GET_HOME_LINKS&idcomune=2";
    std::vector<std::string> links;
    for (int i = 0; i < 3; ++i)
        links.push_back(fetch(deployment, "/APP/manager.php", {}, &links_form).body);
    EXPECT_EQ(links[0], "Errore del database");
    EXPECT_TRUE(links[2].starts_with("[")) << "an error text was kept in the cache: " << links[2];

    PlayerRun both = run_player(root, "both", service, deployment.cert());
    EXPECT_EQ(both.ready, "ready") << both.output.substr(0, 4000);
    ASSERT_TRUE(both.state.is_object());
    EXPECT_FALSE(both.state["noConnection"].get<bool>());
    EXPECT_FALSE(both.state["loading"].get<bool>());
    EXPECT_FALSE(both.state["schede"].empty());

    deployment.first.process.signal(SIGTERM);
    EXPECT_EQ(deployment.first.process.wait(), 0);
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
    same_guide(run_player(root, "one", "https://localhost:" + std::to_string(deployment.port), deployment.cert()),
        "one server, documents from it");
    same_guide(run_player(root, "cached", service, deployment.cert()), "one server, documents from the cache");

    // HTTP/2 all the way; pictures from nginx itself; documents of the second start from the
    // remaining server (the stopped one tried first and passed over), of the third from the cache.
    std::string log = deployment.stop_and_read_log();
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
            passed_over += line.find(":" + std::to_string(deployment.first.port) + ", ") != std::string::npos;
        }
    }
    EXPECT_GT(requests, 12) << log;
    EXPECT_EQ(http2, requests) << log;
    EXPECT_EQ(data_from_upstream, 0) << log;
    EXPECT_EQ(documents, 3 + 18) << log;
    EXPECT_EQ(documents_cached, 6) << log;
    EXPECT_GE(passed_over, 1) << "a document request met the stopped server\n" << log;
}

// The documents say how many streams a connection may carry; the engine's client then runs
// that many requests at once, beyond the 128 it assumes of a server that says nothing, and
// nginx takes them all on the one connection rather than curl opening more.
TEST(NginxScaleOut, TheClientRunsAsManyStreamsAsTheDocumentsAnnounceOnOneConnection)
{
    if (nginx_binary().empty())
        GTEST_SKIP() << "nginx is not installed (scripts/setup-deps installs nginx-light)";
    Deployment d;
    ASSERT_EQ(d.problem, "");
    engine::HttpSettings settings;
    settings.ca_file = d.cert().string();
    engine::HttpClient http(settings);
    auto finish = [&http] {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (http.busy() && std::chrono::steady_clock::now() < deadline)
            http.step(0.05);
    };

    engine::HttpRequest document = http.post_form(d.service() + "/APP/manager.php", { { "action", "GET_LINGUE" }, { "idcomune", "2" } });
    finish();
    ASSERT_TRUE(document.success()) << document.error_description();

    const std::size_t pictures = 300;
    ASSERT_GT(pictures, settings.max_streams_per_host + settings.high_priority_reserve);
    std::vector<engine::HttpRequest> requests;
    for (std::size_t i = 0; i < pictures; ++i)
        requests.push_back(http.get(d.service() + "/APP/DATA/lingue/italiano.png?" + std::to_string(i), engine::HttpBody::Text));
    EXPECT_EQ(http.queued(), 0u) << "the client kept requests back from a server that allows them";
    finish();
    std::size_t arrived = 0;
    for (auto& r : requests)
        arrived += r.success();
    EXPECT_EQ(arrived, pictures);

    std::string log = d.stop_and_read_log();
    std::istringstream lines(log);
    std::set<std::string> connections;
    std::size_t logged = 0;
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("GET /APP/DATA/lingue/italiano.png?"))
            continue;
        ++logged;
        EXPECT_NE(line.find(" HTTP/2.0 200 "), std::string::npos) << line;
        auto at = line.find("connection=");
        ASSERT_NE(at, std::string::npos) << line;
        connections.insert(line.substr(at, line.find(' ', at) - at));
    }
    EXPECT_EQ(logged, pictures);
    EXPECT_EQ(connections.size(), 1u) << log.substr(0, 4000);
}

TEST(NginxScaleOut, ARangeNeverTakesAServerDownAndABrokenDocumentIsNeverCached)
{
    if (nginx_binary().empty())
        GTEST_SKIP() << "nginx is not installed (scripts/setup-deps installs nginx-light)";
    TempDir content;
    write_text(content.path() / "2/lingue.json", read_bytes(demo_dir() / "2/lingue.json"));
    // Bracketed, and no document: a cache must not keep them.
    write_text(content.path() / "9/lingue.json", "{\"dati\": [1, 2,, ]}");
    write_text(content.path() / "9/struttura_comune.json", "{\"errore\":\"manutenzione in corso\"}");
    std::string data(1000, 'd');
    write_text(content.path() / "DATA/file.bin", data);
    Deployment d(content.path());
    ASSERT_EQ(d.problem, "");

    auto form = [](const std::string& action, const std::string& id) { return "action=" + action + "&idcomune=" + id; };
    const std::string lingue = form("GET_LINGUE", "2");
    for (auto range : { "bytes=1000-500000000", "bytes=2-57", "bytes=64-20000", "bytes=0-0" }) {
        SCOPED_TRACE(range);
        Fetched document = fetch(d, "/APP/manager.php", { std::string("Range: ") + range }, &lingue);
        EXPECT_EQ(document.status, 200);
        EXPECT_EQ(document.body, read_bytes(demo_dir() / "2/lingue.json"));
        Fetched missing = fetch(d, "/nothing", { std::string("Range: ") + range });
        EXPECT_EQ(missing.status, 404);
        EXPECT_EQ(missing.body, "Not found");
    }
    Fetched part = fetch(d, "/APP/DATA/file.bin", { "Range: bytes=2-57" });
    EXPECT_EQ(part.status, 206);
    EXPECT_EQ(part.body, data.substr(2, 56));
    EXPECT_EQ(fetch(d, "/APP/DATA/file.bin", { "Range: bytes=5000-" }).status, 416);
    // Both servers are still up and answer on their own.
    for (int port : { d.first.port, d.second.port }) {
        httplib::Client direct("127.0.0.1", port);
        auto probe = direct.Get("/probe");
        ASSERT_TRUE(probe) << port;
        EXPECT_EQ(probe->status, 204);
    }

    // The good document is kept; the broken ones go to a server every time.
    const std::string bad_lingue = form("GET_LINGUE", "9"), bad_structure = form("GET_STRUTTURA", "9");
    for (const std::string* body : { &lingue, &bad_lingue, &bad_structure }) {
        SCOPED_TRACE(*body);
        bool good = body == &lingue;
        Fetched once = fetch(d, "/APP/manager.php", {}, body);
        Fetched again = fetch(d, "/APP/manager.php", {}, body);
        EXPECT_EQ(once.status, 200);
        EXPECT_EQ(again.body, once.body);
        EXPECT_EQ(cache_status(again), good ? "HIT" : "MISS");
    }
    std::string log = d.stop_and_read_log();
    EXPECT_EQ(log.find(" 502 "), std::string::npos) << log;
    EXPECT_EQ(log.find(" 504 "), std::string::npos) << log;
}

}
}

namespace guida::test {

using ::test::ChildProcess;

namespace {

TEST(NginxScaleOut, ASubscriptionGoesToOneServerUncachedAndIsNeverTriedOnAnother)
{
    if (nginx_binary().empty())
        GTEST_SKIP() << "nginx is not installed (scripts/setup-deps installs nginx-light)";
    // Neither server has a state folder, so each answers 503: the very status on which a
    // document would be tried again on the next server.
    Deployment d;
    ASSERT_EQ(d.problem, "");
    const std::string form = "action=PUSH_SUBSCRIBE&idcomune=2&subscription=%7B%7D";
    for (int i = 0; i < 2; ++i) {
        Fetched answer = fetch(d, "/APP/manager.php?action=PUSH_SUBSCRIBE", {}, &form);
        EXPECT_EQ(answer.status, 503) << answer.body;
        EXPECT_EQ(cache_status(answer), "") << answer.head;
    }
    std::string log = d.stop_and_read_log();
    std::istringstream lines(log);
    int subscriptions = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.find("PUSH_SUBSCRIBE") == std::string::npos)
            continue;
        ++subscriptions;
        EXPECT_EQ(line.find(", "), std::string::npos) << "tried on more than one server: " << line;
    }
    EXPECT_EQ(subscriptions, 2) << log;
}

}
}
