/*
 * Hands an address to an external opener program and finds out afterwards how that went. do_open()
 * spawns the program and files it as a child together with its result handler; a start that fails
 * is answered on the spot. Later reap() calls poll the children without blocking, and wait_all()
 * blocks for them. A handler is moved out of its child when it is called or set aside for calling,
 * so each is answered at most once, while the child itself stays listed until waitpid stops
 * reporting it as running.
 */
#include "engine/platform/DesktopUrlOpener.h"

#include "engine/core/Log.h"
#include "engine/platform/UrlRule.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace engine {

namespace {

// posix_spawn's attribute and file-action objects, released on every path out.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    // True only when both objects were initialised; the destructor relies on it, and the
    // constructor undoes a half-finished setup itself.
    bool ok { false };

    SpawnSetup()
    {
        if (posix_spawn_file_actions_init(&actions) != 0)
            return;
        if (posix_spawnattr_init(&attributes) != 0) {
            posix_spawn_file_actions_destroy(&actions);
            return;
        }
        ok = true;
    }
    ~SpawnSetup()
    {
        if (!ok)
            return;
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
    // A copy would destroy the same objects twice.
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// Returns 0 or the error number of the first step that failed.
int prepare(SpawnSetup& setup)
{
    if (int err = posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0))
        return err;
    if (int err = posix_spawn_file_actions_adddup2(&setup.actions, STDERR_FILENO, STDOUT_FILENO))
        return err;

    // The player may block or ignore signals (SIGPIPE for the HTTP client); an opener and the
    // browser it starts must not inherit that. Its own group keeps a Ctrl-C of the player from
    // closing the browser.
    sigset_t empty;
    sigemptyset(&empty);
    sigset_t defaults;
    sigemptyset(&defaults);
    // An exec resets caught signals by itself but leaves ignored ones ignored, so these are put
    // back to default explicitly.
    for (int sig : { SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGCHLD })
        sigaddset(&defaults, sig);
    if (int err = posix_spawnattr_setsigmask(&setup.attributes, &empty))
        return err;
    if (int err = posix_spawnattr_setsigdefault(&setup.attributes, &defaults))
        return err;
    // Group 0 means a new group whose id is the child's own pid.
    if (int err = posix_spawnattr_setpgroup(&setup.attributes, 0))
        return err;
    // The values set above take effect only if their flags are set too.
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP;
    return posix_spawnattr_setflags(&setup.attributes, flags);
}

}

DesktopUrlOpener::DesktopUrlOpener(std::string opener)
    : m_opener(std::move(opener))
{
}

DesktopUrlOpener::~DesktopUrlOpener()
{
    // Handlers of openers that have ended, or have run past the watch time, are still called here;
    // the remaining ones are discarded unanswered with the list.
    reap();
}

void DesktopUrlOpener::do_open(const std::string& url, ResultHandler result)
{
    reap();
    if (m_opener.empty()) {
        log::error("apertura URL non riuscita: nessun programma di apertura");
        result(Result::Failed);
        return;
    }

    SpawnSetup setup;
    int err = setup.ok ? prepare(setup) : ENOMEM;
    pid_t pid = -1;
    if (err == 0) {
        // argv wants writable char pointers, so both strings are copied.
        std::string program = m_opener;
        std::string argument = url;
        char* argv[] = { program.data(), argument.data(), nullptr };
        // The error is the return value, not errno.
        err = posix_spawnp(&pid, program.c_str(), &setup.actions, &setup.attributes, argv, environ);
    }
    if (err != 0) {
        log::error("apertura URL non riuscita: " + url_rule::printable(m_opener) + ": " + std::strerror(err));
        result(Result::Failed);
        return;
    }
    m_children.push_back({ pid, url, std::move(result), std::chrono::steady_clock::now() });
}

void DesktopUrlOpener::reap()
{
    // Handlers may open again; they run after the list is settled.
    std::vector<std::pair<ResultHandler, Result>> results;
    const auto now = std::chrono::steady_clock::now();
    for (auto it = m_children.begin(); it != m_children.end();) {
        int status = 0;
        pid_t done = waitpid(it->pid, &status, WNOHANG);
        if (done == 0) {
            // With the default of 3 seconds, an opener still running at 3 s is reported as Opened.
            // It stays in the list with an empty handler, so if it exits with code 4 at 5 s, that
            // is logged but not reported again.
            if (it->result && std::chrono::duration<double>(now - it->started).count() >= m_watch_seconds)
                results.emplace_back(std::exchange(it->result, {}), Result::Opened);
            ++it;
            continue;
        }
        // The pid is compared first because status means nothing when waitpid fails; that case
        // counts as Failed.
        bool good = done == it->pid && report_end(*it, status);
        if (it->result)
            results.emplace_back(std::exchange(it->result, {}), good ? Result::Opened : Result::Failed);
        // Also dropped when waitpid fails (someone else collected it): it is no longer ours to wait for.
        it = m_children.erase(it);
    }
    for (auto& [handler, result] : results)
        handler(result);
}

void DesktopUrlOpener::wait_all()
{
    for (auto& child : m_children) {
        int status = 0;
        pid_t done;
        // A signal can interrupt the blocking wait before the child has ended, so it is repeated.
        do {
            done = waitpid(child.pid, &status, 0);
        } while (done == -1 && errno == EINTR);
        bool good = done == child.pid && report_end(child, status);
        if (child.result)
            std::exchange(child.result, {})(good ? Result::Opened : Result::Failed);
    }
    m_children.clear();
}

// Judges a status that waitpid has filled in: exit code 0 is good, while any other code or a death
// by signal is logged with the address and gives false.
bool DesktopUrlOpener::report_end(const Child& child, int status) const
{
    std::string what = url_rule::printable(m_opener);
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
        log::error(what + " terminato con codice " + std::to_string(WEXITSTATUS(status)) + " aprendo " + url_rule::printable(child.url));
        return false;
    }
    if (WIFSIGNALED(status)) {
        log::error(what + " terminato dal segnale " + std::to_string(WTERMSIG(status)) + " aprendo " + url_rule::printable(child.url));
        return false;
    }
    return true;
}

}
