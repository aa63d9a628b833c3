// A program started by a test, with its standard output on a pipe the test reads and its
// standard error in a file; killed at the end of the test if it is still running.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace guida::test {

class ChildProcess {
public:
    ChildProcess(const std::string& program, std::vector<std::string> args, const std::filesystem::path& stderr_file = "/dev/null")
    {
        int out[2];
        if (pipe(out) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addopen(&actions, 2, stderr_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        args.insert(args.begin(), program);
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        m_out = out[0];
    }
    ~ChildProcess()
    {
        if (m_pid > 0 && !m_waited) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_out >= 0)
            close(m_out);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Standard output up to the next line break, waiting at most `limit_ms` in all.
    std::string read_line(int limit_ms = 10'000)
    {
        std::string line;
        char c;
        pollfd p { m_out, POLLIN, 0 };
        while (poll(&p, 1, limit_ms) > 0 && read(m_out, &c, 1) == 1 && c != '\n')
            line += c;
        return line;
    }

    // Standard output until it closes, or until `limit_ms` pass without a byte.
    std::string read_all(int limit_ms = 10'000)
    {
        std::string text;
        char buffer[4096];
        pollfd p { m_out, POLLIN, 0 };
        for (ssize_t n; poll(&p, 1, limit_ms) > 0 && (n = read(m_out, buffer, sizeof buffer)) > 0;)
            text.append(buffer, std::size_t(n));
        return text;
    }

    void signal(int sig) { kill(m_pid, sig); }

    // The exit status, or -1 when it did not end normally within `limit_ms`.
    int wait(int limit_ms = 10'000)
    {
        for (int waited = 0; waited <= limit_ms; waited += 10) {
            int status = 0;
            pid_t r = waitpid(m_pid, &status, WNOHANG);
            if (r == m_pid) {
                m_waited = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            usleep(10'000);
        }
        return -1;
    }

    bool started() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid { -1 };
    int m_out { -1 };
    bool m_waited { false };
};

}
