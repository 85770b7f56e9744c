// The console: the last 21 lines of the doctor's texts and the user's echoed
// lines, each wrapped to at most 80 columns when it is appended.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/errors.h"

namespace zv {

struct AppState;

enum class LineKind : std::uint8_t { doctor = 0, user = 1 };

inline constexpr std::size_t kScrollbackLines = 21;
inline constexpr std::size_t kWrapColumns = 80;

// One console line. The text is a copy from the general-purpose allocator,
// owned by the line; an empty line has no copy.
struct ScrollbackLine {
  char* text = nullptr;
  std::size_t len = 0;
  LineKind kind = LineKind::doctor;

  std::string_view view() const { return len ? std::string_view(text, len) : std::string_view(); }
};

// Oldest first, at most 21 lines; the 22nd pushes out the oldest.
class Scrollback {
 public:
  Scrollback() = default;
  Scrollback(const Scrollback&) = delete;
  Scrollback& operator=(const Scrollback&) = delete;
  ~Scrollback() { clear(); }

  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  const ScrollbackLine& operator[](std::size_t i) const { return lines_[i]; }

  // Copies the text in; OutOfMemory leaves the lines as they were.
  Status append(LineKind kind, std::string_view text);
  // Frees every line's text.
  void clear();

 private:
  std::array<ScrollbackLine, kScrollbackLines> lines_{};
  std::size_t count_ = 0;
};

// Appends one line as it is (no wrapping); counts it in lines_appended.
Status appendLine(AppState& app, LineKind kind, std::string_view text);

// Greedy word wrap at 80 columns: only blanks separate words, runs of blanks
// count as one; a word longer than 80 bytes gets a line of its own, unbroken.
// A line break (LF or CRLF) starts a new line, one that ends the text adds
// none; a lone CR is dropped. An empty or all-blank text, or the same between
// two breaks, appends one empty line.
Status appendWrapped(AppState& app, LineKind kind, std::string_view text);

// Empties the console and the input and committed lines.
void clearConsole(AppState& app);

// Where the input area draws: the prompt row, and the cursor rectangle's
// position for a given text width. Plain arithmetic so it can be checked
// without a window.
struct InputLayout {
  float y0;            // top of the input area
  std::size_t chunks;  // 80-byte chunks of typed text drawn
  std::size_t cursor_row;      // q: whole rows of 80 before the cursor
  std::size_t cursor_tail;     // p: bytes on the cursor's row
};
InputLayout inputLayout(std::size_t scrollback_lines, std::size_t input_len);
// Top-left of the cursor rectangle given the measured width of the tail.
struct CursorPos {
  int x;
  int y;
};
CursorPos cursorPosition(const InputLayout& layout, float tail_width);

}  // namespace zv
