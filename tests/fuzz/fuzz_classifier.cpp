// libFuzzer target: any bytes as a typed line for the gibberish classifier,
// and each run of letters as a word for the word tests. Answers must stay
// within their ranges and nothing may read past the fixed 64-byte buffers.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "reply/garbage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view line(reinterpret_cast<const char*>(data), size < 400 ? size : 400);
  std::string_view tag = zv::isGarbageLine(line);
  if (tag != zv::kGarbageTag && tag != zv::kCatchAllTag) std::abort();

  std::size_t i = 0;
  while (i < line.size()) {
    std::size_t b = i;
    while (i < line.size() && line[i] >= 'a' && line[i] <= 'z' && i - b < 64) ++i;
    std::string_view word = line.substr(b, i - b);
    if (word.empty()) {
      ++i;
      continue;
    }
    (void)zv::isGarbage(word);
    (void)zv::isKnownWord(word);
    float score = zv::bigramScore(word);
    if (!std::isfinite(score) || score > 0.0f || score < -12.259f) std::abort();
    if (word.size() >= 2) {
      float ratio = zv::keyboardAdjacencyRatio(word);
      if (!(ratio >= 0.0f && ratio <= 1.0f)) std::abort();
    }
  }
  return 0;
}
