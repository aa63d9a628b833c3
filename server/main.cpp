// guida-server: serves a content folder as the content service, or checks one (--check).
#include "server/ContentCheck.h"
#include "server/ContentServer.h"
#include "server/PushCommand.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <unistd.h>
#include <cstdlib>
#include <iostream>
#include <pthread.h>
#include <string>
#include <vector>

namespace {

int usage()
{
    std::fprintf(stderr,
        "usage: guida-server --content DIR [--port N] [--host 127.0.0.1] [--state DIR] [--strict] [--fault SPEC]... [--web DIR] [--quiet]\n"
        "       guida-server --check DIR\n"
        "       guida-server push|push-key ... (guida-server push --help)\n"
        "fault SPEC: action=NAME and/or path=/PATH[*], then status=N, delay_ms=N, trickle_bps=N, times=N,\n"
        "            silence, close_mid_body, body=TEXT (last: it takes the rest)\n");
    return 2;
}

int help()
{
    std::printf(
        "usage: guida-server --content DIR [--port N] [--host 127.0.0.1] [--state DIR] [--strict] [--fault SPEC]... [--web DIR] [--quiet]\n"
        "       guida-server --check DIR\n"
        "       guida-server push --content DIR [--state DIR] --title T --body B [--scheda FOLDER]\n"
        "       guida-server push-key [--state DIR]\n"
        "\n"
        "Serves a content folder as the guide's content service: POST /APP/manager.php, the files\n"
        "of DIR/DATA under /APP/DATA, the policy page, DIR/pages and /probe.\n"
        "\n"
        "  --content DIR   the content folder to serve (DIR/<idcomune>/<document>.json, DIR/DATA/...)\n"
        "  --port N        the port to listen on (default 8080; 0 picks a free one and prints it)\n"
        "  --host ADDR     the address to listen on (default 127.0.0.1)\n"
        "  --strict        refuse to start when the content check finds problems\n"
        "  --fault SPEC    answer some requests badly, for tests (may be repeated):\n"
        "                  action=NAME and/or path=/PATH[*], then status=N, delay_ms=N, trickle_bps=N,\n"
        "                  times=N, silence, close_mid_body, body=TEXT (last: it takes the rest)\n"
        "  --state DIR     the server's own writable folder, outside the content: browsers'\n"
        "                  notification subscriptions (default $STATE_DIRECTORY; none: not kept)\n"
        "  --web DIR       serve the browser build in DIR (build/web) at /\n"
        "  --quiet         no line per request\n"
        "  --check DIR     check a content folder, print its problems and exit (1 when there are any)\n"
        "  push            send a notification to every subscribed browser (push --help)\n"
        "  push-key        print the key the app's build subscribes with\n"
        "  -h, --help      this help\n");
    return 0;
}

int run_check(const std::string& dir)
{
    auto problems = guida::check_content_folder(dir);
    for (auto& line : problems)
        std::cout << line << "\n";
    if (!problems.empty())
        return 1;
    std::cout << "ok\n";
    return 0;
}

// A folder the service cannot read would start and answer every request with an error text, as if
// the municipality were unknown: better to refuse at once, naming the folder.
bool content_folder_usable(const std::string& dir)
{
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) {
        std::fprintf(stderr, "guida-server: content folder %s does not exist or is not a folder\n", dir.c_str());
        return false;
    }
    std::filesystem::directory_iterator listing(dir, ec);
    if (ec || access(dir.c_str(), R_OK | X_OK) != 0) {
        std::fprintf(stderr, "guida-server: content folder %s cannot be read\n", dir.c_str());
        return false;
    }
    return true;
}

// The state folder is written; the content folder is served. One inside the other would serve
// what browsers sent or write where the staff publish.
bool state_folder_usable(const std::string& state, const std::string& content)
{
    std::error_code ec;
    auto s = std::filesystem::weakly_canonical(std::filesystem::absolute(state, ec), ec);
    auto c = std::filesystem::weakly_canonical(std::filesystem::absolute(content, ec), ec);
    auto inside = [](const std::filesystem::path& a, const std::filesystem::path& b) {
        auto [end, _] = std::mismatch(b.begin(), b.end(), a.begin(), a.end());
        return end == b.end();
    };
    if (inside(s, c) || inside(c, s)) {
        std::fprintf(stderr, "guida-server: state folder %s must lie outside the content folder %s\n", state.c_str(), content.c_str());
        return false;
    }
    std::filesystem::create_directories(s, ec);
    if (!std::filesystem::is_directory(s, ec)) {
        std::fprintf(stderr, "guida-server: state folder %s cannot be made\n", state.c_str());
        return false;
    }
    return true;
}

