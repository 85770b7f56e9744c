// Text preparation for engineSay: sentence spacing and chunking, and the
// growable byte list they write into (on the library's allocator).
#pragma once

#include <cstddef>
#include <cstdint>

struct ByteList {
  std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::size_t capacity = 0;
};

// All return false when memory runs out (the list is left as it was).
bool byteListReserve(ByteList& list, std::size_t capacity);
bool byteListAppend(ByteList& list, const std::uint8_t* bytes, std::size_t count);
// Reallocates the storage to exactly the list's size.
bool byteListShrink(ByteList& list);
void byteListFree(ByteList& list);

// Blank, tab, line feed, vertical tab, form feed, carriage return.
inline bool isWhitespace(std::uint8_t c) { return c == ' ' || (c >= 9 && c <= 13); }

// Copies `text` into `out` (which it empties first) with exactly two blanks
// after each sentence end ("!", "." or "?" and any closing quotes, brackets
// or further sentence ends) that a word follows.
bool spaceSentences(const std::uint8_t* text, std::size_t length, ByteList& out);

struct TextSpan {
  const std::uint8_t* bytes;
  std::size_t length;
};

// The cursor of one chunking pass over a text.
struct TextChunker {
  TextSpan text;
  std::uint64_t pos;
  std::size_t max_len;  // 32,000 for plain chunking, 120 for markup chunking
};

inline constexpr std::size_t kPlainChunkLength = 32000;
inline constexpr std::size_t kMarkupChunkLength = 120;

// The next chunk: never empty, never starting or ending with whitespace, cut
// after sentence punctuation, else at whitespace, else hard at max_len.
// Returns false when only whitespace is left.
bool nextChunk(TextChunker& chunker, TextSpan* chunk);

// The "<<" runs still open while a text is cut into markup chunks, so that
// every chunk can open them again at its start.
inline constexpr int kMaxOpenRuns = 16;
struct OpenRuns {
  TextSpan runs[kMaxOpenRuns];
  int count = 0;
};

// Builds in `buffer` the text that speaks `chunk` with the runs open before it
// reopened at its start, records the runs it opens and closes, and closes all
// open runs again at its end when more text follows (`rest_has_text`).
bool buildMarkupChunk(TextSpan chunk, bool rest_has_text, OpenRuns& open, ByteList& buffer);

// Unsigned 8-bit samples (128 silence) to signed 16-bit: (u - 128) * 256.
void toSigned16(const std::uint8_t* samples, std::size_t count, std::int16_t* out);
