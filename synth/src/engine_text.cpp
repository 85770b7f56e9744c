/*
 * Prepares the text that engineSay speaks. spaceSentences copies the input with two blanks after
 * each sentence end, nextChunk then cuts the copy into chunks, and for markup buildMarkupChunk
 * wraps each chunk so that "<<" runs still open carry over into the next one. OpenRuns is the
 * state shared across those calls in order. The byte lists grow on the library allocator, and
 * toSigned16 widens 8-bit samples for the output.
 */
#include "synth/src/engine_text.h"

#include <cstring>

#include "synth/src/engine_alloc.h"

bool byteListReserve(ByteList& list, std::size_t capacity) {
  if (capacity <= list.capacity) return true;
  // The new block is taken before the old one goes, so on failure the list is unchanged. A list
  // with null data and capacity 0 releases nothing.
  auto* grown = static_cast<std::uint8_t*>(libraryAllocate(capacity));
  if (grown == nullptr) return false;
  if (list.size > 0) std::memcpy(grown, list.data, list.size);
  libraryRelease(list.data, list.capacity);
  list.data = grown;
  list.capacity = capacity;
  return true;
}

bool byteListAppend(ByteList& list, const std::uint8_t* bytes, std::size_t count) {
  if (count == 0) return true;
  std::size_t needed = list.size + count;
  // Grows by half again plus 128, so appending 10 bytes to an empty list reserves 143 and the
  // one-byte appends of spaceSentences rarely reallocate.
  if (needed > list.capacity && !byteListReserve(list, needed + needed / 2 + 128)) return false;
  std::memcpy(list.data + list.size, bytes, count);
  list.size = needed;
  return true;
}

bool byteListShrink(ByteList& list) {
  if (list.size == list.capacity) return true;
  // An empty list is freed, not reallocated, so a shrunk empty list has null data.
  if (list.size == 0) {
    byteListFree(list);
    return true;
  }
  auto* exact = static_cast<std::uint8_t*>(libraryAllocate(list.size));
  if (exact == nullptr) return false;
  std::memcpy(exact, list.data, list.size);
  libraryRelease(list.data, list.capacity);
  list.data = exact;
  list.capacity = list.size;
  return true;
}

void byteListFree(ByteList& list) {
  libraryRelease(list.data, list.capacity);
  list = ByteList{};
}

namespace {

bool isSentenceEnd(std::uint8_t c) { return c == '!' || c == '.' || c == '?'; }

bool isCloser(std::uint8_t c) {
  switch (c) {
    case '!': case '"': case '\'': case ')': case '.': case '?': case ']': case '}': return true;
    default: return false;
  }
}

bool endsClause(std::uint8_t c) { return c == '!' || c == '.' || c == ':' || c == ';' || c == '?'; }

}  // namespace

bool spaceSentences(const std::uint8_t* text, std::size_t length, ByteList& out) {
  out.size = 0;
  // Keeps length + length / 8 + 2 from overflowing; later appends may still grow the list past
  // this first reserve.
  if (length > (SIZE_MAX - 2) / 2) return false;
  if (!byteListReserve(out, length + length / 8 + 2)) return false;
  static constexpr std::uint8_t kGap[2] = {' ', ' '};
  std::size_t i = 0;
  while (i < length) {
    std::uint8_t c = text[i++];
    if (!byteListAppend(out, &c, 1)) return false;
    // A sentence end that is the text's last byte gets nothing after it.
    if (!isSentenceEnd(c) || i == length) continue;
    std::size_t closers = i;
    while (closers < length && isCloser(text[closers])) ++closers;
    // Closing marks are copied as they are: for "Hi.) Yo" the ")" follows the ".", the blank is
    // skipped and two blanks go in, giving "Hi.)  Yo".
    if (!byteListAppend(out, text + i, closers - i)) return false;
    i = closers;
    std::size_t after = i;
    while (after < length && isWhitespace(text[after])) ++after;
    // The gap needs both whitespace and following text, so "3.5" and trailing whitespace are
    // copied unchanged by the main loop.
    if (after > i && after < length) {
      if (!byteListAppend(out, kGap, 2)) return false;
      i = after;
    }
  }
  return true;
}

