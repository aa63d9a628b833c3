// Writes the player's events as JSON lines: log lines, platform calls, ready, tree, state,
// errors. Every line is flushed so a reader sees it at once.
#pragma once

#include <nlohmann/json.hpp>

#include <iosfwd>
#include <string>

namespace guida::player {

class EventWriter {
public:
    explicit EventWriter(std::ostream& out) : m_out(out) { }
    void write(const nlohmann::ordered_json& event);
    void error(const std::string& text);
    void log(bool error_level, const std::string& text);

private:
    std::ostream& m_out;
};

}
