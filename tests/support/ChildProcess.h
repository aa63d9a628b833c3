// A program run by a test as people run it: arguments (the program first), standard input from
// a file, standard output read back through a pipe, standard error kept in a file, signals and
// the exit status. Killed if the test lets go of it first. Every limit is a generous upper bound.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace test {

class ChildProcess {
public:
    explicit ChildProcess(std::vector<std::string> argv, const std::filesystem::path& stderr_file = "/dev/null",
        const std::filesystem::path& stdin_file = "/dev/null")
        : m_stderr_file(stderr_file)
    {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, stdin_file.c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, stderr_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<char*> args;
        for (auto& a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        if (posix_spawn(&m_pid, args[0], &actions, nullptr, args.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        m_out = out[0];
    }
    // The program, then its arguments.
    ChildProcess(const std::string& program, std::vector<std::string> args, const std::filesystem::path& stderr_file = "/dev/null",
        const std::filesystem::path& stdin_file = "/dev/null")
        : ChildProcess(prepended(program, std::move(args)), stderr_file, stdin_file)
    {
    }
    ~ChildProcess()
    {
        if (m_pid > 0 && !m_exited) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_out >= 0)
            ::close(m_out);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }

    // Standard output up to the next line break; "" once `limit` has passed or the output ends.
    std::string read_line(std::chrono::milliseconds limit = std::chrono::seconds(30))
    {
        auto deadline = std::chrono::steady_clock::now() + limit;
        std::string line;
        char c;
        while (wait_readable(deadline) && ::read(m_out, &c, 1) == 1 && c != '\n')
            line += c;
        return line;
    }
    // Standard output to its end (the program has exited or closed it), within `limit`.
    std::string read_all(std::chrono::milliseconds limit = std::chrono::seconds(60))
    {
        auto deadline = std::chrono::steady_clock::now() + limit;
        std::string text;
        char buffer[4096];
        for (ssize_t n; wait_readable(deadline) && (n = ::read(m_out, buffer, sizeof buffer)) > 0;)
            text.append(buffer, std::size_t(n));
        return text;
    }

    // The exit code; -1 when it did not exit normally within `limit` (it is killed then).
    int wait(std::chrono::milliseconds limit = std::chrono::seconds(30))
    {
        auto deadline = std::chrono::steady_clock::now() + limit;
        int status = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            pid_t got = ::waitpid(m_pid, &status, WNOHANG);
            if (got == m_pid) {
                m_exited = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return -1;
    }
    void signal(int sig) { ::kill(m_pid, sig); }

    std::string error_output() const
    {
        std::ifstream in(m_stderr_file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    static std::vector<std::string> prepended(const std::string& program, std::vector<std::string> args)
    {
        args.insert(args.begin(), program);
        return args;
    }
    bool wait_readable(std::chrono::steady_clock::time_point deadline) const
    {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        pollfd p { m_out, POLLIN, 0 };
        return left > 0 && ::poll(&p, 1, int(left)) > 0;
    }

    std::filesystem::path m_stderr_file;
    pid_t m_pid { -1 };
    int m_out { -1 };
    bool m_exited { false };
};

}
