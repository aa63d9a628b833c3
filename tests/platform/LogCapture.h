// Catches the log lines written while it lives, so a test can check what was said and at which
// level; puts the previous sink back when it goes.
#pragma once

#include "engine/core/Log.h"

#include <string>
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
        m_previous = engine::log::set_sink([this](engine::LogLevel level, std::string_view text) {
            m_lines.push_back({ level, std::string(text) });
        });
    }
    ~LogCapture() { engine::log::set_sink(std::move(m_previous)); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<Line>& lines() const { return m_lines; }
    std::vector<std::string> errors() const { return texts(engine::LogLevel::Error); }
    std::vector<std::string> infos() const { return texts(engine::LogLevel::Info); }
    void clear() { m_lines.clear(); }

private:
    std::vector<std::string> texts(engine::LogLevel level) const
    {
        std::vector<std::string> out;
        for (auto& line : m_lines)
            if (line.level == level)
                out.push_back(line.text);
        return out;
    }

    std::vector<Line> m_lines;
    engine::log::Sink m_previous;
};

}
