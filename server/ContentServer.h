// The content service over a content folder: manager.php's six documents, the DATA folder, the
// policy page, the reachability probe and the demo's pages. guida-server runs one; tests run one
// in-process on 127.0.0.1 with an ephemeral port and inject faults into it at run time.
//
// Content folder layout:
//   DIR/<idcomune>/<document>.json   struttura_comune, lingue, home_interface, home_gallery,
//                                    links, config_comune ("{{SERVICE_URL}}" becomes base_url())
//   DIR/DATA/...                     GET /APP/DATA/...
//   DIR/pages/*.html                 GET /pages/...
//   DIR/policy.html (optional)       GET /APP/Disclaimer/Policy.php?id=N ("{{ID}}", "{{NOME}}")
//
// Every call is thread-safe. Connections wait on one event thread and complete requests are
// served by a pool of workers (EventLoopServer), so slow clients cannot take the workers.
// DATA files carry ETag and Last-Modified; documents go gzip-compressed to clients that ask.
#pragma once

#include "server/EventLoopServer.h"
#include "server/FaultRule.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace guida {

struct RequestRecord {
    std::string method;
    std::string path;     // decoded, without the query
    std::string action;   // manager.php form field, "" elsewhere
    std::string idcomune; // manager.php form field, "" elsewhere
    int status { 0 };     // 0 for a silenced request (nothing was sent)
    std::size_t bytes { 0 }; // body bytes sent: half the body for close_mid_body
    std::string fault;    // the rule applied, in FaultRule::describe() form, "" for none
    // Milliseconds since the server was made: when the request arrived, and when its answer
    // began to go out (after any delay; a trickled body goes on after it). A silenced request
    // ends when it is given up.
    double start_ms { 0 };
    double end_ms { 0 };
};

enum class RequestLog {
    Silent,
    Stderr, // one line per request: method, path, action or "-", status, bytes, ms, start and end (ms since start)
};

class ContentServer {
public:
    explicit ContentServer(std::filesystem::path content_dir);
    ~ContentServer(); // stop()s
    ContentServer(const ContentServer&) = delete;
    ContentServer& operator=(const ContentServer&) = delete;

    // --- Running ---
    // Binds host:port (0: a free port) on the calling thread, so connections are accepted from
    // the moment it returns, then serves from a thread of its own. Returns the port, or -1 when
    // the address cannot be bound. A running server returns its port again.
    int start(std::string host = "127.0.0.1", int port = 0);
    // Wakes delayed and silenced requests, stops listening, waits for the server's threads.
    // Safe to call twice; start() may be called again afterwards.
    void stop();
    bool running() const;
    // The server's own writable folder (never the content folder): with one, the action
    // PUSH_SUBSCRIBE keeps browsers' notification subscriptions there; without, it answers 503.
    // Call before start().
    void set_state_dir(const std::filesystem::path& state_dir);
    // Workers, time-outs and caps of the connections; taken by the next start().
    void set_connection_limits(ConnectionLimits);
    int port() const;             // 0 when not running
    std::string base_url() const; // "http://host:port", "" when not running
    const std::filesystem::path& content_dir() const { return m_content_dir; }

    // The answers a running server gives to these request bytes, as if one connection sent them
    // (EventLoopServer::answer_bytes); "" when it is not running.
    std::string answer_bytes(std::string_view received) const;

    // --- Faults ---
    // Adds a rule; a rule with the same action and path replaces the old one. The first rule
    // (in the order added) that matches a request is applied to it.
    void set_fault(FaultRule);
    void clear_faults();
    std::vector<FaultRule> faults() const;

    // --- Gates ---
    // A request hit by a rule with a gate waits there until the test opens that gate, so a test
    // holds an answer for exactly as long as it needs rather than for a guessed delay. An open
    // gate lets every waiting and later request through; stop() opens them all.
    void open_gate(const std::string& name);
    // Requests waiting at the gate now.
    std::size_t waiting_at(const std::string& name) const;

    // --- Request log ---
    // Every request in arrival order, recorded just before its answer is written, so a client
    // that has read an answer finds its record. Requests that never reached a handler (a
    // malformed request line) are recorded after their answer; those the connection loop refuses
    // (framing, time-outs, sizes) get a log line and no record.
    std::vector<RequestRecord> requests() const;
    void clear_requests();
    void set_request_log(RequestLog);
    // Serves the browser build in `folder` at "/" (WebAppFiles); before start().
    void set_web_app(std::filesystem::path folder);

private:
    struct State;
    std::filesystem::path m_content_dir;
    std::shared_ptr<State> m_state;
};

}
