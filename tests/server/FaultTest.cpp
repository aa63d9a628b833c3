/*
 * Tests fault rules in two steps: first FaultRule alone, as text that is parsed, described and
 * matched against a path and an action, then rules set on a running server and observed from the
 * client's side. A rule can change status or body, delay or slow the answer, hold it at a gate,
 * stay silent or break off half-way. The server tests also read the request records, which name
 * the rule that was applied. Several of them hold a request open in a second thread and check that
 * stop() or open_gate() lets it go.
 */
#include "ServerFixture.h"

#include <chrono>

namespace guida::test {
namespace {

TEST(FaultRuleParse, ReadsEveryKey)
{
    struct Case {
        const char* spec;
        FaultRule expected;
    };
    // Builds the expected rule from a default one, so a key that the spec does not mention is
    // compared with its default and a parser that sets too much is caught.
    auto rule = [](auto fill) {
        FaultRule r;
        fill(r);
        return r;
    };
    const Case cases[] = {
        { "action=GET_STRUTTURA,status=500", rule([](FaultRule& r) { r.action = "GET_STRUTTURA"; r.status = 500; }) },
        { "path=/APP/DATA/2/x.png,body=garbage", rule([](FaultRule& r) { r.path = "/APP/DATA/2/x.png"; r.body = "garbage"; }) },
        { "path=/APP/DATA/*,delay_ms=250,times=2", rule([](FaultRule& r) { r.path = "/APP/DATA/*"; r.delay_ms = 250; r.times = 2; }) },
        { "action=GET_LINGUE,silence", rule([](FaultRule& r) { r.action = "GET_LINGUE"; r.mode = FaultMode::Silence; }) },
        { "close_mid_body,action=GET_COMUNI", rule([](FaultRule& r) { r.action = "GET_COMUNI"; r.mode = FaultMode::CloseMidBody; }) },
        { "status=503,body=<html>a, b, c</html>", rule([](FaultRule& r) { r.status = 503; r.body = "<html>a, b, c</html>"; }) },
        { "action=GET_LINGUE,body=", rule([](FaultRule& r) { r.action = "GET_LINGUE"; r.body = ""; }) },
        { "action=GET_STRUTTURA,trickle_bps=2", rule([](FaultRule& r) { r.action = "GET_STRUTTURA"; r.trickle_bps = 2; }) },
        { "action = GET_LINGUE , status = 500 , times=1 ", rule([](FaultRule& r) { r.action = "GET_LINGUE"; r.status = 500; r.times = 1; }) },
        { " path=/APP/DATA/* , body= <p>x, y</p>", rule([](FaultRule& r) { r.path = "/APP/DATA/*"; r.body = " <p>x, y</p>"; }) },
        { "", FaultRule {} },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.spec);
        auto parsed = FaultRule::parse(c.spec);
        ASSERT_TRUE(parsed) << parsed.error();
        EXPECT_EQ(parsed->action, c.expected.action);
        EXPECT_EQ(parsed->path, c.expected.path);
        EXPECT_EQ(parsed->status, c.expected.status);
        EXPECT_EQ(parsed->body, c.expected.body);
        EXPECT_EQ(parsed->delay_ms, c.expected.delay_ms);
        EXPECT_EQ(parsed->trickle_bps, c.expected.trickle_bps);
        EXPECT_EQ(parsed->mode, c.expected.mode);
        EXPECT_EQ(parsed->times, c.expected.times);
        // describe() reads back as the same rule
        auto again = FaultRule::parse(parsed->describe());
        ASSERT_TRUE(again);
        EXPECT_EQ(again->describe(), parsed->describe());
    }
}

TEST(FaultRuleParse, RefusesBadSpecs)
{
    // Besides non-numbers and unknown keys this covers 42, which is a number but no HTTP status, a
    // flag given a value, a key without one, and a trickle rate of zero or less. Spaces inside a
    // key or a number are refused, although spaces around them are allowed.
    for (auto spec : { "status=abc", "status=42", "status=", "delay_ms=-5", "times=x", "colour=red", "action", "silence=1", "trickle_bps=0", "trickle_bps=-2", "sta tus=500", "status=5 00" }) {
        auto parsed = FaultRule::parse(spec);
        EXPECT_FALSE(parsed) << spec;
        EXPECT_FALSE(parsed.error().empty()) << spec;
    }
}

TEST(FaultRuleMatch, ByActionPathOrPrefix)
{
    FaultRule by_action;
    by_action.action = "GET_LINGUE";
    EXPECT_TRUE(by_action.matches("/APP/manager.php", "GET_LINGUE"));
    EXPECT_FALSE(by_action.matches("/APP/manager.php", "GET_COMUNI"));
    // A plain file request has an empty action, which a rule for an action must not match.
    EXPECT_FALSE(by_action.matches("/APP/DATA/x.png", ""));

    // A star at the end makes the path a prefix; without it the path has to be equal, so "/probe"
    // does not match "/probe2" further down.
    FaultRule by_prefix;
    by_prefix.path = "/APP/DATA/2/*";
    EXPECT_TRUE(by_prefix.matches("/APP/DATA/2/gallery/a.jpg", ""));
    EXPECT_FALSE(by_prefix.matches("/APP/DATA/lingue/italiano.png", ""));

    FaultRule exact;
    exact.path = "/probe";
    EXPECT_TRUE(exact.matches("/probe", ""));
    EXPECT_FALSE(exact.matches("/probe2", ""));

    // A rule with neither action nor path matches any request.
    EXPECT_TRUE(FaultRule {}.matches("/anything", "ANY"));
}

// Adds nothing to the fixture; it only gives the server tests of this file a suite name of their
// own.
class ServerFaultTest : public ContentServerTest { };

TEST_F(ServerFaultTest, StatusOverrideHitsOnlyItsAction)
{
    server().set_fault(FaultRule::parse("action=GET_STRUTTURA,status=500").value());
    auto hit = post("GET_STRUTTURA", "2");
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->status, 500);
    EXPECT_TRUE(hit->body.starts_with("{")); // status only: the document still comes
    auto other = post("GET_LINGUE", "2");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->status, 200);

    auto records = server().requests();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].status, 500);
    // The record keeps the text of the rule that was applied, in the form describe() gives; a
    // request that no rule touched has an empty one.
    EXPECT_EQ(records[0].fault, "action=GET_STRUTTURA,status=500");
    EXPECT_EQ(records[1].fault, "");

    server().clear_faults();
    auto after = post("GET_STRUTTURA", "2");
    ASSERT_TRUE(after);
    EXPECT_EQ(after->status, 200);
}

