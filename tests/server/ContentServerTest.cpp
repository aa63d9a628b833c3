/*
 * Sends HTTP requests to a running ContentServer through the ContentServerTest fixture and
 * compares the answers with the content files read straight from disk. The demo folder supplies
 * the expected bytes; tests that need other content fill a TempDir and hand it to start(), after
 * which server() and client() work on that folder. Documents come from POSTs to /APP/manager.php
 * with an action and an idcomune, while images, pages and the probe come from plain GETs. Later
 * tests turn to the server object itself: its request records, parallel clients, and stopping and
 * starting again.
 */
#include "ServerFixture.h"

#include <nlohmann/json.hpp>

#include <thread>

namespace guida::test {
namespace {

using Json = nlohmann::ordered_json;

// Repeats on the expected text the substitution the server makes in its documents. The 15 is the
// length of the placeholder: two braces, eleven characters, two braces. The search resumes where
// the url was just inserted, so the url must not contain the placeholder itself, or the loop would
// never end.
std::string with_service_url(std::string text, const std::string& url)
{
    for (auto at = text.find("{{SERVICE_URL}}"); at != std::string::npos; at = text.find("{{SERVICE_URL}}", at))
        text.replace(at, 15, url);
    return text;
}

TEST_F(ContentServerTest, AnswersEachDocumentOfTheDemo)
{
    // The root type is part of the contract: GET_STRUTTURA answers with an object, the other
    // actions with an array. The municipality is given per case because the interface texts are
    // checked for 1 as well as 2.
    struct Case {
        const char* action;
        const char* idcomune;
        const char* file;
        Json::value_t root;
    };
    const Case cases[] = {
        { "GET_STRUTTURA", "2", "2/struttura_comune.json", Json::value_t::object },
        { "GET_LINGUE", "2", "2/lingue.json", Json::value_t::array },
        { "GET_INTERFACE_TEXTS", "1", "1/home_interface.json", Json::value_t::array },
        { "GET_INTERFACE_TEXTS", "2", "2/home_interface.json", Json::value_t::array },
        { "GET_HOME_GALLERY", "2", "2/home_gallery.json", Json::value_t::array },
        { "GET_HOME_LINKS", "2", "2/links.json", Json::value_t::array },
        { "GET_COMUNI", "2", "2/config_comune.json", Json::value_t::array },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.action + std::string(" ") + c.idcomune);
        auto res = post(c.action, c.idcomune);
        ASSERT_TRUE(res) << httplib::to_string(res.error());
        EXPECT_EQ(res->status, 200);
        EXPECT_EQ(res->get_header_value("Content-Type"), "application/json");
        // A byte comparison, not a JSON one: apart from the service URL the server has to pass the
        // document through as stored, with its spacing and key order untouched.
        EXPECT_EQ(res->body, with_service_url(read_bytes(demo_dir() / c.file), server().base_url()));
        // With exceptions switched off, a body that does not parse gives a discarded value, whose
        // type differs from both expected roots. The next check then fails for this case and the
        // loop goes on with the others.
        auto doc = Json::parse(res->body, nullptr, false);
        EXPECT_EQ(doc.type(), c.root);
        EXPECT_GT(res->body.size(), 10u); // the app takes shorter answers for no answer
    }
}

TEST_F(ContentServerTest, FourthLinkPointsAtTheServiceItselfAndItsPageIsServed)
{
    auto res = post("GET_HOME_LINKS", "2");
    ASSERT_TRUE(res);
    // Parsed with exceptions on, unlike in the test above: broken JSON ends this test at once. The
    // size is asserted before links[3] is read, since indexing past the end of a const or short
    // array is no usable check.
    auto links = Json::parse(res->body);
    ASSERT_EQ(links.size(), 4u);
    std::string fourth = links[3].get<std::string>();
    // The stored link carries the placeholder; what arrives must already be the address of this
    // server, with the port it was given at start.
    EXPECT_EQ(fourth, server().base_url() + "/pages/eventi.html");
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(links[i].get<std::string>().starts_with("https://")) << links[i];

    // Following the link's path on the same server shows that the page is really there and not
    // merely well spelled in the document.
    auto page = client().Get("/pages/eventi.html");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_NE(page->body.find("<html"), std::string::npos);
}

TEST_F(ContentServerTest, MultipartFormIsReadLikeAnUrlEncodedOne)
{
    // The two empty strings are the file name and the content type. Left empty, they make each
    // item an ordinary form field, which the server must read just as it reads a urlencoded one.
    httplib::MultipartFormDataItems items = { { "action", "GET_LINGUE", "", "" }, { "idcomune", "2", "", "" } };
    auto res = client().Post("/APP/manager.php", items);
    ASSERT_TRUE(res);
    // Compared without with_service_url(), so lingue.json has to stay free of the placeholder for
    // this to hold.
    EXPECT_EQ(res->body, read_bytes(demo_dir() / "2/lingue.json"));
}

TEST_F(ContentServerTest, BadRequestsToTheScriptGetAShortTextThatIsNotJson)
{
    struct Case {
        const char* what;
        httplib::Params form;
    };
    // Each case breaks one thing. "2a" would pass if the leading digits were enough, "../2" would
    // reach an existing folder if the id were pasted into a path, and municipality 1 exists in the
    // demo but has no struttura_comune.json, so a good id with an absent document is covered too.
    const Case cases[] = {
        { "unknown action", { { "action", "GET_TUTTO" }, { "idcomune", "2" } } },
        { "no action", { { "idcomune", "2" } } },
        { "no municipality", { { "action", "GET_LINGUE" } } },
        { "unknown municipality", { { "action", "GET_LINGUE" }, { "idcomune", "99" } } },
        { "municipality not a number", { { "action", "GET_LINGUE" }, { "idcomune", "2a" } } },
        { "municipality escaping", { { "action", "GET_LINGUE" }, { "idcomune", "../2" } } },
        { "empty municipality", { { "action", "GET_LINGUE" }, { "idcomune", "" } } },
        { "document missing", { { "action", "GET_STRUTTURA" }, { "idcomune", "1" } } },
        { "action in the wrong case", { { "action", "get_lingue" }, { "idcomune", "2" } } },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto res = client().Post("/APP/manager.php", c.form);
        ASSERT_TRUE(res);
        // Script errors come with status 200, so a client has to recognise them by the body: it
        // begins with ERRORE, stays under 80 bytes and holds no bracket or brace that could be
        // taken for the start of JSON.
        EXPECT_EQ(res->status, 200);
        EXPECT_TRUE(res->body.starts_with("ERRORE")) << res->body;
        EXPECT_LT(res->body.size(), 80u);
        EXPECT_EQ(res->body.find_first_of("{["), std::string::npos);
        EXPECT_TRUE(res->get_header_value("Content-Type").starts_with("text/plain"));
    }
    // Still serving after all of them.
    auto good = post("GET_LINGUE", "2");
    ASSERT_TRUE(good);
    EXPECT_TRUE(good->body.starts_with("["));
}

TEST_F(ContentServerTest, ServesDataFilesWithTheirContentType)
{
    struct Case {
        const char* file;
        const char* type;
    };
    const Case cases[] = {
        { "lingue/italiano.png", "image/png" },
        { "2/home/Logo.png", "image/png" },
        { "2/gallery/panorama.jpg", "image/jpeg" },
        { "2/shop/mercato-settimanale/mappa/mappa.jpg", "image/jpeg" },
        { "2/eventi/sagra-castagna/programma sagra.pdf", "application/pdf" },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.file);
        // The expectation is read and checked for emptiness before the request, so that a missing
        // demo file is reported as such and an empty answer cannot pass by matching an empty
        // expectation.
        std::string expected = read_bytes(demo_dir() / "DATA" / c.file);
        ASSERT_FALSE(expected.empty()) << "demo file missing";
        auto res = client().Get("/APP/DATA/" + std::string(c.file)); // httplib writes the space as %20
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200);
        EXPECT_EQ(res->get_header_value("Content-Type"), c.type);
        EXPECT_EQ(res->body, expected);
    }
    auto missing = client().Get("/APP/DATA/2/gallery/nessuna.jpg");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
    // A folder that exists is answered like a file that does not: 404, with no listing.
    auto folder = client().Get("/APP/DATA/2/gallery");
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->status, 404);
}

