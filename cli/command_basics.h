#pragma once

// What every part of a tavo-decode run shares: its exit statuses, its messages on
// standard error, and the stop that Ctrl-C or SIGTERM asks for.

#include <string>

namespace tavo::cli {

// Exit statuses.
inline constexpr int kExitOk = 0;
inline constexpr int kExitUnreadable = 1;
inline constexpr int kExitUsage = 2;

// True once SIGINT or SIGTERM asked the run to end.
bool StopRequested();

// Writes "tavo-decode: <message>" as a line to `errFd`.
void WriteMessage(int errFd, const std::string& message);

// Makes SIGINT and SIGTERM end a run cleanly, with everything printed flushed, and a
// closed output pipe show up as a write error instead of killing the process.
void InstallSignalHandling();

// How messages name an input: its path, or "standard input" for none or "-".
std::string InputName(const std::string& file);

// `value` with `decimals` digits after the point, for messages.
std::string Fixed(double value, int decimals);

}  // namespace tavo::cli
