#include <new>

#include "app/src/session.h"

namespace zv {

namespace {

using PmrString = std::pmr::string;

// Removes every occurrence of `pattern`, scanning from the left. A removal
// that would leave nothing keeps the text as it was (and reports false).
bool removeAll(PmrString& text, std::string_view pattern) {
  PmrString out(text.get_allocator());
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (text.size() - i >= pattern.size() &&
        std::string_view(text).substr(i, pattern.size()) == pattern) {
      i += pattern.size();
    } else {
      out.push_back(text[i++]);
    }
  }
  if (out.empty()) return false;
  text.swap(out);
  return true;
}

// The UTF-8 forms of the typographic characters the doctor's texts may carry
// (all three bytes long), and what the console shows for each.
struct Typographic {
  std::string_view utf8;
  std::string_view plain;
};
constexpr Typographic kTypographic[] = {
    {"\xE2\x80\x98", "'"},  {"\xE2\x80\x99", "'"},  {"\xE2\x80\x9C", "\""},
    {"\xE2\x80\x9D", "\""}, {"\xE2\x80\x93", "-"},  {"\xE2\x80\x94", "-"},
    {"\xE2\x80\xA6", "..."},
};

void plainTypography(PmrString& text) {
  PmrString out(text.get_allocator());
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    bool replaced = false;
    if (text.size() - i >= 3) {
      std::string_view here = std::string_view(text).substr(i, 3);
      for (const Typographic& t : kTypographic) {
        if (here == t.utf8) {
          out.append(t.plain);
          i += 3;
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out.push_back(text[i++]);
  }
  text.swap(out);
}

}  // namespace

Result<std::pmr::string> toDisplayText(std::string_view text, std::pmr::memory_resource* alloc) {
  try {
    PmrString out(alloc);
    if (text.empty()) return out;
    out.assign(text);
    for (char& c : out) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    if (removeAll(out, " >>")) {
      for (char letter : {'P', 'S', 'T', 'V'}) {
        for (char digit = '0'; digit <= '9'; ++digit) {
          const char pattern[5] = {'<', '<', letter, digit, ' '};
          removeAll(out, std::string_view(pattern, 5));
        }
      }
    }
    plainTypography(out);
    return out;
  } catch (const std::bad_alloc&) {
    return Error::OutOfMemory;
  }
}

}  // namespace zv
