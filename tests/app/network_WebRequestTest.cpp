// The service's transfers against a real content server: what each one hands its callback,
// which log line a failure leaves and under which gate, the probe, and what stopping does.
#include "network_fixture.h"

#include "server/FaultRule.h"

namespace network_test {
namespace {

using guida::FaultMode;
using guida::SETTINGS;
using Text = std::optional<std::string>;

// The content server answers this form with the bytes of 2/struttura_comune.json in its content
// folder, so a test that wants a body writes that file first. The "2" matches the idcomune that
// LoopTest::SetUp puts in SETTINGS and the folder that serve() and remote() use.
const guida::zb_WebRequest::Form form_of_structure { { "action", "GET_STRUTTURA" }, { "idcomune", "2" } };

// The tests share one pattern: start() hands a routine to m_caller, run_until() runs frames until
// it ends, and only then is the Outcome read. The Outcome lives in a shared_ptr that the
// recorder's lambda copies, so a callback arriving after the test has moved on still writes to
// live memory.
class NetworkWebRequest : public ServerTest {
protected:
    // Runs the probe to its end; nullopt when it never answered.
    std::optional<bool> online()
    {
        auto answer = std::make_shared<Outcome<bool>>();
        auto probe = start(m_service->IsOnline(recorder(answer)));
        // A second callback counts as no answer too. Because nullopt equals neither true nor
        // false, a test expecting false fails when the probe hangs, instead of taking the hang for
        // "offline".
        if (!run_until([&] { return probe.done(); }) || answer->calls != 1)
            return std::nullopt;
        return answer->value;
    }
};

TEST_F(NetworkWebRequest, PostSendsTheFormAndHandsOverTheDocument)
{
    write_file(content("2/struttura_comune.json"), R"({"schede":[]})");
    auto outcome = std::make_shared<Outcome<Text>>();
    LogCapture log;

    auto routine = start(m_service->PostData(SETTINGS::MANAGER_URL, form_of_structure, recorder(outcome)));
    EXPECT_EQ(outcome->calls, 0) << "nothing completes inside the starting call";
    // run_until tests the condition before each frame and gives up after 600 frames, so a stuck
    // transfer fails here and the checks below do not read a half-finished outcome.
    ASSERT_TRUE(run_until([&] { return routine.done(); }));

    EXPECT_EQ(outcome->calls, 1);
    EXPECT_EQ(outcome->value, Text(R"({"schede":[]})"));
    EXPECT_TRUE(log.lines.empty());
    auto seen = requests();
    // Exactly one record shows that the post was not repeated. It is an ASSERT because seen[0] is
    // read next.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].action, "GET_STRUTTURA");
    EXPECT_EQ(seen[0].idcomune, "2");
    // The end of the routine must also mean that the client has let go of the request.
    EXPECT_EQ(m_http->in_flight(), 0u);
}

TEST_F(NetworkWebRequest, PostErrorStatusGivesNullAndOneInfoLine)
{
    for (int status : { 404, 500 }) {
        SCOPED_TRACE(status);
        // The error page is a complete, readable body, so a null result shows that the status
        // decides and that the page's text does not reach the callback. In the second round the
        // 500 rule takes over from the 404 rule on the same path.
        m_server->set_fault(status_fault("/APP/manager.php", status, "<html>errore</html>"));
        auto outcome = std::make_shared<Outcome<Text>>();
        LogCapture log;

        auto routine = start(m_service->PostData(SETTINGS::MANAGER_URL, form_of_structure, recorder(outcome)));
        ASSERT_TRUE(run_until([&] { return routine.done(); }));

        EXPECT_EQ(outcome->calls, 1);
        EXPECT_EQ(outcome->value, std::nullopt);
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_EQ(log.lines[0].level, engine::LogLevel::Info);
        const std::string& line = log.lines[0].text;
        // The expected line is a description, a newline, then the address. For 404 the part before
        // the first newline must contain "404", and all that follows it must equal MANAGER_URL
        // exactly.
        auto nl = line.find('\n');
        ASSERT_NE(nl, std::string::npos);
        EXPECT_NE(line.substr(0, nl).find(std::to_string(status)), std::string::npos) << line;
        EXPECT_EQ(line.substr(nl + 1), SETTINGS::MANAGER_URL);
    }
}

TEST_F(NetworkWebRequest, EmptyBodyIsASuccessNotANull)
{
    // The "" is an optional that holds an empty text. That differs from leaving the argument out,
    // which gives the rule no body of its own.
    m_server->set_fault(status_fault("/APP/manager.php", 200, ""));
    auto outcome = std::make_shared<Outcome<Text>>();
    // This starting value is neither null nor empty, so both possible results can be told apart
    // from a callback that did not write.
    outcome->value = "untouched";
    LogCapture log;

    auto routine = start(m_service->PostData(SETTINGS::MANAGER_URL, form_of_structure, recorder(outcome)));
    ASSERT_TRUE(run_until([&] { return routine.done(); }));

    EXPECT_EQ(outcome->calls, 1);
    EXPECT_EQ(outcome->value, Text(""));
    // An empty body counts as a successful transfer but not as valid JSON, so a caller that parses
    // the text still needs this check after the null check.
    EXPECT_FALSE(SETTINGS::IsValidJson(outcome->value));
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(NetworkWebRequest, GetTextGivesTheBodyOrNullWithTheDescriptionAlone)
{
    serve("note.txt", "ciao");
    struct Case {
        std::string path;
        Text expected;
    };
    // Only note.txt was served, so missing.txt gets the server's own 404 without a fault rule.
    for (const Case& c : { Case { "note.txt", Text("ciao") }, Case { "missing.txt", std::nullopt } }) {
        SCOPED_TRACE(c.path);
        auto outcome = std::make_shared<Outcome<Text>>();
        LogCapture log;
        auto routine = start(m_service->GetText(remote(c.path), recorder(outcome)));
        ASSERT_TRUE(run_until([&] { return routine.done(); }));

        EXPECT_EQ(outcome->calls, 1);
        EXPECT_EQ(outcome->value, c.expected);
        // This asks whether a text is expected, not whether it is non-empty.
        if (c.expected) {
            EXPECT_TRUE(log.lines.empty());
        } else {
            ASSERT_EQ(log.infos().size(), 1u);
            EXPECT_TRUE(log.errors().empty());
            EXPECT_NE(log.infos()[0].find("404"), std::string::npos);
            // PostData puts the address on a second line; GetText does not, so a newline here
            // would mean that the two formats had been mixed.
            EXPECT_EQ(log.infos()[0].find('\n'), std::string::npos) << "the description alone";
        }
    }
}

TEST_F(NetworkWebRequest, GetTextAfterEveryFailureTriesAgainFromScratch)
{
    // The final 1 limits the rule to one request: the first GetText meets the 500 and the second
    // reaches the real file.
    m_server->set_fault(status_fault("/APP/DATA/2/note.txt", 500, std::nullopt, 1));
    serve("note.txt", "ciao");
    LogCapture log;
    std::vector<Text> got;
    for (int i = 0; i < 2; ++i) {
        auto outcome = std::make_shared<Outcome<Text>>();
        auto routine = start(m_service->GetText(remote("note.txt"), recorder(outcome)));
        ASSERT_TRUE(run_until([&] { return routine.done(); }));
        got.push_back(outcome->value);
    }
    EXPECT_EQ(got, (std::vector<Text> { std::nullopt, Text("ciao") }));
    // Two requests for two calls rule out both a hidden retry inside the first call and a
    // remembered failure answering the second.
    EXPECT_EQ(requests_for("/APP/DATA/2/note.txt"), 2u);
}

TEST_F(NetworkWebRequest, GetTextureGivesAReadableBitmapOrNull)
{
    // The sizes are not square, so swapped width and height would show. finta.png arrives with a
    // good status and a picture's name but holds HTML, so only decoding can reject it.
    serve("foto/a.png", png_of(7, 5));
    serve("foto/a.jpg", jpg_of(9, 4));
    serve("foto/finta.png", "<html>non una foto</html>");
    struct Case {
        std::string path;
        int width, height; // 0: null
    };
    for (const Case& c : { Case { "foto/a.png", 7, 5 }, Case { "foto/a.jpg", 9, 4 }, Case { "foto/finta.png", 0, 0 },
             Case { "foto/none.png", 0, 0 } }) {
        SCOPED_TRACE(c.path);
        auto outcome = std::make_shared<Outcome<std::optional<engine::Bitmap>>>();
        LogCapture log;
        auto routine = start(m_service->GetTexture(remote(c.path), recorder(outcome)));
        ASSERT_TRUE(run_until([&] { return routine.done(); }));

        EXPECT_EQ(outcome->calls, 1);
        // A width of 0 marks the rows that expect null.
        if (c.width) {
            ASSERT_TRUE(outcome->value.has_value());
            EXPECT_EQ(outcome->value->width, c.width);
            EXPECT_EQ(outcome->value->height, c.height);
            // Four bytes per pixel: 7 x 5 gives 140 bytes and 9 x 4 gives 144. Colours are not
            // compared here because JPEG does not keep them exactly.
            EXPECT_EQ(outcome->value->rgba.size(), std::size_t(c.width * c.height * 4));
            EXPECT_TRUE(engine::image::encode_png(*outcome->value).ok()) << "pixels stay readable";
            EXPECT_TRUE(log.lines.empty());
        } else {
            EXPECT_FALSE(outcome->value.has_value());
            // A body that cannot be decoded and a 404 are reported alike: one info line with a
            // description and no address.
            ASSERT_EQ(log.infos().size(), 1u);
            EXPECT_TRUE(log.errors().empty());
            EXPECT_FALSE(log.infos()[0].empty());
            EXPECT_EQ(log.infos()[0].find('\n'), std::string::npos);
        }
    }
}

TEST_F(NetworkWebRequest, GetSpriteMakesAPictureOfTheDownload)
{
    serve("foto/icona.png", png_of(12, 8));
    auto outcome = std::make_shared<Outcome<engine::PicturePtr>>();
    LogCapture log;

    auto routine = start(m_service->GetSprite(remote("foto/icona.png"), recorder(outcome)));
    ASSERT_TRUE(run_until([&] { return routine.done(); }));

    EXPECT_EQ(outcome->calls, 1);
    ASSERT_TRUE(outcome->value);
    EXPECT_EQ(outcome->value->rect(), (engine::PictureRect { 0, 0, 12, 8 }));
    EXPECT_EQ(outcome->value->source(), remote("foto/icona.png"));
    // PNG is lossless, so all 12 x 8 x 4 = 384 bytes must come back equal to the generated
    // gradient.
    EXPECT_EQ(outcome->value->bitmap().rgba, gradient(12, 8).rgba);
    EXPECT_TRUE(log.lines.empty());
}

// A picture address that answers 200 with something else, and one that answers 404: null in
// every environment, the error line only in the development environment.
TEST_F(NetworkWebRequest, GetSpriteFailureLogsOnlyInTheDevelopmentEnvironment)
{
    // The text opens with a GIF signature, so a check of the first bytes alone could be fooled;
    // the decode has to fail.
    serve("foto/finta.png", "GIF89a? no: just text");
    for (const std::string path : { "foto/finta.png", "foto/assente.png" }) {
        for (bool dev : { false, true }) {
            SCOPED_TRACE(path + (dev ? " dev" : " device"));
            // The flag is global and outlives a round, so each round sets it explicitly; TearDown
            // puts it back to false.
            engine::environment::set_dev_environment(dev);
            auto outcome = std::make_shared<Outcome<engine::PicturePtr>>();
            LogCapture log;
            auto routine = start(m_service->GetSprite(remote(path), recorder(outcome)));
            ASSERT_TRUE(run_until([&] { return routine.done(); }));

            // The Outcome's picture starts out null, so it is this count that proves the null was
            // delivered.
            EXPECT_EQ(outcome->calls, 1);
            EXPECT_EQ(outcome->value, nullptr);
            if (!dev) {
                EXPECT_TRUE(log.lines.empty());
                continue;
            }
            ASSERT_EQ(log.errors().size(), 1u);
            EXPECT_TRUE(log.infos().empty());
            const std::string line = log.errors()[0];
            ASSERT_TRUE(line.ends_with("\n" + remote(path))) << line;
            // The line must be longer than the newline plus the address, which leaves at least one
            // character of description in front.
            EXPECT_GT(line.size(), remote(path).size() + 1) << "a description comes first";
        }
    }
}

TEST_F(NetworkWebRequest, ProbeAnsweredWithNoContentIsOnline)
{
    LogCapture log;
    EXPECT_EQ(online(), true);
    EXPECT_EQ(requests_for("/probe"), 1u);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(NetworkWebRequest, AProbeThatGetsNoAnswerLetsTheFramesRunAndSaysOffline)
{
    // A bare listening socket lets the system complete the connection, but no code here accepts it
    // or writes an answer. A closed port would not do, because a refusal ends the probe without
    // any waiting.
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::listen(listener, 4);
    // The port was left at 0, so bind picked a free one; getsockname reads it back for the address
    // below.
    socklen_t size = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
    SETTINGS::PROBE_URL = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";

    auto answer = std::make_shared<Outcome<bool>>();
    auto before = frame();
    auto probe = start(m_service->IsOnline(recorder(answer)));
    EXPECT_FALSE(probe.done()) << "the starting call does not wait for the answer";
    EXPECT_EQ(answer->calls, 0);
    ASSERT_TRUE(run_until([&] { return probe.done(); }));
    // The client's probe timeout is 2 s in this fixture, roughly 120 frames of 1/60 s. A probe
    // that blocked the loop would end within a frame or two, far from 10.
    EXPECT_GT(frame() - before, 10u) << "frames ran while the probe waited";
    // The value starts as false, so the result below only means something together with this
    // count.
    EXPECT_EQ(answer->calls, 1);
    EXPECT_FALSE(answer->value);
    ::close(listener);
}

TEST_F(NetworkWebRequest, ProbeWithAnErrorStatusIsOffline)
{
    // The server does answer here, so this shows that reaching it is not enough: an error status
    // also means offline.
    m_server->set_fault(status_fault("/probe", 503));
    LogCapture log;
    EXPECT_EQ(online(), false);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(NetworkWebRequest, OfflineDeviceGetsNullsAndAQuietProbe)
{
    // This must come before remote() is called below, since it changes the service address that
    // remote() builds on.
    go_offline();
    {
        // The inner scope ends this capture before the next one starts, so the probe and the
        // transfers are judged separately.
        LogCapture log;
        EXPECT_EQ(online(), false);
        EXPECT_TRUE(log.lines.empty());
    }

    auto text = std::make_shared<Outcome<Text>>();
    auto picture = std::make_shared<Outcome<engine::PicturePtr>>();
    // Seeding a real picture makes the later null visible as something the callback wrote.
    picture->value = engine::Picture::from_bitmap(gradient(1, 1));
    LogCapture log;
    auto post = start(m_service->PostData(SETTINGS::MANAGER_URL, form_of_structure, recorder(text)));
    auto sprite = start(m_service->GetSprite(remote("foto/icona.png"), recorder(picture)));
    ASSERT_TRUE(run_until([&] { return post.done() && sprite.done(); }));

    EXPECT_EQ(text->calls, 1);
    EXPECT_EQ(text->value, std::nullopt);
    EXPECT_EQ(picture->calls, 1);
    EXPECT_EQ(picture->value, nullptr);
    ASSERT_EQ(log.infos().size(), 1u) << "the post's line; the picture's is for the development environment";
    EXPECT_TRUE(log.infos()[0].ends_with("\n" + SETTINGS::MANAGER_URL));
    // The content server is still running, so an empty log shows that both transfers went to the
    // dead port.
    EXPECT_TRUE(requests().empty());
}

// A server that accepts and then says nothing, and one that closes in the middle of the body:
// the transfer ends as a failure within the bound and its routine ends.
TEST_F(NetworkWebRequest, SilentOrBrokenServerEndsAsAFailure)
{
    serve("foto/icona.png", png_of(40, 40));
    write_file(content("2/struttura_comune.json"), R"({"schede":[1,2,3,4,5,6,7,8,9]})");
    LogCapture log;
    // The fixture's client allows 2 s to connect and 1 s of low speed, well inside the ten seconds
    // or so that run_until waits. For CloseMidBody, the part already received must not be handed
    // over as a text or a picture.
    for (FaultMode mode : { FaultMode::Silence, FaultMode::CloseMidBody }) {
        SCOPED_TRACE(int(mode));
        m_server->set_fault(mode_fault("/APP/manager.php", mode));
        m_server->set_fault(mode_fault("/APP/DATA/2/foto/icona.png", mode));
        auto text = std::make_shared<Outcome<Text>>();
        auto picture = std::make_shared<Outcome<engine::PicturePtr>>();
        auto post = start(m_service->PostData(SETTINGS::MANAGER_URL, form_of_structure, recorder(text)));
        auto sprite = start(m_service->GetSprite(remote("foto/icona.png"), recorder(picture)));
        ASSERT_TRUE(run_until([&] { return post.done() && sprite.done(); }));

        EXPECT_EQ(text->calls, 1);
        EXPECT_EQ(text->value, std::nullopt);
        EXPECT_EQ(picture->calls, 1);
        EXPECT_EQ(picture->value, nullptr);
        EXPECT_EQ(m_http->in_flight(), 0u);
    }
}

// The caller goes away while the picture is on its way: no callback, ever, and the request is
// let go at once instead of running on in the client.
TEST_F(NetworkWebRequest, StoppingTheCallerCancelsTheTransferWithoutACallback)
{
    // Silence keeps the request open, so each round below stops the caller while the transfer is
    // really under way.
    m_server->set_fault(mode_fault("/APP/DATA/2/foto/icona.png", FaultMode::Silence));
    enum class Stop { Handle, HideCaller, RemoveCaller };
    for (Stop how : { Stop::Handle, Stop::HideCaller, Stop::RemoveCaller }) {
        SCOPED_TRACE(int(how));
        // Without this, the second round would start with a count of 1 from the first, and the
        // wait below would end before its own request had reached the server.
        m_server->clear_requests();
        auto outcome = std::make_shared<Outcome<engine::PicturePtr>>();
        auto routine = start(m_service->GetSprite(remote("foto/icona.png"), recorder(outcome)));
        ASSERT_TRUE(run_until([&] { return requests_for("/APP/DATA/2/foto/icona.png") == 1; }));
        ASSERT_EQ(m_http->in_flight(), 1u);

        switch (how) {
        case Stop::Handle: routine.stop(); break;
        case Stop::HideCaller: m_caller_node->set_shown(false); break;
        // Removal destroys the node and its Caller, so m_caller_node and m_caller must not be used
        // again until both are replaced below. The routine handle can still be asked for its
        // state.
        case Stop::RemoveCaller: m_caller_node->remove(engine::Removal::Now); break;
        }
        // The extra frames give a late callback the chance to arrive and be counted.
        run_frames(3);

        EXPECT_TRUE(routine.done());
        // done() is also true after a normal end; stopped() tells the two apart.
        EXPECT_TRUE(routine.stopped());
        EXPECT_EQ(m_http->in_flight(), 0u);
        EXPECT_EQ(outcome->calls, 0);

        if (how == Stop::HideCaller) {
            // The next round starts its routine on this same caller, so it has to be shown again
            // first.
            m_caller_node->set_shown(true);
        } else if (how == Stop::RemoveCaller) {
            m_caller_node = &m_loop->root().add_child("Caller");
            m_caller = &m_caller_node->add_component<Caller>();
        }
    }
}

// SpriteFromTexture2D is static and needs neither a loop nor a server, so this is a plain TEST.
TEST(NetworkPictureRule, CoversTheWholeBitmapPivotAtTheCentreHundredPixelsPerUnit)
{
    struct Case {
        int width, height;
    };
    for (Case c : { Case { 640, 480 }, Case { 1, 1 }, Case { 3, 1000 } }) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        auto picture = guida::zb_WebRequest::SpriteFromTexture2D(engine::Bitmap(c.width, c.height), "origine");
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->rect(), (engine::PictureRect { 0, 0, float(c.width), float(c.height) }));
        // The pivot is a fraction of the picture, not a pixel position: 640 x 480 gives 0.5 and
        // 0.5, not 320 and 240.
        EXPECT_EQ(picture->pivot().x, 0.5f);
        EXPECT_EQ(picture->pivot().y, 0.5f);
        // At this scale a 640 x 480 picture measures 6.4 x 4.8 units.
        EXPECT_EQ(picture->pixels_per_unit(), 100.0f);
        EXPECT_EQ(picture->source(), "origine");
    }
}

}
}