TEST_F(ServerFaultTest, BodyReplacement)
{
    struct Case {
        const char* spec;
        const char* request_path;
        const char* body;
        const char* type;
    };
    // The replacement brings its own content type: an HTML text is sent as text/html and anything
    // else here as text/plain, whatever the requested file was. The last case shows that "body="
    // is a real, empty replacement and not the same as giving no body, which would leave the file
    // in place.
    const Case cases[] = {
        { "path=/APP/DATA/2/gallery/panorama.jpg,body=garbage", "/APP/DATA/2/gallery/panorama.jpg", "garbage", "text/plain; charset=utf-8" },
        { "path=/APP/DATA/2/*,status=500,body=<html><body>Errore</body></html>", "/APP/DATA/2/home/Logo.png",
            "<html><body>Errore</body></html>", "text/html; charset=utf-8" },
        { "path=/APP/DATA/lingue/*,body=", "/APP/DATA/lingue/deutsch.png", "", "text/plain; charset=utf-8" },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.spec);
        // Each case runs with its own rule alone, so that one left over from the case before
        // cannot answer first.
        server().clear_faults();
        server().set_fault(FaultRule::parse(c.spec).value());
        auto res = client().Get(c.request_path);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->body, c.body);
        EXPECT_EQ(res->get_header_value("Content-Type"), c.type);
    }

    server().clear_faults();
    server().set_fault(FaultRule::parse("action=GET_HOME_LINKS,body=[]").value());
    auto links = post("GET_HOME_LINKS", "2");
    ASSERT_TRUE(links);
    EXPECT_EQ(links->status, 200);
    EXPECT_EQ(links->body, "[]");
}

