// The guida-server program itself: argument handling, the "listening on" line that scripts
// read, the request log on standard error, and a clean stop on SIGTERM.
#include "ServerFixture.h"
#include "support/ChildProcess.h"

#include <algorithm>
#include <csignal>
#include <regex>

namespace guida::test {

using ::test::ChildProcess;

namespace {

// GUIDA_BINARY_DIR has to be defined by the build; the program must be built before these tests
// run.
std::string server_binary() { return std::string(GUIDA_BINARY_DIR) + "/server/guida-server"; }

// Starts guida-server with the given arguments. Its standard error is dropped unless a test names
// a file for it; tests that look at the log pass one and read it after the process has ended.
struct Process : ChildProcess {
    explicit Process(std::vector<std::string> args, const std::filesystem::path& stderr_file = "/dev/null")
        : ChildProcess(server_binary(), std::move(args), stderr_file)
    {
    }
};

TEST(GuidaServerProgram, CheckModeExitsByResult)
{
    ASSERT_TRUE(std::filesystem::exists(server_binary())) << server_binary();
    Process good({ "--check", demo_dir().string() });
    ASSERT_TRUE(good.started());
    EXPECT_EQ(good.read_all(), "ok\n");
    EXPECT_EQ(good.wait(), 0);

    TempDir broken;
    // The closing bracket of the array is left out, so the document fails as a whole and is
    // reported at the root, "$". The gallery file below parses, but its filename climbs out of the
    // folder, so that problem is reported at the exact element, "$[0].filename".
    write_text(broken.path() / "4/lingue.json", "[{\"idlingue\":\"1\",\"lingua\":\"italiano\"}");
    write_text(broken.path() / "4/home_gallery.json", R"([{"filename":"../x.jpg","timestamp":"1"}])");
    Process bad({ "--check", broken.path().string() });
    // The output is read to its end before wait(), so that a child with much to say cannot block
    // on a full pipe while the test waits for its exit.
    std::string out = bad.read_all();
    EXPECT_EQ(bad.wait(), 1);
    EXPECT_NE(out.find("4/lingue.json: $: does not parse"), std::string::npos) << out;
    EXPECT_NE(out.find("4/home_gallery.json: $[0].filename: path leaves the gallery folder"), std::string::npos) << out;
    EXPECT_EQ(out.find("ok"), std::string::npos);
}

TEST(GuidaServerProgram, RefusesAContentFolderItCannotServe)
{
    TempDir logs;
    auto log_file = logs.path() / "stderr.txt";
    TempDir dir;
    write_text(dir.path() / "a-file", "x");
    // One path that does not exist and one that is a regular file: both are refused with exit code
    // 1.
    for (auto folder : { std::string("/nonexistent-guida-content"), (dir.path() / "a-file").string() }) {
        Process p({ "--content", folder, "--port", "0" }, log_file);
        EXPECT_EQ(p.read_all(), ""); // never says it is listening
        EXPECT_EQ(p.wait(), 1) << folder;
        std::string log = read_bytes(log_file);
        // Exactly one line, in the second round too, although both rounds use the same log file:
        // each new process starts that file afresh.
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        EXPECT_NE(log.find(folder), std::string::npos) << log;
    }
}

TEST(GuidaServerProgram, LogsContentProblemsAtStartAndStrictRefuses)
{
    TempDir logs;
    auto log_file = logs.path() / "stderr.txt";
    TempDir broken;
    write_text(broken.path() / "4/lingue.json", "[{\"idlingue\":\"1\",\"lingua\":\"italiano\"}");

    // With --strict a content problem is fatal: it is logged, nothing is announced on standard
    // output, and the exit code is 1. The same folder without the option is served below, with the
    // problem only logged.
    Process strict({ "--content", broken.path().string(), "--port", "0", "--strict" }, log_file);
    EXPECT_EQ(strict.read_all(), "");
    EXPECT_EQ(strict.wait(), 1);
    std::string log = read_bytes(log_file);
    EXPECT_NE(log.find("content problem: 4/lingue.json: $: does not parse"), std::string::npos) << log;
    EXPECT_NE(log.find("not starting (--strict)"), std::string::npos) << log;

    Process lenient({ "--content", broken.path().string(), "--port", "0" }, log_file);
    // Waiting for this line makes sure that the server is up before the signal is sent.
    EXPECT_TRUE(lenient.read_line().starts_with("listening on http://127.0.0.1:"));
    lenient.signal(SIGTERM);
    EXPECT_EQ(lenient.wait(), 0);
    log = read_bytes(log_file);
    EXPECT_NE(log.find("content problem: 4/lingue.json: $: does not parse"), std::string::npos) << log;

    Process good({ "--content", demo_dir().string(), "--port", "0", "--strict", "--quiet" }, log_file);
    EXPECT_TRUE(good.read_line().starts_with("listening on http://127.0.0.1:"));
    good.signal(SIGTERM);
    EXPECT_EQ(good.wait(), 0);
    // Demands two things at once: the demo content has no problems, or --strict would have stopped
    // it, and --quiet leaves standard error empty.
    EXPECT_EQ(read_bytes(log_file), "");
}

TEST(GuidaServerProgram, RefusesArgumentsItCannotUse)
{
    // Wrong arguments exit with 2, which scripts can tell from the 1 for unusable content. The
    // empty list is refused because no content folder is named; "--content" alone lacks its value.
    for (std::vector<std::string> args : std::vector<std::vector<std::string>> {
             {}, { "--port", "1" }, { "--content" }, { "--content", "x", "--port", "abc" },
             { "--content", "x", "--fault", "status=abc" }, { "--colour" } }) {
        Process p(args);
        p.read_all();
        EXPECT_EQ(p.wait(), 2) << (args.empty() ? "(none)" : args[0]);
    }
}

TEST(GuidaServerProgram, HelpDescribesEveryOptionAndExitsZero)
{
    for (const char* flag : { "--help", "-h" }) {
        Process p({ flag });
        std::string out = p.read_all();
        EXPECT_EQ(p.wait(), 0) << flag;
        // This list is kept by hand, so a new option has to be added here to be covered.
        for (const char* option : { "--content", "--port", "--host", "--strict", "--fault", "--quiet", "--check", "--help" })
            EXPECT_NE(out.find(option), std::string::npos) << flag << " " << option;
    }
}

TEST(GuidaServerProgram, ServesLogsAndStopsOnSigterm)
{
    TempDir logs;
    auto log_file = logs.path() / "stderr.txt";
    Process p({ "--content", demo_dir().string(), "--port", "0", "--fault", "action=GET_COMUNI,status=500" }, log_file);
    std::string line = p.read_line();
    std::smatch m;
    // The whole line has to match, so nothing may follow the port. The match refers into line,
    // which must stay alive and unchanged until m[1] has been read.
    ASSERT_TRUE(std::regex_match(line, m, std::regex(R"(listening on http://127\.0\.0\.1:(\d+))"))) << line;
    int port = std::stoi(m[1]);

    httplib::Client c("127.0.0.1", port);
    auto lingue = c.Post("/APP/manager.php", httplib::Params { { "action", "GET_LINGUE" }, { "idcomune", "2" } });
    ASSERT_TRUE(lingue);
    EXPECT_EQ(lingue->status, 200);
    auto comuni = c.Post("/APP/manager.php", httplib::Params { { "action", "GET_COMUNI" }, { "idcomune", "2" } });
    ASSERT_TRUE(comuni);
    EXPECT_EQ(comuni->status, 500);
    auto flag = c.Get("/APP/DATA/lingue/italiano.png");
    ASSERT_TRUE(flag);
    // Written by hand on a raw socket because the two contradictory Content-Length headers are not
    // something an ordinary client sends.
    std::string refused = raw_exchange(port, "POST /APP/manager.php?x=1 HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 3\r\nContent-Length: 0\r\n\r\n");
    EXPECT_TRUE(refused.starts_with("HTTP/1.1 400 ")) << refused;

    p.signal(SIGTERM);
    EXPECT_EQ(p.wait(), 0);

    // Read only after the process has ended, so that the lines of all requests are in the file.
    std::string log = read_bytes(log_file);
    std::size_t lingue_bytes = read_bytes(demo_dir() / "2/lingue.json").size();
    // A log line holds method, path, action, status, body bytes and duration in ms, with "-" where
    // there is no action. The trailing space in the searched text keeps a longer number from
    // matching.
    EXPECT_NE(log.find("POST /APP/manager.php GET_LINGUE 200 " + std::to_string(lingue_bytes) + " "), std::string::npos) << log;
    EXPECT_NE(log.find("POST /APP/manager.php GET_COMUNI 500 "), std::string::npos) << log;
    EXPECT_NE(log.find("GET /APP/DATA/lingue/italiano.png - 200 " + std::to_string(flag->body.size()) + " "), std::string::npos) << log;
    EXPECT_TRUE(std::regex_search(log, std::regex(R"(GET_LINGUE 200 \d+ \d+ms)"))) << log;
    // A refused request has its own form of line, with the reason, and its path is logged without
    // the query "?x=1".
    EXPECT_NE(log.find("refused 400 POST /APP/manager.php: more than one Content-Length\n"), std::string::npos) << log;
}

TEST(GuidaServerProgram, QuietAndSigint)
{
    TempDir logs;
    auto log_file = logs.path() / "stderr.txt";
    Process p({ "--content", demo_dir().string(), "--port", "0", "--quiet" }, log_file);
    std::string line = p.read_line();
    ASSERT_TRUE(line.starts_with("listening on http://127.0.0.1:")) << line;
    int port = std::stoi(line.substr(line.rfind(':') + 1));
    httplib::Client c("127.0.0.1", port);
    ASSERT_TRUE(c.Get("/probe"));
    p.signal(SIGINT);
    EXPECT_EQ(p.wait(), 0);
    // The announcement on standard output survives --quiet, but the served probe and the SIGINT
    // stop leave no trace on standard error.
    EXPECT_EQ(read_bytes(log_file), "");
}

}
}
