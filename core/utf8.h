// Reading the UTF-8 that the doctor's texts may carry (model replies, pasted
// lines). The speech fold and the model-reply cleaning must agree on what a
// character is and which characters a reader passes over, so both read here.
#pragma once

#include <cstddef>
#include <string_view>

namespace zv {

// One decoded UTF-8 sequence: its code point, or none when malformed, and
// how many bytes it took (at least one).
struct Utf8Char {
  char32_t cp;
  std::size_t len;
  bool ok;
};

inline bool isUtf8Continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Strict decoding of the sequence at `i` (which must be inside `s`):
// overlong forms, surrogates and values above U+10FFFF are malformed. A
// malformed sequence takes its lead byte and the continuation bytes that were
// valid so far, so the text resumes at the first byte that could start
// something.
Utf8Char decodeUtf8(std::string_view s, std::size_t i);

// Marks that sit on the letter before them, and characters that are never
// seen (zero-width spaces and joiners, the soft hyphen, direction marks,
// variation selectors, the byte-order mark): a reader passes over them.
bool isSilentMark(char32_t cp);

}  // namespace zv
