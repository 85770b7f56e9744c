/*
 * Turns UTF-8 text into plain ASCII for a speech engine and cuts it into pieces of bounded length.
 * synthInput passes pure ASCII through untouched; otherwise foldForSpeech copies ASCII bytes and
 * replaces each decoded code point with readingOf's text. That text is an ASCII quote, dash or
 * ellipsis for typographic marks, nothing for silent marks, a blank for spaces and unknown
 * characters, and a base letter or letter pair for accented Latin. Callers then call
 * nextSpeechPiece repeatedly with the same `pos` until it returns empty. Each cut prefers a
 * sentence end, then a blank, then a mid-word break on a UTF-8 boundary.
 */
#include "speech/spoken_text.h"

#include <array>
#include <new>
#include <utility>

#include "core/utf8.h"

namespace zv {

namespace {

// Base letters of U+00C0..U+00FF; '*' marks the two signs (times, divide),
// which have no letter, and '2' the letters read as two.
constexpr std::string_view kLatin1 =
    "AAAAAA2CEEEEIIIIDNOOOOO*OUUUUY22"
    "aaaaaa2ceeeeiiiidnooooo*ouuuuy2y";
// Base letters of U+0100..U+017F; '2' marks the ligatures.
constexpr std::string_view kLatinExtendedA =
    "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGg"
    "GgGgHhHhIiIiIiIiIi22JjKkkLlLlLlL"
    "lLlNnNnNnnNnOoOoOo22RrRrRrSsSsSs"
    "SsTtTtTtUuUuUuUuUuUuWwYyYZzZzZzs";

// These are exactly the entries marked '2' in the tables above. An empty view means no pair.
std::string_view twoLetters(char32_t cp) {
  switch (cp) {
    case 0xC6: return "AE";
    case 0xDE: return "TH";
    case 0xDF: return "ss";
    case 0xE6: return "ae";
    case 0xFE: return "th";
    case 0x132: return "IJ";
    case 0x133: return "ij";
    case 0x152: return "OE";
    case 0x153: return "oe";
    default: return {};
  }
}

// Vietnamese and the like: U+1EA0..U+1EF9 alternate capital and small.
char latinExtendedAdditional(char32_t cp) {
  struct Run {
    char32_t first, last;
    char upper;
  };
  // Within each run, even offsets are capitals. For example, U+1EA1 is offset 1, so it reads as
  // 'a'.
  constexpr Run runs[] = {{0x1EA0, 0x1EB7, 'A'}, {0x1EB8, 0x1EC7, 'E'}, {0x1EC8, 0x1ECB, 'I'},
                          {0x1ECC, 0x1EE3, 'O'}, {0x1EE4, 0x1EF1, 'U'}, {0x1EF2, 0x1EF9, 'Y'}};
  for (const Run& r : runs) {
    if (cp >= r.first && cp <= r.last) {
      return static_cast<char>(((cp - r.first) % 2 == 0) ? r.upper : r.upper - 'A' + 'a');
    }
  }
  return 0;
}

// Latin Extended-B: the caron vowels of pinyin and the comma-below letters.
char latinExtendedB(char32_t cp) {
  // Sixteen letters cover the 16 code points U+01CD..U+01DC one to one.
  constexpr std::string_view caron = "AaIiOoUuUuUuUuUu";  // U+01CD..U+01DC
  if (cp >= 0x1CD && cp <= 0x1DC) return caron[cp - 0x1CD];
  switch (cp) {
    case 0x180: return 'b';
    case 0x192: return 'f';
    case 0x218: return 'S';
    case 0x219: return 's';
    case 0x21A: return 'T';
    case 0x21B: return 't';
    default: return 0;
  }
}

bool isUnicodeSpace(char32_t cp) {
  return cp == 0x85 || cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) ||
         cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

// What a reader says for one code point above ASCII: a short ASCII text,
// empty for a silent mark, a blank when it has no reading.
std::string_view readingOf(char32_t cp, std::array<char, 2>& scratch) {
  // one() writes into `scratch`, so its view is valid only until the next call with the same
  // array; foldForSpeech appends it at once.
  auto one = [&scratch](char c) { return scratch[0] = c, std::string_view(scratch.data(), 1); };
  switch (cp) {
    case 0x2018: case 0x2019: case 0x201A: case 0x201B: case 0x2032: case 0x2035:
    case 0x02BC: case 0x2039: case 0x203A:
      return "'";
    case 0x201C: case 0x201D: case 0x201E: case 0x201F: case 0x2033: case 0x2036:
    case 0xAB: case 0xBB:
      return "\"";
    case 0x2010: case 0x2011: case 0x2012: case 0x2013: case 0x2014: case 0x2015:
    case 0x2212: case 0xFE58: case 0xFE63:
      return "-";
    case 0x2026:
      return "...";
    default: break;
  }
  if (isSilentMark(cp)) return {};
  if (isUnicodeSpace(cp)) return " ";
  // This is checked before the tables, so their '2' entries never reach one().
  if (std::string_view two = twoLetters(cp); !two.empty()) return two;
  // The two signs marked '*' fall through the later checks and end up as a blank.
  if (cp >= 0xC0 && cp <= 0xFF && kLatin1[cp - 0xC0] != '*') return one(kLatin1[cp - 0xC0]);
  if (cp >= 0x100 && cp <= 0x17F) return one(kLatinExtendedA[cp - 0x100]);
  if (char c = latinExtendedB(cp)) return one(c);
  if (char c = latinExtendedAdditional(cp)) return one(c);
  // Anything else reads as a blank, which keeps the words around it apart.
  return " ";
}

// Space plus \t, \n, \v, \f and \r.
bool isWhitespace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isSentenceEnd(char c) { return c == '.' || c == '!' || c == '?'; }
bool isCloser(char c) { return c == '"' || c == '\'' || c == ')' || c == ']' || c == '}'; }

// Whether the bytes before `end` close a sentence: a sentence end, perhaps
// followed by closing quotes or brackets.
bool endsSentence(std::string_view text, std::size_t end) {
  while (end > 0 && isCloser(text[end - 1])) --end;
  // Example: for `end?")` the closers are stepped over and the '?' ends the sentence.
  return end > 0 && isSentenceEnd(text[end - 1]);
}

}  // namespace

bool isAsciiText(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

Result<std::pmr::string> foldForSpeech(std::string_view text, std::pmr::memory_resource* alloc) {
  try {
    std::pmr::string out(alloc);
    // Every reading is at most as long as the bytes it stands for.
    out.reserve(text.size());
    std::array<char, 2> scratch{};
    std::size_t i = 0;
    while (i < text.size()) {
      if (static_cast<unsigned char>(text[i]) < 0x80) {
        out.push_back(text[i++]);
        continue;
      }
      Utf8Char d = decodeUtf8(text, i);
      // A malformed sequence reads as a blank.
      out.append(d.ok ? readingOf(d.cp, scratch) : std::string_view(" "));
      i += d.len;
    }
    return out;
  } catch (const std::bad_alloc&) {
    return Error::OutOfMemory;
  }
}

Result<std::string_view> synthInput(std::string_view text, std::pmr::string& storage) {
  // ASCII text is returned as is, without a copy. Otherwise the view points into `storage` and
  // stays valid only while it is unchanged.
  if (isAsciiText(text)) return text;
  Result<std::pmr::string> folded = foldForSpeech(text, storage.get_allocator().resource());
  if (!folded) return folded.error();
  storage = std::move(*folded);
  return std::string_view(storage);
}

std::string_view nextSpeechPiece(std::string_view text, std::size_t& pos, std::size_t max_len) {
  while (pos < text.size() && isWhitespace(text[pos])) ++pos;
  // Only whitespace left, or a zero limit, ends the walk: `pos` moves to the end and the piece is
  // empty.
  if (pos >= text.size() || max_len == 0) {
    pos = text.size();
    return {};
  }
  const std::size_t start = pos;
  const std::size_t rest = text.size() - start;
  std::size_t cut = rest;
  if (rest > max_len) {
    std::size_t at_blank = 0;
    std::size_t at_sentence = 0;
    // A cut at c keeps the first c bytes and needs byte c to be whitespace. The scan runs downward
    // from max_len, remembers the highest blank, and stops at the first sentence end. Example:
    // with max_len 10, "Hi. You are here" has a blank at 7 and a sentence end at 3, so it yields
    // "Hi.".
    for (std::size_t c = max_len; c >= 1 && at_sentence == 0; --c) {
      if (!isWhitespace(text[start + c])) continue;
      if (at_blank == 0) at_blank = c;
      if (endsSentence(text.substr(start), c)) at_sentence = c;
    }
    cut = at_sentence ? at_sentence : at_blank;
    // With no whitespace the cut falls at max_len and moves back off UTF-8 continuation bytes, so
    // no character is split; it never goes below 1.
    if (cut == 0) {
      cut = max_len;
      while (cut > 1 && isUtf8Continuation(static_cast<unsigned char>(text[start + cut]))) --cut;
    }
  }
  // `pos` moves past the cut before trailing whitespace is trimmed; the next call skips that
  // whitespace.
  pos = start + cut;
  std::string_view piece = text.substr(start, cut);
  while (!piece.empty() && isWhitespace(piece.back())) piece.remove_suffix(1);
  return piece;
}

}  // namespace zv