TEST_F(ContentServerTest, ContentTypesByExtension)
{
    TempDir dir;
    // The upper-case JPG shows that the extension is compared without regard to case. An unknown
    // extension and a name without one both fall back to application/octet-stream.
    const std::pair<const char*, const char*> cases[] = {
        { "a.png", "image/png" }, { "a.JPG", "image/jpeg" }, { "a.jpeg", "image/jpeg" }, { "a.pdf", "application/pdf" },
        { "a.json", "application/json" }, { "a.html", "text/html; charset=utf-8" }, { "a.txt", "text/plain; charset=utf-8" },
        { "a.bin", "application/octet-stream" }, { "noextension", "application/octet-stream" },
    };
    for (auto& [name, type] : cases)
        write_text(dir.path() / "DATA" / name, "x");
    start(dir.path());
    for (auto& [name, type] : cases) {
        auto res = client().Get("/APP/DATA/" + std::string(name));
        ASSERT_TRUE(res) << name;
        EXPECT_EQ(res->get_header_value("Content-Type"), type) << name;
    }
}

TEST_F(ContentServerTest, PathsThatLeaveTheContentFolderAreRefused)
{
    // Two marker texts tell what leaked. SECRET stands in a file outside the content folder and in
    // lingue.json, which lies inside it but not below DATA; "fine" stands in the one file that may
    // be fetched, and only by its plain path.
    TempDir outside;
    write_text(outside.path() / "secret.txt", "SECRET");
    TempDir content;
    write_text(content.path() / "2" / "lingue.json", "[{\"idlingue\":\"1\",\"lingua\":\"SECRET\"}]");
    write_text(content.path() / "DATA" / "ok.txt", "fine");
    // Both links lie below DATA and have harmless names, so checking the text of the path cannot
    // catch them: the server has to look at where the path finally leads.
    std::filesystem::create_symlink(outside.path() / "secret.txt", content.path() / "DATA" / "link.txt");
    std::filesystem::create_symlink(outside.path(), content.path() / "DATA" / "linkdir");
    start(content.path());
    client().set_url_encode(false); // send the paths exactly as written

    // Covers dots and slashes, plain and percent-encoded, a doubled slash that could make the rest
    // an absolute path, and links. With %00 the name ends in .png as a string but would stop at
    // ok.txt for a C file call, which is why the loop also looks for "fine".
    const char* attempts[] = {
        "/APP/DATA/../2/lingue.json",
        "/APP/DATA/%2e%2e/2/lingue.json",
        "/APP/DATA/%2E%2E/%2E%2E/etc/passwd",
        "/APP/DATA/sub/../../2/lingue.json",
        "/APP/DATA//etc/passwd",
        "/APP/DATA/%2fetc/passwd",
        "/APP/DATA/ok.txt%00.png",
        "/APP/DATA/..%2f2/lingue.json",
        "/APP/DATA/link.txt",
        "/APP/DATA/linkdir/secret.txt",
        "/pages/../2/lingue.json",
        "/pages/%2e%2e/DATA/ok.txt",
    };
    for (auto path : attempts) {
        auto res = client().Get(path);
        ASSERT_TRUE(res) << path;
        EXPECT_TRUE(res->status == 403 || res->status == 404) << path << " gave " << res->status;
        EXPECT_EQ(res->body.find("SECRET"), std::string::npos) << path;
        EXPECT_EQ(res->body.find("fine"), std::string::npos) << path;
    }
    // The counterpart to the refusals: the same folder does serve its ordinary file, so the
    // attempts above did not fail merely because nothing is served.
    auto ok = client().Get("/APP/DATA/ok.txt");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->body, "fine");
}

