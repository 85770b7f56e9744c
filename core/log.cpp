/*
 * Writes log lines to standard error under one shared lock: logLine formats a line with or without
 * colour and passes it to writeStderr, while fatal and exitWithError end the process after their
 * line.
 */
#include "core/log.h"

#include <execinfo.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace zv {

std::mutex& stderrLock() {
  static std::mutex lock;
  return lock;
}

bool stderrWantsColor() {
  if (std::getenv("NO_COLOR") != nullptr) return false;
  if (std::getenv("CLICOLOR_FORCE") != nullptr) return true;
  return isatty(STDERR_FILENO) == 1;
}

std::string formatLogLine(LogLevel level, std::string_view message, bool color) {
  const char* word = level == LogLevel::error ? "error" : "info";
  std::string line;
  line.reserve(message.size() + 40);
  if (color) {
    // Errors are red and info lines green, the word is bold, and the colon is dim and bold, with a
    // reset after each part.
    line += level == LogLevel::error ? "\x1b[31m" : "\x1b[32m";
    line += "\x1b[1m";
    line += word;
    line += "\x1b[0m\x1b[2m\x1b[1m: \x1b[0m";
  } else {
    line += word;
    line += ": ";
  }
  line += message;
  line += '\n';
  return line;
}

// One write(2) per line so a line is never split, even if another process
// shares the descriptor; the lock keeps our own threads in order.
static void writeAll(std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
    // After a failed or zero-length write, the rest of the text is dropped rather than retried.
    if (n <= 0) return;
    text.remove_prefix(static_cast<size_t>(n));
  }
}

void writeStderr(std::string_view text) {
  std::lock_guard<std::mutex> guard(stderrLock());
  writeAll(text);
}

void logLine(LogLevel level, std::string_view message) {
  std::string line = formatLogLine(level, message, stderrWantsColor());
  writeStderr(line);
}

[[noreturn]] void fatal(std::string_view message) {
  {
    // The lock is held through the backtrace, so no other thread's line lands inside the trace.
    std::lock_guard<std::mutex> guard(stderrLock());
    std::string line = "fatal: ";
    line += message;
    line += '\n';
    writeAll(line);
    void* frames[64];
    int n = backtrace(frames, 64);
    backtrace_symbols_fd(frames, n, STDERR_FILENO);
  }
  // Unlike std::exit in exitWithError, _Exit skips atexit handlers and static destructors.
  std::_Exit(3);
}

[[noreturn]] void exitWithError(Error e) {
  std::string line = "error: ";
  line += errorName(e);
  line += '\n';
  writeStderr(line);
  std::exit(1);
}

}  // namespace zv
