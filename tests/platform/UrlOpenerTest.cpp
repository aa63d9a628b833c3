/*
 * Checks the address rule and the two openers that apply it. The recording opener notes what it
 * was asked to open, while the desktop one starts a real program, for which most of these tests
 * substitute shell scripts in a temporary folder. Since such a script runs as a separate process,
 * its traces in files may be read only after wait_all() or after reap() has collected it. The
 * shared address table runs through both openers, and captured log lines show that a refusal or
 * failure is reported.
 */
#include "support/LogCapture.h"
#include "TempDir.h"
#include "UrlCases.h"

#include "engine/platform/DesktopUrlOpener.h"
#include "engine/platform/RecordingUrlOpener.h"
#include "engine/platform/UrlRule.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <sstream>

namespace {

using test::LogCapture;
using test::TempDir;

// The line break at the end of a text adds no empty line, and an empty text gives an empty list.
std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// An opener script that appends its argument count and each argument to a log, one a line
// (the rule refuses line breaks, so an argument cannot span lines).
std::filesystem::path argv_recorder(const TempDir& dir)
{
    // Quoting "$@" and "$a" keeps an argument with spaces whole, so a split address would show up
    // as a higher argc. The >> appends, so successive runs collect in one log.
    return dir.script("opener", "{ printf 'argc=%s\\n' \"$#\"; for a in \"$@\"; do printf 'arg=%s\\n' \"$a\"; done; } >> '"
                                    + (dir / "argv.log").string() + "'\n");
}

// A scheme begins with a letter, goes on with letters, digits, plus, minus or dot, and ends at the
// colon. An empty result stands for no scheme, whether the colon is missing, as in "no-colon", or
// the part before it is malformed, as in "1abc:x".
TEST(UrlRule, SchemeIsLowerCasedAndMustOpenTheAddress)
{
    struct Case {
        std::string url;
        std::string scheme;
    };
    for (auto& c : std::vector<Case> { { "HTTPS://x", "https" }, { "tel:1", "tel" }, { "a+b-c.d:x", "a+b-c.d" },
             { "no-colon", "" }, { "1abc:x", "" }, { " http://x", "" }, { "", "" }, { ":x", "" }, { "ht tp://x", "" } })
        EXPECT_EQ(engine::url_rule::scheme(c.url), c.scheme) << c.url;
}

// Each offending byte becomes \x and two hex digits. e2 82 ac is a whole character and stays,
// while e2 82 alone is cut short and is escaped. c2 85 is valid UTF-8 but a control character, so
// both its bytes are escaped. Existing backslashes are left as they are.
TEST(UrlRule, PrintableEscapesControlsAndBrokenUtf8Only)
{
    using namespace std::string_literals;
    struct Case {
        std::string text;
        std::string printed;
    };
    for (auto& c : std::vector<Case> {
             { "https://example.it/città", "https://example.it/città" },
             { "a\nb\rc\td", "a\\x0ab\\x0dc\\x09d" },
             { "nul\0here"s, "nul\\x00here" },
             { "del\x7f", "del\\x7f" },
             { "esc\x1b[2J", "esc\\x1b[2J" },
             { "c1\xc2\x85x", "c1\\xc2\\x85x" },
             { "bad\xff", "bad\\xff" },
             { "cut\xe2\x82", "cut\\xe2\\x82" },
             { "euro\xe2\x82\xac", "euro\xe2\x82\xac" },
             { "back\\slash", "back\\slash" },
         })
        EXPECT_EQ(engine::url_rule::printable(c.text), c.printed) << test::shown(c.text);
}

// Each row is asked twice, once through is_allowed() and once by really opening, so the two cannot
// drift apart.
TEST(RecordingUrlOpener, AppliesTheSchemeRule)
{
    engine::RecordingUrlOpener opener;
    std::vector<std::string> observed;
    opener.set_observer([&](const std::string& url) { observed.push_back(url); });

    for (auto& c : test::url_cases()) {
        SCOPED_TRACE(test::shown(c.url));
        EXPECT_EQ(engine::UrlOpener::is_allowed(c.url), c.opener);
        // A new capture for each row, so lines of earlier rows don't count.
        LogCapture log;
        // One opener serves the whole table, so what the previous row left must be cleared first.
        opener.clear();
        observed.clear();
        opener.open(c.url);
        if (c.opener) {
            EXPECT_EQ(opener.opened(), std::vector<std::string> { c.url });
            EXPECT_EQ(observed, std::vector<std::string> { c.url });
            EXPECT_TRUE(log.lines.empty());
        } else {
            EXPECT_TRUE(opener.opened().empty());
            EXPECT_TRUE(observed.empty());
            // The log must hold exactly this one line, with the address in its escaped form.
            std::vector<LogCapture::Line> expected { { engine::LogLevel::Error, "URL rifiutato: " + engine::url_rule::printable(c.url) } };
            EXPECT_EQ(log.lines, expected);
        }
    }
}

// An address opened twice is listed twice, and a refusal leaves no gap or placeholder in the list.
TEST(RecordingUrlOpener, KeepsOrderAndSkipsRefusedOnes)
{
    LogCapture log;
    engine::RecordingUrlOpener opener;
    opener.open("tel://0123");
    opener.open("javascript:void(0)");
    opener.open("https://example.it");
    opener.open("tel://0123");
    EXPECT_EQ(opener.opened(), (std::vector<std::string> { "tel://0123", "https://example.it", "tel://0123" }));
    EXPECT_EQ(log.errors(), std::vector<std::string> { "URL rifiutato: javascript:void(0)" });
}

TEST(RecordingUrlOpener, ReportsRefusedFailedAndOpened)
{
    LogCapture log;
    engine::RecordingUrlOpener opener;
    using R = engine::UrlOpener::Result;
    std::vector<R> results;
    auto hear = [&](R r) { results.push_back(r); };
    opener.open("https://example.it", hear);
    opener.open("file:///etc/passwd", hear);
    // From here on opening fails, but the address has passed the rule, so it is still listed in
    // opened(). The refused one is not, which tells the two outcomes apart.
    opener.set_fails(true);
    opener.open("tel://0123", hear);
    EXPECT_EQ(results, (std::vector<R> { R::Opened, R::Refused, R::Failed }));
    EXPECT_EQ(opener.opened(), (std::vector<std::string> { "https://example.it", "tel://0123" }));
}

// The address carries a line break followed by text shaped like a log entry of its own. Escaping
// turns the break into \x0a, so the log gets one line and not two.
TEST(RecordingUrlOpener, RefusalLogLineStaysOneLine)
{
    LogCapture log;
    engine::RecordingUrlOpener opener;
    opener.open("javascript:alert(1)\n[error] finto\r\x1b[0m");
    // ASSERT, because the next line reads the first element.
    ASSERT_EQ(log.errors().size(), 1u);
    EXPECT_EQ(log.errors()[0], "URL rifiutato: javascript:alert(1)\\x0a[error] finto\\x0d\\x1b[0m");
}

// The same table against a real process: an allowed address must reach the program byte for byte,
// and a refused one must start nothing.
TEST(DesktopUrlOpener, AppliesTheSchemeRuleAndPassesTheAddressUnchanged)
{
    TempDir dir;
    engine::DesktopUrlOpener opener(argv_recorder(dir).string());
    std::vector<std::string> expected;
    for (auto& c : test::url_cases()) {
        SCOPED_TRACE(test::shown(c.url));
        LogCapture log;
        opener.open(c.url);
        // The script may already have finished here, but it counts as running until it is
        // collected, so the number does not depend on timing.
        EXPECT_EQ(opener.running(), c.opener ? 1u : 0u);
        // The log is written by the other process, so it can be read only after that has ended.
        opener.wait_all();
        if (c.opener) {
            // The list grows along with the appended log. A refused row adds nothing to it, so the
            // comparison below also proves that no opener ran for that row.
            expected.push_back("argc=1");
            expected.push_back("arg=" + c.url);
            EXPECT_TRUE(log.lines.empty());
        } else {
            EXPECT_EQ(log.errors(), std::vector<std::string> { "URL rifiutato: " + engine::url_rule::printable(c.url) });
        }
        EXPECT_EQ(lines_of(TempDir::read(dir / "argv.log")), expected);
    }
}

TEST(DesktopUrlOpener, ShellMetacharactersArriveAsOneArgumentAndRunNothing)
{
    TempDir dir;
    auto victim = dir / "victim";
    TempDir::write(victim, "still here");
    // Every command in the address names only files of the test's own folder, so even an opener
    // that wrongly ran a shell could touch nothing else.
    auto p = [&](const char* name) { return (dir / name).string(); };
    // Each way of running or redirecting gets a file name of its own, so a file that turns up
    // names the construct that was interpreted.
    std::string url = "https://example.it/?q=a b; rm -f " + p("victim") + "; touch " + p("semicolon")
        + " && touch " + p("and") + " | touch " + p("pipe") + " $(touch " + p("dollar") + ") `touch " + p("backtick")
        + "` > " + p("redirect") + " '" + p("quoted") + "' \"" + p("double") + "\" " + p("back") + "\\slash #";

    engine::DesktopUrlOpener opener(argv_recorder(dir).string());
    LogCapture log;
    opener.open(url);
    opener.wait_all();

    EXPECT_EQ(lines_of(TempDir::read(dir / "argv.log")), (std::vector<std::string> { "argc=1", "arg=" + url }));
    EXPECT_EQ(TempDir::read(victim), "still here");
    // "backslash" comes from back\slash in the address: a shell would drop the backslash and touch
    // a file of that name.
    for (auto* name : { "semicolon", "and", "pipe", "dollar", "backtick", "redirect", "quoted", "double", "backslash" })
        EXPECT_FALSE(std::filesystem::exists(dir / name)) << name;
    EXPECT_TRUE(log.lines.empty());
}

TEST(DesktopUrlOpener, ReturnsWithoutWaitingForTheOpener)
{
    TempDir dir;
    // Waits for the test to let it go; gives up after a long while so that an opener started
    // by a blocking open() cannot hang the run.
    auto script = dir.script("opener",
        "i=0\n"
        "while [ ! -e '" + (dir / "go").string() + "' ]; do\n"
        "  i=$((i+1)); if [ $i -gt 3000 ]; then : > '" + (dir / "gave-up").string() + "'; exit 1; fi\n"
        "  sleep 0.01\n"
        "done\n"
        ": > '" + (dir / "released").string() + "'\n");
    // The script can end in two ways: the "go" file appears, or 3000 rounds of 0.01 seconds pass,
    // which is at least 30 seconds.
    engine::DesktopUrlOpener opener(script.string());
    LogCapture log;
    opener.open("https://example.it");
    EXPECT_EQ(opener.running(), 1u);
    // Had open() waited for the script, nobody could have written "go" in the meantime and the
    // script would have given up and left this file.
    EXPECT_FALSE(std::filesystem::exists(dir / "gave-up"));
    // reap() must leave an opener that is still at work alone, and must not wait for it.
    opener.reap();
    EXPECT_EQ(opener.running(), 1u);

    TempDir::write(dir / "go", "");
    opener.wait_all();
    EXPECT_EQ(opener.running(), 0u);
    EXPECT_TRUE(std::filesystem::exists(dir / "released"));
    EXPECT_TRUE(log.lines.empty());
}

TEST(DesktopUrlOpener, CollectsEndedOpenersOnLaterCalls)
{
    TempDir dir;
    // Each opener waits for the test's word, so both are surely running after the two opens,
    // then leaves a mark named after its address's last character.
    auto script = dir.script("opener",
        "i=0\n"
        "while [ ! -e '" + (dir / "go").string() + "' ]; do\n"
        "  i=$((i+1)); if [ $i -gt 3000 ]; then exit 1; fi\n"
        "  sleep 0.01\n"
        "done\n"
        ": > '" + dir.path().string() + "'/ended-\"${1##*/}\"\n");
    engine::DesktopUrlOpener opener(script.string());
    opener.open("https://example.it/1");
    opener.open("https://example.it/2");
    EXPECT_EQ(opener.running(), 2u);

    // Released, the openers end by themselves; poll the way a frame loop would (bounded, never
    // a verdict on speed).
    TempDir::write(dir / "go", "");
    // At most 2000 rounds of 5 milliseconds, some 10 seconds, so a lost opener fails the test
    // instead of hanging it.
    for (int i = 0; i < 2000 && opener.running() > 0; ++i) {
        usleep(5000);
        // Collects whatever has ended without blocking, which is why it has to be called
        // repeatedly.
        opener.reap();
    }
    EXPECT_EQ(opener.running(), 0u);
    EXPECT_TRUE(std::filesystem::exists(dir / "ended-1"));
    EXPECT_TRUE(std::filesystem::exists(dir / "ended-2"));
}

// Covers the ways a start can go wrong: the program ends with an error code, is killed by a
// signal, cannot be found by path or through PATH, or is not named at all.
TEST(DesktopUrlOpener, LogsOpenersThatFail)
{
    TempDir dir;
    struct Case {
        std::string opener;
        // Just the beginning of the line, since for a program that cannot be started the system's
        // own error text follows. Empty means that success is expected and nothing may be logged.
        std::string error_start;
    };
    // The "killed" script sends SIGTERM to its own shell, $$, which is signal 15 in the expected
    // text.
    std::vector<Case> cases {
        { "/bin/true", "" },
        { "true", "" }, // found through PATH
        { "/bin/false", "/bin/false terminato con codice 1 aprendo https://example.it/x" },
        { dir.script("killed", "kill -TERM $$\n").string(), (dir / "killed").string() + " terminato dal segnale 15 aprendo https://example.it/x" },
        { (dir / "missing").string(), "apertura URL non riuscita: " + (dir / "missing").string() + ": " },
        { "guida-no-such-opener", "apertura URL non riuscita: guida-no-such-opener: " },
        { "", "apertura URL non riuscita: nessun programma di apertura" },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.opener);
        // Declared before the opener and so destroyed after it, which means that lines logged
        // while the opener is torn down are still caught.
        LogCapture log;
        engine::DesktopUrlOpener opener(c.opener);
        std::vector<engine::UrlOpener::Result> results;
        opener.open("https://example.it/x", [&](engine::UrlOpener::Result r) { results.push_back(r); });
        opener.wait_all();
        // The result is told once, and says what the log says.
        EXPECT_EQ(results, std::vector<engine::UrlOpener::Result> { c.error_start.empty() ? engine::UrlOpener::Result::Opened
                                                                                        : engine::UrlOpener::Result::Failed });
        auto errors = log.errors();
        if (c.error_start.empty()) {
            EXPECT_TRUE(errors.empty());
        } else {
            // Stops here if there is no line, because the next check reads the first one.
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_TRUE(errors[0].starts_with(c.error_start)) << errors[0];
        }
        EXPECT_TRUE(log.infos().empty());
    }
}