TEST_F(ContentServerTest, ProbePolicyAndUnknownPaths)
{
    auto probe = client().Get("/probe");
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->status, 204);
    EXPECT_TRUE(probe->body.empty());

    // The policy and the accessibility statement, each from its page of the content folder.
    for (auto page : { "Policy.php", "Accessibilita.php" }) {
        SCOPED_TRACE(page);
        auto res = client().Get(std::string("/APP/Disclaimer/") + page + "?id=2");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200);
        EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=utf-8");
        EXPECT_NE(res->body.find("Castelvento"), std::string::npos);
        // No opening braces may be left over, which means that each placeholder of the page has
        // been filled in.
        EXPECT_EQ(res->body.find("{{"), std::string::npos);

        // The id decodes to a script tag. An id that is not a number gets 404 instead of being
        // written into the page.
        auto bad_id = client().Get(std::string("/APP/Disclaimer/") + page + "?id=%3Cscript%3E");
        ASSERT_TRUE(bad_id);
        EXPECT_EQ(bad_id->status, 404);
    }
    auto statement = client().Get("/APP/Disclaimer/Accessibilita.php?id=2");
    ASSERT_TRUE(statement);
    // The first phrase stops just before an accented letter, so the check does not depend on how
    // that letter is encoded in the page.
    for (auto part : { "Stato di conformit", "Contenuti non accessibili", "Segnalazioni", "Procedura di attuazione" })
        EXPECT_NE(statement->body.find(part), std::string::npos) << part;

    for (auto path : { "/", "/APP/", "/APP/other.php", "/pages/nessuna.html" }) {
        auto res = client().Get(path);
        ASSERT_TRUE(res) << path;
        EXPECT_EQ(res->status, 404) << path;
    }
}

