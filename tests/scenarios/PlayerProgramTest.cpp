// The guida program itself, run as people run it: its options (a bad one is a clear message and
// exit code 2), --script FILE, and one run on the bundled demo against a guida-server of its own.
#include "ScenarioHarness.h"
#include "support/ChildProcess.h"

#include "player/PlayerOptions.h"

#include <functional>
#include <regex>

using namespace guida::scenario;
using guida::player::PlayerOptions;
using ::test::ChildProcess;

namespace {

namespace fs = std::filesystem;

// Points at a program in the build tree, so the tests start the binaries built with them and not
// an installed copy found through PATH.
std::string built_program(const std::string& relative) { return std::string(GUIDA_BINARY_DIR) + "/" + relative; }

// Calls parse_options directly, with no child process, so a failing row points at the parser and
// not at the program around it. Refused values are left to the next test, which needs the exit
// code and the printed message.
TEST(PlayerOptionsTable, EachOptionReachesItsField)
{
    struct Case {
        std::vector<std::string> args;
        std::function<bool(const PlayerOptions&)> holds;
    };
    // The first row passes no arguments and so pins the defaults. The exact == on dt expects the
    // very double that 1.0 / 60.0 gives; 0.5 and 1.5f are exact in binary.
    const Case cases[] = {
        { {}, [](auto& o) {
             return !o.headless && !o.real_time && !o.dev && !o.debug && !o.script && o.dt == 1.0 / 60.0 && o.width == 540
                 && o.height == 960 && !o.screen_reader && !o.ca_file;
         } },
        { { "--headless", "--dev", "--debug" }, [](auto& o) { return o.headless && o.dev && o.debug; } },
        { { "--service", "http://127.0.0.1:8080", "--probe", "https://example.org/ok" },
            [](auto& o) { return o.service == "http://127.0.0.1:8080" && o.probe == "https://example.org/ok"; } },
        { { "--comune", "12", "--data", "d", "--script", "-", "--shots", "s" },
            [](auto& o) { return o.comune == "12" && o.data == "d" && o.script == "-" && o.shots == "s"; } },
        { { "--dt", "0.5", "--size", "1080x1920" }, [](auto& o) { return o.dt == 0.5 && o.width == 1080 && o.height == 1920; } },
        { { "--headless", "--real-time" }, [](auto& o) { return o.headless && o.real_time; } },
        { { "--interfaces", "2", "--text-scale", "1.5" }, [](auto& o) { return o.interfaces == 2 && o.text_scale == 1.5f; } },
        { { "--ca", "/tmp/ca.pem", "--screen-reader" }, [](auto& o) { return o.ca_file == "/tmp/ca.pem" && o.screen_reader; } },
        // The last of a repeated option counts.
        { { "--comune", "1", "--comune", "3" }, [](auto& o) { return o.comune == "3"; } },
    };
    for (const Case& c : cases) {
        // Used as the label of a failing row; for the row without arguments it is empty.
        std::string joined;
        for (auto& a : c.args)
            joined += a + " ";
        SCOPED_TRACE(joined);
        std::string error;
        auto parsed = guida::player::parse_options(c.args, error);
        // This must be an ASSERT, because the next line dereferences the result, which holds
        // nothing when the arguments were refused.
        ASSERT_TRUE(parsed) << error;
        EXPECT_TRUE(c.holds(*parsed));
    }
}

// Every bad option through the program itself: exit code 2, one line that names the problem,
// then the usage; the guide does not start (nothing is written to its data folder).
TEST(PlayerProgram, ABadOptionIsAClearMessageAndExitCodeTwo)
{
    Scenario s; // for its folder only
    // The test never creates this folder, so finding it after the loop would mean that some run
    // got past its options.
    const fs::path data = s.folder() / "untouched";
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // A missing value and an empty one are different errors: "--service" at the end of the line
    // needs a value, while "--comune" with "" has one that is no number. Trailing text is refused
    // too, as in "0.1s", "2x" and "540x960px", and "10x10" is refused although its form is right.
    const Case cases[] = {
        { { "--bogus" }, "unknown argument --bogus" },
        { { "headless" }, "unknown argument headless" },
        { { "--service" }, "--service needs a value" },
        { { "--service", "127.0.0.1:8080" }, "--service takes an http or https address" },
        { { "--service", "ftp://example.org" }, "--service takes an http or https address" },
        { { "--probe", "http://" }, "--probe takes an http or https address" },
        { { "--comune", "due" }, "--comune takes a municipality number" },
        { { "--comune", "" }, "--comune takes a municipality number" },
        { { "--data", "" }, "--data takes a folder" },
        { { "--dt", "0" }, "--dt takes seconds between 0 and 1" },
        { { "--dt", "2" }, "--dt takes seconds between 0 and 1" },
        { { "--dt", "0.1s" }, "--dt takes seconds between 0 and 1" },
        { { "--size", "540" }, "--size takes WxH" },
        { { "--size", "10x10" }, "--size takes WxH" },
        { { "--size", "540x960px" }, "--size takes WxH" },
        { { "--interfaces", "0" }, "--interfaces takes a number from 1" },
        { { "--interfaces", "2x" }, "--interfaces takes a number from 1" },
        { { "--text-scale", "3" }, "--text-scale takes a factor from 1 to 2" },
        { { "--headless", "--script", (s.folder() / "no-such-script.txt").string() }, "cannot read " + (s.folder() / "no-such-script.txt").string() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // The row's own arguments go last. That keeps "--service" without a value at the very end
        // of the command line; with --data after it, there would be a next word that could pass
        // for its value.
        std::vector<std::string> argv { built_program("player/guida"), "--data", data.string() };
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        ChildProcess guida(argv, s.folder() / "stderr.txt");
        ASSERT_TRUE(guida.started());
        // Output is read to its end before the wait, so a child that prints a lot is not left
        // blocked on output nobody takes.
        std::string out = guida.read_all();
        EXPECT_EQ(guida.wait(), 2);
        EXPECT_EQ(out, "") << "no events";
        std::string err = guida.error_output();
        // Only the start is compared, newline included: the message must be the whole first line,
        // and the usage text after it can change freely.
        EXPECT_TRUE(err.starts_with("guida: " + c.message + "\n")) << err;
    }
    EXPECT_FALSE(fs::exists(data));

    // Asking for help is no error: the text comes on standard output with exit code 0, where a bad
    // option leaves standard output empty and returns 2.
    ChildProcess help({ built_program("player/guida"), "--help" }, s.folder() / "stderr.txt");
    std::string text = help.read_all();
    EXPECT_EQ(help.wait(), 0);
    EXPECT_TRUE(text.starts_with("usage: guida ")) << text;
    // Every command the driver reads is in the help, at the start of its own line.
    for (const char* command : { "frames", "seconds", "ready", "until", "tap", "click", "touch", "key", "type",
             "drag", "pinch", "wheel", "opener", "push-permission", "push-click", "webview-navigate",
             "browser-message", "dump", "state", "screenshot", "hide-text", "quit" })
        EXPECT_NE(text.find(std::string("\n  ") + command + " "), std::string::npos) << command;
}

// Turns the program's output into one JSON value per line. Parsing with exceptions off gives a
// discarded value for bad text, so a stray line, even an empty one, fails the test but is left out
// of the result, and the lines after it are still read.
std::vector<json> events_of(const std::string& out)
{
    std::vector<json> events;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        auto e = json::parse(line, nullptr, false);
        EXPECT_FALSE(e.is_discarded()) << "not a JSON line: " << line;
        if (!e.is_discarded())
            events.push_back(e);
    }
    return events;
}

// The whole program on the bundled demo: guida-server on a free port, the headless player with
// a script file, the events it prints.
TEST(PlayerProgram, RunsAScriptFileOnTheDemoAgainstGuidaServer)
{
    Scenario s; // for its folder only
    // Port 0 lets the system choose a free port, so runs side by side don't collide; the real
    // address is known only from what the server prints.
    ChildProcess server({ built_program("server/guida-server"), "--content", std::string(GUIDA_SOURCE_DIR) + "/content/demo", "--port", "0",
                            "--quiet" },
        s.folder() / "server.txt");
    ASSERT_TRUE(server.started());
    std::smatch found;
    // Reading this line also orders the two programs: the player is started once the server has
    // said that it is listening.
    std::string line = server.read_line();
    ASSERT_TRUE(std::regex_search(line, found, std::regex("listening on (http://[^ ]+)"))) << line << server.error_output();
    // A copy is taken because the match results only point into line.
    const std::string service = found[1];

    const fs::path script = s.folder() / "script.txt";
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the player opens it. The unknown command in the middle shows that a script survives a
    // bad line, and the state after quit must leave no event.
    std::ofstream(script) << "# the demo, as a citizen opens it\n"
                             "ready 60\n"
                             "tap BtnMangiare\n"
                             "until screens.voci true 5\n"
                             "state\n"
                             "not-a-command\n"
                             "tap BtnBackVoci\n"
                             "until screens.voci false 5\n"
                             "screenshot home.png\n"
                             "quit\n"
                             "state\n";
    // Service and probe both point at the local server, so the run doesn't depend on an outside
    // network.
    ChildProcess guida({ built_program("player/guida"), "--headless", "--script", script.string(), "--service", service, "--probe",
                           service + "/probe", "--data", (s.folder() / "data").string(), "--shots", (s.folder() / "shots").string() },
        s.folder() / "guida.txt");
    ASSERT_TRUE(guida.started());
    auto events = events_of(guida.read_all(std::chrono::seconds(120)));
    EXPECT_EQ(guida.wait(), 0) << guida.error_output();

    // Log and push events are dropped because the script doesn't ask for them. Of the eight
    // commands before quit, the two taps print nothing when they succeed, which leaves the six
    // kinds expected below.
    std::vector<std::string> kinds;
    for (auto& e : events)
        if (e["event"] != "log" && e["event"] != "push")
            kinds.push_back(e["event"]);
    EXPECT_EQ(kinds, (std::vector<std::string> { "ready", "until", "state", "error", "until", "screenshot" })) << "nothing after quit";
    // Gives null when no such event came; indexing that null yields another null, so the
    // comparisons below fail with a message instead of crashing.
    auto first = [&](const std::string& kind) {
        for (auto& e : events)
            if (e["event"] == kind)
                return e;
        return json {};
    };
    EXPECT_EQ(first("ready")["state"], "ready");
    EXPECT_EQ(first("until")["state"], "reached");
    // This state was printed between the two taps, while the list was still open, so voci is true
    // here although the script closes it later.
    json state = first("state");
    EXPECT_TRUE(state["screens"]["voci"]);
    EXPECT_FALSE(state["noConnection"]);
    EXPECT_FALSE(state["stack"].empty());
    EXPECT_EQ(first("error")["text"], "unknown command: not-a-command");
    EXPECT_TRUE(fs::exists(s.folder() / "shots" / "home.png"));
    EXPECT_TRUE(fs::exists(s.folder() / "data")) << "the guide kept its documents in the data folder it was given";

    // The server has no script to end it, so it is told to stop, and it must answer the signal
    // with an orderly exit.
    server.signal(SIGTERM);
    EXPECT_EQ(server.wait(), 0) << server.error_output();
}

}
