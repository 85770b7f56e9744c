/*
 * Decodes one UTF-8 sequence at a time, using strict lead-byte ranges and second-byte limits, and
 * tells which code points a reader passes over.
 */
#include "core/utf8.h"

namespace zv {

Utf8Char decodeUtf8(std::string_view s, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  std::size_t need;
  char32_t cp;
  char32_t min;
  // C0 and C1 are excluded because they only start overlong forms, and F5 and above would exceed
  // U+10FFFF; C3 A9 gives (3 << 6) | 0x29 = U+00E9 with a length of 2.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3, cp = b0 & 0x07, min = 0x10000;
  } else {
    return {0, 1, false};
  }
  std::size_t len = 1;
  for (; len <= need; ++len) {
    if (i + len >= s.size()) return {0, len, false};
    const auto b = static_cast<unsigned char>(s[i + len]);
    if (!isUtf8Continuation(b)) return {0, len, false};
    cp = (cp << 6) | (b & 0x3F);
    // Reject overlong and out-of-range forms as soon as the second byte shows them.
    if (len == 1 && ((b0 == 0xE0 && b < 0xA0) || (b0 == 0xED && b > 0x9F) ||
                     (b0 == 0xF0 && b < 0x90) || (b0 == 0xF4 && b > 0x8F))) {
      // A length of 1 here leaves the offending second byte to be read again, where it fails on
      // its own.
      return {0, 1, false};
    }
  }
  if (cp < min) return {0, len, false};
  return {cp, len, true};
}

bool isSilentMark(char32_t cp) {
  return (cp >= 0x300 && cp <= 0x36F) || (cp >= 0x1AB0 && cp <= 0x1AFF) ||
         (cp >= 0x1DC0 && cp <= 0x1DFF) || (cp >= 0x20D0 && cp <= 0x20FF) ||
         (cp >= 0xFE20 && cp <= 0xFE2F) || (cp >= 0xFE00 && cp <= 0xFE0F) || cp == 0xAD ||
         (cp >= 0x200B && cp <= 0x200F) || (cp >= 0x2060 && cp <= 0x2064) || cp == 0xFEFF;
}

}  // namespace zv