// The check's rules at every start, so the staff see in the service's log what the app will
// stumble over. True when the server may go on.
bool check_at_start(const std::string& dir, bool strict, bool quiet)
{
    auto problems = guida::check_content_folder(dir);
    for (auto& line : problems)
        std::fprintf(stderr, "guida-server: content problem: %s\n", line.c_str());
    if (!problems.empty() && strict) {
        std::fprintf(stderr, "guida-server: %zu content problem%s in %s, not starting (--strict)\n", problems.size(),
            problems.size() == 1 ? "" : "s", dir.c_str());
        return false;
    }
    if (!problems.empty() || !quiet)
        std::fprintf(stderr, "guida-server: content check of %s: %zu problem%s\n", dir.c_str(), problems.size(),
            problems.size() == 1 ? "" : "s");
    return true;
}

}

int main(int argc, char** argv)
{
    if (argc > 1 && (std::string(argv[1]) == "push" || std::string(argv[1]) == "push-key"))
        return guida::run_push_command(argc - 1, argv + 1);
    std::string content;
    std::string check;
    std::string host = "127.0.0.1";
    int port = 8080;
    bool quiet = false;
    bool strict = false;
    std::string web;
    std::vector<guida::FaultRule> faults;
    // systemd's StateDirectory= names it; --state overrides.
    std::string state = std::getenv("STATE_DIRECTORY") ? std::getenv("STATE_DIRECTORY") : "";

    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (arg == "--content" || arg == "--check" || arg == "--host" || arg == "--port" || arg == "--fault" || arg == "--state"
            || arg == "--web") {
            const char* v = value();
            if (!v)
                return usage();
            if (arg == "--content")
                content = v;
            else if (arg == "--check")
                check = v;
            else if (arg == "--web")
                web = v;
            else if (arg == "--host")
                host = v;
            else if (arg == "--state")
                state = v;
            else if (arg == "--port") {
                char* end = nullptr;
                long n = std::strtol(v, &end, 10);
                if (*v == '\0' || *end != '\0' || n < 0 || n > 65535)
                    return usage();
                port = int(n);
            } else {
                auto rule = guida::FaultRule::parse(v);
                if (!rule) {
                    std::fprintf(stderr, "guida-server: %s\n", rule.error().c_str());
                    return 2;
                }
                faults.push_back(std::move(rule).value());
            }
        } else if (arg == "-h" || arg == "--help") {
            return help();
        } else if (arg == "--quiet") {
            quiet = true;
        } else if (arg == "--strict") {
            strict = true;
        } else {
            return usage();
        }
    }

    if (!check.empty())
        return run_check(check);
    if (content.empty())
        return usage();
    if (!content_folder_usable(content) || !check_at_start(content, strict, quiet))
        return 1;
    if (!state.empty() && !state_folder_usable(state, content))
        return 1;

    // The server's threads inherit this mask, so SIGINT and SIGTERM reach only sigwait() below,
    // where stopping the server is an ordinary call and not a signal handler's business.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    guida::ContentServer server(content);
    server.set_request_log(quiet ? guida::RequestLog::Silent : guida::RequestLog::Stderr);
    for (auto& rule : faults)
        server.set_fault(rule);
    if (!state.empty())
        server.set_state_dir(state);
    if (!web.empty())
        server.set_web_app(web);
    if (server.start(host, port) < 0) {
        std::fprintf(stderr, "guida-server: cannot listen on %s:%d\n", host.c_str(), port);
        return 1;
    }
    std::printf("listening on %s\n", server.base_url().c_str());
    std::fflush(stdout);

    int received = 0;
    sigwait(&stop_signals, &received);
    server.stop();
    if (!quiet)
        std::fprintf(stderr, "guida-server: stopped (signal %d)\n", received);
    return 0;
}
