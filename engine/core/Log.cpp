/*
 * Filters each line by its gate and hands what passes to one process-wide sink, standard error
 * until replaced. Two flags, both off at start, drive the gates, so development lines are dropped
 * until the setters below turn them on.
 */
#include "engine/core/Log.h"

#include <cstdio>

namespace engine {

namespace {

bool g_dev_environment { false };
bool g_debug { false };

void write_to_stderr(LogLevel level, std::string_view text)
{
    std::fprintf(stderr, "%s%.*s\n", level == LogLevel::Error ? "[error] " : "", int(text.size()), text.data());
}

log::Sink& sink()
{
    // Built on first use, so a line logged during static initialisation finds a working sink.
    static log::Sink s { write_to_stderr };
    return s;
}

}

namespace log {

bool gate_open(LogGate gate)
{
    switch (gate) {
    case LogGate::Always: return true;
    case LogGate::DevEnvironment: return g_dev_environment;
    case LogGate::DevMode: return g_dev_environment && g_debug;
    }
    return false;
}

void write(LogLevel level, LogGate gate, std::string_view text)
{
    if (!gate_open(gate))
        return;
    if (auto& s = sink())
        s(level, text);
}

Sink set_sink(Sink s)
{
    auto previous = std::move(sink());
    sink() = std::move(s);
    return previous;
}

void set_debug(bool on) { g_debug = on; }
bool debug() { return g_debug; }

}

namespace environment {
void set_dev_environment(bool on) { g_dev_environment = on; }
bool dev_environment() { return g_dev_environment; }
}

}