TEST_F(ServerFaultTest, DelayHoldsTheAnswerBack)
{
    server().set_fault(FaultRule::parse("action=GET_LINGUE,delay_ms=300").value());
    // Taken from the steady clock, which an adjustment of the system time cannot move.
    auto begin = std::chrono::steady_clock::now();
    auto res = post("GET_LINGUE", "2");
    auto waited = std::chrono::steady_clock::now() - begin;
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->body, read_bytes(demo_dir() / "2/lingue.json"));
    EXPECT_GE(waited, std::chrono::milliseconds(300)); // a floor, not a speed target

    // A client that gives up first sees a read failure.
    server().set_fault(FaultRule::parse("action=GET_LINGUE,delay_ms=3000").value());
    client().set_read_timeout(1);
    auto given_up = post("GET_LINGUE", "2");
    EXPECT_FALSE(given_up);
}

TEST_F(ServerFaultTest, TrickleSendsTheWholeAnswerSlowlyAndTheLogTellsWhen)
{
    const std::string body = read_bytes(demo_dir() / "2/lingue.json");
    // A rate at which the answer takes about half a second.
    int bps = std::max(20, int(body.size() * 2));
    // The rate counts bytes per second. At twice the body size, a body of 300 bytes goes out at
    // 600 per second and takes 0.5 s, so the 400 ms asked for below leave some margin. The minimum
    // of 20 only matters for a body under 10 bytes.
    server().set_fault(FaultRule::parse("action=GET_LINGUE,trickle_bps=" + std::to_string(bps)).value());
    auto begin = std::chrono::steady_clock::now();
    auto res = post("GET_LINGUE", "2");
    auto waited = std::chrono::steady_clock::now() - begin;
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->body, body);
    EXPECT_GE(waited, std::chrono::milliseconds(400)); // a floor, not a speed target

    auto records = server().requests();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].fault, "action=GET_LINGUE,trickle_bps=" + std::to_string(bps));
    // Both times belong to the one request: its start is set, and its end may not lie before it.
    EXPECT_GT(records[0].start_ms, 0);
    EXPECT_LE(records[0].start_ms, records[0].end_ms);
}

