#include "player/EventWriter.h"

#include <ostream>

namespace guida::player {

void EventWriter::write(const nlohmann::ordered_json& event)
{
    // Replace invalid UTF-8 rather than throw: log lines may carry server bytes.
    m_out << event.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
    m_out.flush();
}

void EventWriter::error(const std::string& text) { write({ { "event", "error" }, { "text", text } }); }

void EventWriter::log(bool error_level, const std::string& text)
{
    write({ { "event", "log" }, { "level", error_level ? "error" : "info" }, { "text", text } });
}

}
