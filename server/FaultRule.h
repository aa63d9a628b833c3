// One misbehaviour of the content service, for tests of the app's error paths: which requests
// it hits (a manager.php action, a path, or both) and what it does to them. ContentServer
// applies the first rule that matches; guida-server reads them from its --fault options.
#pragma once

#include "engine/core/Result.h"

#include <optional>
#include <string>
#include <string_view>

namespace guida {

enum class FaultMode {
    Answer,       // answer, with the status and body overrides applied
    Silence,      // accept the request, then write nothing until the hold ends or the server stops
    CloseMidBody, // send the headers with the full Content-Length and half the body, then close
};

struct FaultRule {
    // Targets. Both empty: every request. "action" only hits POSTs to /APP/manager.php with that
    // form field; "path" hits that decoded path exactly, or every path with that prefix when it
    // ends in "*".
    std::string action;
    std::string path;

    std::optional<int> status;       // replaces the status; the body stays unless body is set too
    std::optional<std::string> body; // replaces the body (text/html when it starts with '<', else text/plain)
    int delay_ms { 0 };              // wait before answering (cut short by stop())
    std::string gate;                // then wait until ContentServer::open_gate(gate) (or stop()); tests only
    int trickle_bps { 0 };           // send the answer's body at this many bytes a second; 0: at once
    FaultMode mode { FaultMode::Answer };
    int times { 0 };                 // hit only the next N matching requests; 0: all of them

    // "key=value,key=value,flag": keys action, path, status, body, delay_ms, trickle_bps, times and the flags
    // silence, close_mid_body. "body=" takes the rest of the text, commas included, so it goes last.
    // Spaces around items, keys and values are left out (a body keeps its own).
    static engine::Result<FaultRule> parse(std::string_view spec);

    // The rule's text in parse()'s form, for log lines.
    std::string describe() const;

    bool matches(std::string_view request_path, std::string_view request_action) const;
};

// How long a silenced request is held at most before the server gives up on it with a 503.
inline constexpr int silence_hold_ms = 60'000;

}
