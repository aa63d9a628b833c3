// Catches the log lines written while it lives, so a test can check what was said and at which
// level; puts the previous sink back when it goes.
#pragma once

#include "engine/core/Log.h"

#include <string>
#include <string_view>
#include <vector>

namespace test {

class LogCapture {
public:
    struct Line {
        engine::LogLevel level;
        std::string text;
        bool operator==(const Line&) const = default;
    };

    LogCapture()
    {
        m_previous = engine::log::set_sink([this](engine::LogLevel level, std::string_view text) { add(level, text); });
    }
    ~LogCapture() { engine::log::set_sink(std::move(m_previous)); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // For a test that installs a sink of its own on top and passes the lines on.
    void add(engine::LogLevel level, std::string_view text) { lines.push_back({ level, std::string(text) }); }
    void clear() { lines.clear(); }

    std::vector<std::string> errors() const { return texts(engine::LogLevel::Error); }
    std::vector<std::string> infos() const { return texts(engine::LogLevel::Info); }
    bool contains(std::string_view part) const { return count(part) > 0; }
    int count(std::string_view part) const
    {
        int n = 0;
        for (auto& l : lines)
            n += l.text.find(part) != std::string::npos;
        return n;
    }

    std::vector<Line> lines;

private:
    std::vector<std::string> texts(engine::LogLevel level) const
    {
        std::vector<std::string> out;
        for (auto& line : lines)
            if (line.level == level)
                out.push_back(line.text);
        return out;
    }

    engine::log::Sink m_previous;
};

}