// Puts a descriptor back as it was when the test is done with it.
class SwappedFd {
public:
    // The duplicate is taken in the initialiser, before dup2() in the body replaces the
    // descriptor; the other way round it would save the replacement.
    SwappedFd(int fd, int replacement) : m_fd(fd), m_saved(dup(fd)) { dup2(replacement, fd); }
    ~SwappedFd() { restore(); }
    void restore()
    {
        // Nothing is saved any more, or nothing could be saved. This lets the destructor run after
        // an explicit restore() without closing the duplicate twice.
        if (m_saved < 0)
            return;
        dup2(m_saved, m_fd);
        close(m_saved);
        m_saved = -1;
    }

private:
    int m_fd;
    int m_saved;
};

// Puts a filled pipe and two files in place of the test's own standard streams, then looks at what
// the opener could read and where its output went.
TEST(DesktopUrlOpener, OpenerCannotReadOurInputOrWriteIntoOurOutput)
{
    TempDir dir;
    auto script = dir.script("opener",
        "cat > '" + (dir / "stdin").string() + "'\n"
        "echo to-stdout\n"
        "echo to-stderr >&2\n");

    int input[2];
    ASSERT_EQ(pipe(input), 0);
    ASSERT_EQ(write(input[1], "frames 10\n", 10), 10);
    // With the write end closed, a cat that did get this pipe would reach its end and stop, so the
    // test would fail rather than hang.
    close(input[1]);
    int out = open((dir / "our-stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open((dir / "our-stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(out, 0);
    ASSERT_GE(err, 0);

    // Text still in the buffers would otherwise be flushed after the swap and land in the files
    // that are checked below.
    std::fflush(stdout);
    std::fflush(stderr);
    {
        // The inner block puts the streams back before the checks, so failure messages reach the
        // real output. Destruction runs in reverse, so the opener goes first, while the swapped
        // streams are still in place.
        SwappedFd in_swap(STDIN_FILENO, input[0]);
        SwappedFd out_swap(STDOUT_FILENO, out);
        SwappedFd err_swap(STDERR_FILENO, err);
        engine::DesktopUrlOpener opener(script.string());
        opener.open("https://example.it");
        opener.wait_all();
    }
    close(input[0]);
    close(out);
    close(err);

    // The script's cat found nothing, although ten bytes were waiting in the pipe.
    EXPECT_EQ(TempDir::read(dir / "stdin"), "");
    EXPECT_EQ(TempDir::read(dir / "our-stdout"), "");
    // Both lines arrive on our stderr: the opener's stdout is sent there too, which keeps our
    // stdout free of foreign text.
    EXPECT_EQ(TempDir::read(dir / "our-stderr"), "to-stdout\nto-stderr\n");
}

}
