// The log: every line has a level and a gate. Gates decide whether a line is written at all:
// always, only in the development environment (the player's --dev), or only in development
// mode (the development environment with the app's debug switch). Colour tags such as
// "<color=green>" are part of the text.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace engine {

enum class LogLevel { Info, Error };
enum class LogGate { Always, DevEnvironment, DevMode };

namespace log {

using Sink = std::function<void(LogLevel, std::string_view text)>;

// Writes the line to the sink when its gate is open.
void write(LogLevel, LogGate, std::string_view text);
inline void info(std::string_view text, LogGate gate = LogGate::Always) { write(LogLevel::Info, gate, text); }
inline void error(std::string_view text, LogGate gate = LogGate::Always) { write(LogLevel::Error, gate, text); }

// Replaces the sink (default: standard error) and returns the previous one.
Sink set_sink(Sink);

bool gate_open(LogGate);

// The debug switch that, with the development environment, makes development mode.
void set_debug(bool);
bool debug();

}

// Whether the app runs inside its development environment (the player's --dev) rather than on
// a device. Set once by the player before the screens are built.
namespace environment {
void set_dev_environment(bool);
bool dev_environment();
}

}
