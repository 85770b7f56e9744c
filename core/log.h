// Log lines on standard error: "error: message" or "info: message", coloured
// when standard error is a colour terminal. Every line is written whole under
// one process-wide lock that all threads share.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

#include "core/errors.h"

namespace zv {

enum class LogLevel { error, info };

// The lock that guards every write to standard error.
std::mutex& stderrLock();

// Colour decision: NO_COLOR set means plain, else CLICOLOR_FORCE set means
// colour, else colour only when standard error is a terminal.
bool stderrWantsColor();

// Formats one line; exposed for tests. Ends with a newline.
std::string formatLogLine(LogLevel level, std::string_view message, bool color);

void logLine(LogLevel level, std::string_view message);
inline void logError(std::string_view m) { logLine(LogLevel::error, m); }
inline void logInfo(std::string_view m) { logLine(LogLevel::info, m); }

// Writes raw text (a whole line with its newline) under the lock.
void writeStderr(std::string_view text);

// An internal invariant failure: a one-line message, a stack trace, exit 3.
[[noreturn]] void fatal(std::string_view message);

// The application entry's error: "error: Name" and exit status 1.
[[noreturn]] void exitWithError(Error e);

}  // namespace zv
