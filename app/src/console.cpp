#include "app/src/console.h"

#include <cstring>
#include <new>
#include <string>

#include "core/alloc.h"
#include "app/src/app_state.h"

namespace zv {

Status Scrollback::append(LineKind kind, std::string_view text) {
  char* copy = nullptr;
  if (!text.empty()) {
    try {
      copy = static_cast<char*>(gpa().allocate(text.size(), 1));
    } catch (const std::bad_alloc&) {
      return Error::OutOfMemory;
    }
    std::memcpy(copy, text.data(), text.size());
  }
  if (count_ == kScrollbackLines) {
    const ScrollbackLine& oldest = lines_[0];
    if (oldest.len != 0) gpa().deallocate(oldest.text, oldest.len, 1);
    for (std::size_t i = 1; i < count_; ++i) lines_[i - 1] = lines_[i];
    --count_;
  }
  lines_[count_++] = ScrollbackLine{copy, text.size(), kind};
  return {};
}

void Scrollback::clear() {
  for (std::size_t i = 0; i < count_; ++i) {
    if (lines_[i].len != 0) gpa().deallocate(lines_[i].text, lines_[i].len, 1);
    lines_[i] = ScrollbackLine{};
  }
  count_ = 0;
}

Status appendLine(AppState& app, LineKind kind, std::string_view text) {
  ZV_TRY(app.scrollback.append(kind, text));
  app.lines_appended += 1;
  return {};
}

namespace {

// One row's worth of text (no line break in it) wrapped at 80 columns.
Status appendWrappedRow(AppState& app, LineKind kind, std::string_view text) {
  char line[kWrapColumns];
  std::size_t line_len = 0;
  bool placed = false;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    std::size_t end = text.find(' ', i);
    if (end == std::string_view::npos) end = text.size();
    std::string_view word = text.substr(i, end - i);
    i = end;
    placed = true;
    if (line_len != 0 && line_len + 1 + word.size() > kWrapColumns) {
      ZV_TRY(appendLine(app, kind, {line, line_len}));
      line_len = 0;
    }
    if (word.size() > kWrapColumns) {
      ZV_TRY(appendLine(app, kind, word));
      continue;
    }
    if (line_len != 0) line[line_len++] = ' ';
    std::memcpy(line + line_len, word.data(), word.size());
    line_len += word.size();
  }
  if (line_len != 0) return appendLine(app, kind, {line, line_len});
  if (!placed) return appendLine(app, kind, {});
  return {};
}

// The row without its carriage returns: the one of a CRLF ends the row with
// the LF, and a lone one would send the drawing back over the row's start.
Status appendRowWithoutCr(AppState& app, LineKind kind, std::string_view row) {
  if (row.find('\r') == std::string_view::npos) return appendWrappedRow(app, kind, row);
  std::string kept;
  try {
    kept.reserve(row.size());
    for (char c : row)
      if (c != '\r') kept.push_back(c);
  } catch (const std::bad_alloc&) {
    return Error::OutOfMemory;
  }
  return appendWrappedRow(app, kind, kept);
}

}  // namespace

Status appendWrapped(AppState& app, LineKind kind, std::string_view text) {
  // Each line break starts a new row, so no row holds one: drawn, it would
  // put the rest of its text over the rows below and the input prompt. The
  // break that ends the text ends its last row and adds none.
  std::size_t start = 0;
  do {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    ZV_TRY(appendRowWithoutCr(app, kind, text.substr(start, end - start)));
    start = end + 1;
  } while (start < text.size());
  return {};
}

void clearConsole(AppState& app) {
  app.input_len = 0;
  app.committed_len = 0;
  app.lines_appended = 0;
  app.scrollback.clear();
}

InputLayout inputLayout(std::size_t scrollback_lines, std::size_t input_len) {
  InputLayout layout{};
  layout.y0 = 120.0f + 20.0f * static_cast<float>(scrollback_lines);
  layout.chunks = (input_len + kWrapColumns - 1) / kWrapColumns;
  layout.cursor_row = input_len / kWrapColumns;
  layout.cursor_tail = input_len - kWrapColumns * layout.cursor_row;
  return layout;
}

CursorPos cursorPosition(const InputLayout& layout, float tail_width) {
  const float w = layout.cursor_tail == 0 ? 0.0f : tail_width;
  return CursorPos{static_cast<int>(w) + 6,
                   static_cast<int>(layout.y0) + 18 + 20 * static_cast<int>(layout.cursor_row)};
}

}  // namespace zv