TEST_F(ContentServerTest, GeneratedPolicyPageNamesTheMunicipality)
{
    TempDir dir;
    // This folder holds no page files, so the server must build both pages itself and take the
    // name from config_comune.json. The angle brackets in the name have to arrive as entities,
    // because the name is written into HTML.
    write_text(dir.path() / "7" / "config_comune.json", R"([{"idcomune":"7","nome":"Borgo <Alto>","onesignalappid":"x"}])");
    start(dir.path());
    auto named = client().Get("/APP/Disclaimer/Policy.php?id=7");
    ASSERT_TRUE(named);
    EXPECT_NE(named->body.find("Borgo &lt;Alto&gt;"), std::string::npos) << named->body;
    // Municipality 8 has no folder here, yet a well-formed id still gets a page with status 200,
    // unlike the malformed id in the test above.
    auto unnamed = client().Get("/APP/Disclaimer/Policy.php?id=8");
    ASSERT_TRUE(unnamed);
    EXPECT_EQ(unnamed->status, 200);
    EXPECT_NE(unnamed->body.find("8"), std::string::npos);
    auto statement = client().Get("/APP/Disclaimer/Accessibilita.php?id=7");
    ASSERT_TRUE(statement);
    EXPECT_EQ(statement->status, 200);
    EXPECT_NE(statement->body.find("Borgo &lt;Alto&gt;"), std::string::npos) << statement->body;
}

TEST_F(ContentServerTest, RecordsEveryRequestInOrder)
{
    // Each request is awaited before the next is sent, which fixes the order of the records. These
    // assertions only ask whether an answer came, so the 404 for none.png passes them.
    ASSERT_TRUE(post("GET_STRUTTURA", "2"));
    ASSERT_TRUE(client().Get("/APP/DATA/lingue/english.png"));
    ASSERT_TRUE(client().Get("/APP/DATA/2/none.png"));
    ASSERT_TRUE(post("GET_NIENTE", "2"));

    auto records = server().requests();
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].method, "POST");
    EXPECT_EQ(records[0].path, "/APP/manager.php");
    EXPECT_EQ(records[0].action, "GET_STRUTTURA");
    EXPECT_EQ(records[0].idcomune, "2");
    EXPECT_EQ(records[0].status, 200);
    // The record counts the bytes of the body, without the headers.
    EXPECT_EQ(records[0].bytes, read_bytes(demo_dir() / "2/struttura_comune.json").size());
    EXPECT_EQ(records[1].method, "GET");
    EXPECT_EQ(records[1].path, "/APP/DATA/lingue/english.png");
    EXPECT_EQ(records[1].action, "");
    EXPECT_EQ(records[1].bytes, read_bytes(demo_dir() / "DATA/lingue/english.png").size());
    EXPECT_EQ(records[2].status, 404);
    EXPECT_EQ(records[3].action, "GET_NIENTE");
    // The unknown action is recorded as it was sent, with the 200 that script errors carry.
    EXPECT_EQ(records[3].status, 200);
    for (auto& r : records)
        EXPECT_EQ(r.fault, "");

    server().clear_requests();
    EXPECT_TRUE(server().requests().empty());
    ASSERT_TRUE(client().Get("/probe"));
    ASSERT_EQ(server().requests().size(), 1u);
    EXPECT_EQ(server().requests()[0].status, 204);
}

