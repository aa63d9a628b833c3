// The desktop URL opener: starts the system's opener program (xdg-open by default) with the
// address as its one argument, through posix_spawnp with an argument vector, never a shell.
// The player's window mode uses it. It does not wait for the opener; ended ones are collected later.
#pragma once

#include "engine/platform/UrlOpener.h"

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace engine {

class DesktopUrlOpener final : public UrlOpener {
public:
    // A name without "/" is looked up in PATH.
    explicit DesktopUrlOpener(std::string opener = "xdg-open");
    // Collects the openers that have ended; those still running are left to run.
    ~DesktopUrlOpener() override;

    const std::string& opener() const { return m_opener; }
    void set_opener(std::string opener) { m_opener = std::move(opener); }

    // Collects, without waiting, the openers that have ended, and logs at error level those that
    // exited with a non-zero code or were killed. open() does this before each start too. An
    // opener that ends badly within watch_seconds() of its start reports Failed; one that ends
    // well, or is still running by then, reports Opened.
    void reap();
    void poll() override { reap(); }
    double watch_seconds() const { return m_watch_seconds; }
    void set_watch_seconds(double s) { m_watch_seconds = s; }
    // Started openers not collected yet.
    std::size_t running() const { return m_children.size(); }
    // Blocks until every started opener has ended, then collects them (tests, orderly shutdown).
    void wait_all();

protected:
    // Starts the opener with stdin from /dev/null and stdout sent to stderr, so it can neither
    // eat a script nor write into the player's event stream; in its own process group, with a
    // clean signal mask. A start that fails is logged at error level.
    void do_open(const std::string& url, ResultHandler result) override;

private:
    struct Child {
        pid_t pid { -1 };
        std::string url;
        ResultHandler result; // empty once reported
        std::chrono::steady_clock::time_point started;
    };

    // True when it ended well.
    bool report_end(const Child&, int status) const;

    std::string m_opener;
    double m_watch_seconds { 3 };
    std::vector<Child> m_children;
};

}