TEST_F(ServerFaultTest, AGateHoldsTheAnswerUntilTheTestOpensIt)
{
    FaultRule rule;
    rule.action = "GET_LINGUE";
    rule.gate = "lingue";
    server().set_fault(rule);
    EXPECT_EQ(server().faults()[0].describe(), "action=GET_LINGUE,gate=lingue");

    // Filled by the other thread and read only after asking.join(), so no lock is needed.
    std::optional<httplib::Result> res;
    std::thread asking([&] { res.emplace(post("GET_LINGUE", "2")); });
    // Waits until the request has really reached the gate. The wait is limited to 2000 rounds of
    // at least 1 ms, so a request that never arrives fails the check after it instead of hanging
    // the test.
    for (int i = 0; i < 2000 && server().waiting_at("lingue") == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(server().waiting_at("lingue"), 1u);
    // A gated request gets its record only once it is answered, unlike a silenced one, which is
    // recorded while it is still held.
    EXPECT_TRUE(server().requests().empty()) << "not answered while the gate is shut";
    server().open_gate("lingue");
    asking.join();
    ASSERT_TRUE(res && *res);
    EXPECT_EQ((*res)->status, 200);
    EXPECT_EQ((*res)->body, read_bytes(demo_dir() / "2/lingue.json"));
    EXPECT_EQ(server().waiting_at("lingue"), 0u);

    // A gate nobody opens is opened by stop().
    rule.gate = "never";
    server().set_fault(rule);
    httplib::Client other("127.0.0.1", port());
    std::thread held([&] { (void)other.Post("/APP/manager.php", "action=GET_LINGUE&idcomune=2", "application/x-www-form-urlencoded"); });
    for (int i = 0; i < 2000 && server().waiting_at("never") == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(server().waiting_at("never"), 1u);
    // If stop() left the gate shut, the held request would not finish and the join below would not
    // return.
    server().stop();
    held.join();
    EXPECT_EQ(server().waiting_at("never"), 0u);
}

TEST_F(ServerFaultTest, SilenceNeverAnswersAndStopStillReturns)
{
    server().set_fault(FaultRule::parse("action=GET_STRUTTURA,silence").value());
    client().set_read_timeout(1);
    auto res = post("GET_STRUTTURA", "2");
    ASSERT_FALSE(res);
    // The error has to be a failed read: the connection was made and the request sent, but no
    // answer came.
    EXPECT_EQ(res.error(), httplib::Error::Read);

    auto records = server().requests();
    ASSERT_EQ(records.size(), 1u);
    // Status 0 marks a request that was taken in but got no answer.
    EXPECT_EQ(records[0].status, 0);
    EXPECT_EQ(records[0].action, "GET_STRUTTURA");

    // Another request meanwhile is served normally.
    httplib::Client other("127.0.0.1", port());
    auto probe = other.Get("/probe");
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->status, 204);

    // stop() wakes the held request instead of waiting out the hold.
    server().stop();
    EXPECT_FALSE(server().running());
}

// Connections that say nothing (one opened and silent, one that sent half a request line, one
// kept alive after its answer) and a silenced request do not hold stop() for their time-outs.
TEST_F(ServerFaultTest, StopReturnsPromptlyWithSilentConnections)
{
    // Opens a bare TCP connection to the server, sends the given bytes if there are any and
    // returns the descriptor, which the caller has to close. It uses EXPECT because the ASSERT
    // macros leave with a plain return, which a lambda returning a value does not allow.
    auto connect_raw = [&](const std::string& first_bytes) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr {};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(std::uint16_t(port()));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        if (!first_bytes.empty()) {
            EXPECT_EQ(write(fd, first_bytes.data(), first_bytes.size()), ssize_t(first_bytes.size()));
        }
        return fd;
    };
    int silent = connect_raw("");
    int half = connect_raw("GET /pro");
    ASSERT_TRUE(client().Get("/probe")) << "the client keeps its connection open";
    server().set_fault(FaultRule::parse("path=/APP/DATA/*,silence").value());
    // The port is copied before the thread starts, as port() belongs to the fixture and the server
    // is stopped while this thread runs. The read time-out of 30 s makes sure that it is stop()
    // that ends the request and not the client giving up.
    std::thread held([port = port()] {
        httplib::Client c("127.0.0.1", port);
        c.set_read_timeout(30);
        (void)c.Get("/APP/DATA/2/gallery/panorama.jpg");
    });
    // Two records mean that the probe is answered and the silenced request has arrived, so all
    // four connections are in place before the stop is timed.
    for (int i = 0; i < 500 && server().requests().size() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(server().requests().size(), 2u);

    auto started = std::chrono::steady_clock::now();
    server().stop();
    auto took = std::chrono::steady_clock::now() - started;
    // The bound lies below one second so that waiting out even one of the time-outs would exceed
    // it.
    EXPECT_LT(took, std::chrono::milliseconds(900)) << "their time-outs are a second and more";
    EXPECT_FALSE(server().running());
    held.join();
    // Closed only now, because stop() had to be measured with both connections still open.
    close(silent);
    close(half);
}

TEST_F(ServerFaultTest, CloseMidBodySendsHalfOfWhatItAnnounces)
{
    const std::string path = "/APP/DATA/2/gallery/panorama.jpg";
    const std::string full = read_bytes(demo_dir() / "DATA/2/gallery/panorama.jpg");
    ASSERT_GT(full.size(), 1000u);
    server().set_fault(FaultRule::parse("path=" + path + ",close_mid_body").value());

    // Read from a raw socket, since httplib's client reports a short body as an error and would
    // not show what did arrive.
    std::string answer = raw_exchange(port(), "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    auto end_of_headers = answer.find("\r\n\r\n");
    ASSERT_NE(end_of_headers, std::string::npos) << answer.substr(0, 200);
    std::string headers = answer.substr(0, end_of_headers);
    std::string body = answer.substr(end_of_headers + 4);
    // The headers announce the full size although only half follows; that is how a client can tell
    // that the answer was cut.
    EXPECT_NE(headers.find("Content-Length: " + std::to_string(full.size())), std::string::npos) << headers;
    // Half is rounded down: a file of 1001 bytes would send 500.
    EXPECT_EQ(body.size(), full.size() / 2);
    EXPECT_EQ(body, full.substr(0, full.size() / 2));

    auto res = client().Get(path);
    EXPECT_FALSE(res); // httplib's client sees the short body as a failed read

    auto records = server().requests();
    // Only the first record matters here, that of the raw request; it counts the bytes sent, not
    // those announced.
    ASSERT_GE(records.size(), 1u);
    EXPECT_EQ(records[0].bytes, full.size() / 2);

    // The document script can be cut the same way.
    server().set_fault(FaultRule::parse("action=GET_STRUTTURA,close_mid_body").value());
    EXPECT_FALSE(post("GET_STRUTTURA", "2"));
}

TEST_F(ServerFaultTest, TimesLimitsARuleToTheNextRequests)
{
    server().set_fault(FaultRule::parse("action=GET_COMUNI,status=500,times=2").value());
    std::vector<int> statuses;
    for (int i = 0; i < 4; ++i) {
        auto res = post("GET_COMUNI", "2");
        ASSERT_TRUE(res);
        statuses.push_back(res->status);
    }
    // The rule answers two requests and is then used up. It also leaves the list, so faults() is
    // empty without a call to clear_faults().
    EXPECT_EQ(statuses, (std::vector<int> { 500, 500, 200, 200 }));
    EXPECT_TRUE(server().faults().empty());
}

TEST_F(ServerFaultTest, FirstMatchingRuleWinsAndSameTargetReplaces)
{
    // Both rules match Logo.png. The one set first decides, so the answer is 404 and not 500;
    // borgo.jpg is matched by the prefix alone and gets 500.
    server().set_fault(FaultRule::parse("path=/APP/DATA/2/home/Logo.png,status=404").value());
    server().set_fault(FaultRule::parse("path=/APP/DATA/2/*,status=500").value());
    auto logo = client().Get("/APP/DATA/2/home/Logo.png");
    ASSERT_TRUE(logo);
    EXPECT_EQ(logo->status, 404);
    auto other = client().Get("/APP/DATA/2/gallery/borgo.jpg");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->status, 500);

    // The same path again replaces the first rule in its place instead of adding a third. If the
    // new rule went to the end of the list, the prefix rule would come before it and the answer
    // would be 500, not 410.
    server().set_fault(FaultRule::parse("path=/APP/DATA/2/home/Logo.png,status=410").value());
    EXPECT_EQ(server().faults().size(), 2u);
    auto replaced = client().Get("/APP/DATA/2/home/Logo.png");
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->status, 410);
}

TEST_F(ServerFaultTest, RuleWithoutTargetHitsEverything)
{
    server().set_fault(FaultRule::parse("status=503,body=<html>manutenzione</html>").value());
    auto doc = post("GET_LINGUE", "2");
    // Without a rule the probe answers 204, so its 503 shows that a rule without a target reaches
    // beyond the document script.
    auto probe = client().Get("/probe");
    ASSERT_TRUE(doc);
    ASSERT_TRUE(probe);
    EXPECT_EQ(doc->status, 503);
    EXPECT_EQ(probe->status, 503);
    EXPECT_EQ(doc->body, "<html>manutenzione</html>");
}

}
}