TEST_F(ContentServerTest, ManyClientsAtOnce)
{
    constexpr int threads = 8, per_thread = 10;
    std::vector<std::thread> workers;
    std::atomic<int> good { 0 };
    for (int t = 0; t < threads; ++t) {
        // Each thread has its own client and so its own connection. Successes are counted in an
        // atomic instead of being asserted in the thread, and the total is checked once at the
        // end: 8 threads with 10 requests give 80.
        workers.emplace_back([&] {
            httplib::Client c("127.0.0.1", port());
            for (int i = 0; i < per_thread; ++i) {
                auto res = c.Post("/APP/manager.php", httplib::Params { { "action", "GET_LINGUE" }, { "idcomune", "2" } });
                if (res && res->status == 200 && res->body.starts_with("["))
                    ++good;
            }
        });
    }
    // The joins must come before the counts are read, and before good goes out of scope, since the
    // threads hold it by reference.
    for (auto& w : workers)
        w.join();
    EXPECT_EQ(good, threads * per_thread);
    EXPECT_EQ(server().requests().size(), std::size_t(threads * per_thread));
}

TEST_F(ContentServerTest, StopsAndStartsAgain)
{
    EXPECT_TRUE(server().running());
    EXPECT_EQ(server().base_url(), "http://127.0.0.1:" + std::to_string(port()));
    // A stopped server reports port 0 and an empty base_url, so an address read earlier must not
    // be reused after stop().
    server().stop();
    EXPECT_FALSE(server().running());
    EXPECT_EQ(server().port(), 0);
    EXPECT_EQ(server().base_url(), "");
    server().stop(); // twice is fine

    int again = server().start();
    ASSERT_GT(again, 0);
    EXPECT_EQ(server().start(), again); // already running
    // A restart may give another port, so this client is built from the value start() returned.
    httplib::Client c("127.0.0.1", again);
    auto res = c.Get("/probe");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 204);

    ContentServer other(demo_dir());
    int other_port = other.start();
    ASSERT_GT(other_port, 0);
    EXPECT_NE(other_port, again);
    // On a running server start() changes nothing and returns the port in use, also when it is
    // called with arguments.
    EXPECT_EQ(other.start("127.0.0.1", other_port), other_port);
    // The clash needs the other server still listening. It must end in -1, which also means that
    // the listening socket may not share its port: with SO_REUSEPORT on both sockets Linux would
    // let the second bind succeed.
    ContentServer clash(demo_dir());
    EXPECT_EQ(clash.start("127.0.0.1", other_port), -1); // port taken
}

TEST_F(ContentServerTest, ServiceUrlFollowsTheHostTheClientUsed)
{
    // The name is sent, not looked up: a machine may have no hosts file that says what localhost is.
    httplib::Client c("127.0.0.1", port());
    httplib::Headers host { { "Host", "localhost:" + std::to_string(port()) } };
    auto res = c.Post("/APP/manager.php", host, httplib::Params { { "action", "GET_HOME_LINKS" }, { "idcomune", "2" } });
    ASSERT_TRUE(res);
    // The quotes in the searched text pin the whole JSON string, so the host and port must come
    // from the Host header, with nothing before or after the link.
    EXPECT_NE(res->body.find("\"http://localhost:" + std::to_string(port()) + "/pages/eventi.html\""), std::string::npos) << res->body;
}

}
}