namespace {

std::size_t trimTrailing(const std::uint8_t* bytes, std::size_t length) {
  while (length > 0 && isWhitespace(bytes[length - 1])) --length;
  return length;
}

// Where to cut a window of more than max_len bytes: after sentence or clause
// punctuation followed by whitespace, else at the last whitespace, else hard.
std::size_t chooseCut(const std::uint8_t* window, std::size_t max_len) {
  // Reads window[max_len], which exists because nextChunk only calls this when more than max_len
  // bytes remain; the punctuation stays in the chunk.
  for (std::size_t c = max_len; c >= 1; --c) {
    if (endsClause(window[c - 1]) && isWhitespace(window[c])) return c;
  }
  for (std::size_t c = max_len; c >= 1; --c) {
    if (isWhitespace(window[c])) return c;
  }
  return max_len;
}

}  // namespace

bool nextChunk(TextChunker& chunker, TextSpan* chunk) {
  const std::uint8_t* text = chunker.text.bytes;
  std::size_t length = chunker.text.length;
  std::size_t pos = static_cast<std::size_t>(chunker.pos);
  while (pos < length && isWhitespace(text[pos])) ++pos;
  if (pos >= length) {
    chunker.pos = length;
    return false;
  }
  std::size_t rest = length - pos;
  // With max_len 120 and a "." at index 99 followed by a blank, the cut is 100; the blank starts
  // the next chunk and is skipped there.
  std::size_t cut = rest <= chunker.max_len ? rest : chooseCut(text + pos, chunker.max_len);
  *chunk = TextSpan{text + pos, trimTrailing(text + pos, cut)};
  chunker.pos = pos + cut;
  return true;
}

namespace {

bool isRunOpen(const std::uint8_t* p) { return p[0] == '<' && p[1] == '<'; }
bool isRunClose(const std::uint8_t* p) { return p[0] == '>' && p[1] == '>'; }

void trackRuns(TextSpan chunk, OpenRuns& open) {
  std::size_t k = 0;
  // Stops with fewer than two bytes left, so the two-byte tests stay in range. A run reaches to
  // the next whitespace: "<<v2 hi" records "<<v2". A ">>" drops the latest run.
  while (chunk.length - k >= 2) {
    const std::uint8_t* p = chunk.bytes + k;
    if (isRunOpen(p)) {
      std::size_t end = k + 2;
      while (end < chunk.length && !isWhitespace(chunk.bytes[end])) ++end;
      if (open.count < kMaxOpenRuns) open.runs[open.count++] = TextSpan{p, end - k};
      k = end;
    } else if (isRunClose(p)) {
      if (open.count > 0) open.count -= 1;
      k += 2;
    } else {
      k += 1;
    }
  }
}

}  // namespace

bool buildMarkupChunk(TextSpan chunk, bool rest_has_text, OpenRuns& open, ByteList& buffer) {
  static constexpr std::uint8_t kBlank = ' ';
  static constexpr std::uint8_t kClose[2] = {'>', '>'};
  buffer.size = 0;
  for (int i = 0; i < open.count; ++i) {
    if (!byteListAppend(buffer, open.runs[i].bytes, open.runs[i].length)) return false;
    if (!byteListAppend(buffer, &kBlank, 1)) return false;
  }
  if (!byteListAppend(buffer, chunk.bytes, chunk.length)) return false;
  // Tracking after the copy means runs this chunk opens are closed at its end but not reopened at
  // its start.
  trackRuns(chunk, open);
  // The last chunk leaves its runs open.
  if (rest_has_text) {
    for (int i = 0; i < open.count; ++i) {
      if (!byteListAppend(buffer, kClose, 2)) return false;
    }
  }
  return true;
}

namespace {

std::int16_t toSigned16(std::uint8_t u) {
  // 128 gives 0, 0 gives -32768 and 255 gives 0x7F00, which is 32512.
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(u << 8) ^ 0x8000u);
}

}  // namespace

void toSigned16(const std::uint8_t* __restrict samples, std::size_t count, std::int16_t* __restrict out) {
  // Blocks of a fixed size, which the compiler turns into vector code.
  constexpr std::size_t kBlock = 32;
  std::size_t i = 0;
  for (; i + kBlock <= count; i += kBlock) {
    for (std::size_t j = 0; j < kBlock; ++j) out[i + j] = toSigned16(samples[i + j]);
  }
  for (; i < count; ++i) out[i] = toSigned16(samples[i]);
}
