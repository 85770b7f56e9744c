#include "reply/model_text.h"

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "core/utf8.h"
#include "reply/brains.h"

namespace zv {

namespace {

bool isLineBreak(char c) { return c == '\n' || c == '\r'; }
bool isBlankingControl(char c) { return c == '\t' || c == '\v' || c == '\f'; }
bool isControl(char c) { return static_cast<unsigned char>(c) < 32 || c == 127; }
bool isSign(char c) { return c == '<' || c == '>'; }

// How many bytes the character at `i` takes, and whether the fold passes over it.
struct Unit {
  std::size_t len;
  bool silent;
};

Unit unitAt(std::string_view text, std::size_t i) {
  if (static_cast<unsigned char>(text[i]) < 0x80) return {1, false};
  Utf8Char d = decodeUtf8(text, i);
  return {d.len, d.ok && isSilentMark(d.cp)};
}

// One sign kept at the end of the text so far, with only invisible
// characters or other such signs after it: a sign still to come may meet it.
struct OpenSign {
  std::size_t pos;
  char sign;
};

}  // namespace

Result<std::string_view> withoutControlBytes(std::string_view text, std::pmr::memory_resource* alloc) {
  if (std::none_of(text.begin(), text.end(), [](char c) { return isControl(c) && !isLineBreak(c); })) {
    return text;
  }
  try {
    std::pmr::string out(alloc);
    out.reserve(text.size());
    for (char c : text) {
      if (isBlankingControl(c)) {
        out.push_back(' ');
      } else if (!isControl(c) || isLineBreak(c)) {
        out.push_back(c);
      }
    }
    return copyText(alloc, out);
  } catch (const std::bad_alloc&) {
    return Error::OutOfMemory;
  }
}

Result<std::string_view> withoutVoiceMarkup(std::string_view text, std::pmr::memory_resource* alloc) {
  if (std::count(text.begin(), text.end(), '<') < 2 && std::count(text.begin(), text.end(), '>') < 2) {
    return text;
  }
  try {
    std::pmr::string out(alloc);
    out.reserve(text.size());
    // The signs at the end of what is kept. Kept neighbours never match, so
    // they alternate; a visible character of any other kind ends the run,
    // since nothing after it can meet them any more.
    std::vector<OpenSign> open;
    for (std::size_t i = 0; i < text.size();) {
      const Unit unit = unitAt(text, i);
      const char c = text[i];
      if (unit.len == 1 && isSign(c)) {
        if (!open.empty() && open.back().sign == c) {
          // The pair meets: both go, and what lay between them.
          out.resize(open.back().pos);
          open.pop_back();
        } else {
          open.push_back({out.size(), c});
          out.push_back(c);
        }
      } else {
        if (!unit.silent) open.clear();
        out.append(text.substr(i, unit.len));
      }
      i += unit.len;
    }
    if (out.size() == text.size()) return text;
    return copyText(alloc, out);
  } catch (const std::bad_alloc&) {
    return Error::OutOfMemory;
  }
}

Result<std::string_view> cleanModelReply(std::string_view text, std::pmr::memory_resource* alloc) {
  Result<std::string_view> plain = withoutControlBytes(text, alloc);
  if (!plain) return plain.error();
  return withoutVoiceMarkup(*plain, alloc);
}

}  // namespace zv
