#include "reply/safety_learned.h"

#include <algorithm>
#include <array>

#include "reply/brains.h"

namespace zv {

namespace {

// As safetylearn.py reads a line: at most this many words, and pairs at
// most kMaxWindow words apart.
constexpr std::size_t kMaxWords = 64;
constexpr std::size_t kMaxWindow = 4;

bool isWordByte(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'); }

// A final doubled consonant left by a stripped ending: "stabb" -> "stab".
std::size_t undouble(const char* w, std::size_t n) {
  if (n >= 3 && w[n - 1] == w[n - 2] && std::string_view("aeiouylsz").find(w[n - 1]) == std::string_view::npos)
    return n - 1;
  return n;
}

// FNV-1a over 64 bits, continued from `h`; safetylearn.py computes the same.
constexpr std::uint64_t kFnvStart = 14695981039346656037ull;
std::uint64_t fnv(std::uint64_t h, std::string_view text) {
  for (char c : text) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return h;
}

// A pair of stems is one feature in either order: "a b" with a <= b.
std::uint64_t pairHash(std::string_view a, std::string_view b) {
  if (b < a) std::swap(a, b);
  return fnv(fnv(fnv(kFnvStart, a), " "), b);
}

// The next word of `s` from `i` (letters and digits in lower case, an
// apostrophe inside it dropped, cut to kMaxStem bytes; all digits is "#"),
// or an empty view when none is left.
std::string_view nextWord(std::string_view s, std::size_t& i, char* out) {
  while (i < s.size() && !isWordByte(s[i])) ++i;
  std::size_t n = 0;
  bool digits = true;
  while (i < s.size()) {
    if (isWordByte(s[i])) {
      if (n < kMaxStem) {
        digits = digits && s[i] >= '0' && s[i] <= '9';
        out[n++] = lowerAscii(s[i]);
      }
      ++i;
    } else if (std::size_t skip = apostropheInWord(s, i)) {
      i += skip;
    } else {
      break;
    }
  }
  if (n > 0 && digits) out[0] = '#', n = 1;
  return std::string_view(out, n);
}

// The index of a feature in the table, or -1.
long findFeature(const LearnedSafetyTable& t, std::uint64_t hash) {
  const LearnedFeature* begin = t.features;
  const LearnedFeature* end = t.features + t.feature_count;
  if (t.buckets != nullptr) {
    std::size_t bucket = static_cast<std::size_t>(hash >> (64 - kLearnedBucketBits));
    begin = t.features + t.buckets[bucket];
    end = t.features + t.buckets[bucket + 1];
  }
  const LearnedFeature* f =
      std::lower_bound(begin, end, hash, [](const LearnedFeature& e, std::uint64_t h) { return e.hash < h; });
  return (f != end && f->hash == hash) ? f - t.features : -1;
}

// The features of a line found in the table, each once.
class LineFeatures {
 public:
  void add(const LearnedSafetyTable& t, std::uint64_t hash) {
    long i = findFeature(t, hash);
    if (i >= 0 && count_ < found_.size()) found_[count_++] = static_cast<std::uint32_t>(i);
  }

  std::array<float, kLearnedClassCount> scores(const LearnedSafetyTable& t) {
    std::sort(found_.begin(), found_.begin() + count_);
    std::size_t n = static_cast<std::size_t>(std::unique(found_.begin(), found_.begin() + count_) - found_.begin());
    std::array<float, kLearnedClassCount> s{};
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t c = 0; c < kLearnedClassCount; ++c) s[c] += t.features[found_[i]].weights[c];
    return s;
  }

 private:
  std::array<std::uint32_t, kMaxWords * (1 + kMaxWindow)> found_;
  std::size_t count_ = 0;
};

}  // namespace

std::size_t apostropheInWord(std::string_view s, std::size_t i) {
  if (s[i] == '\'' && i + 1 < s.size() && isWordByte(s[i + 1])) return 1;
  if (s.compare(i, 3, "\xE2\x80\x99") == 0 && i + 3 < s.size() && isWordByte(s[i + 3])) return 3;
  return 0;
}

std::string_view stemWord(std::string_view word, char* out) {
  std::size_t n = std::min(word.size(), kMaxStem);
  std::copy_n(word.data(), n, out);
  std::string_view w(out, n);
  if (n < 4) return w;
  std::size_t len = n;
  if (w.ends_with("ies") || w.ends_with("ied")) {
    // "cries", "cried" -> "cry"; "dies", "died" -> "die".
    if (n > 4) out[n - 3] = 'y', len = n - 2;
    else len = n - 1;
  } else if (w.ends_with("ying") && n == 5) {
    out[1] = 'i', out[2] = 'e', len = 3;  // "dying" -> "die"
  } else if (w.ends_with("ing") && n >= 6) {
    len = undouble(out, n - 3);
  } else if (w.ends_with("ed") && n >= 5) {
    len = undouble(out, n - 2);
  } else if (w.ends_with("es") && n >= 5) {
    len = n - 2;
  } else if (w.ends_with("s") && !w.ends_with("ss")) {
    len = n - 1;
  } else if (w.ends_with("ly") && n >= 5) {
    len = n - 2;
  }
  // "hate" and "hated" meet at "hat"; "free" keeps its e.
  if (len >= 4 && out[len - 1] == 'e' && out[len - 2] != 'e') --len;
  return std::string_view(out, len);
}

SafetyTier learnedSafetyTier(std::string_view folded, const LearnedSafetyTable& t) {
  // The last few stems, for the pairs the next one makes.
  char recent[kMaxWindow + 1][kMaxStem + 1];
  std::string_view stems[kMaxWindow + 1];
  const std::size_t window = std::min<std::size_t>(t.window, kMaxWindow);
  LineFeatures features;
  std::size_t i = 0;
  char word[kMaxStem + 1];
  for (std::size_t w = 0; w < kMaxWords; ++w) {
    std::string_view read = nextWord(folded, i, word);
    if (read.empty()) break;
    std::size_t slot = w % (window + 1);
    std::string_view stem = stemWord(read, recent[slot]);
    stems[slot] = stem;
    features.add(t, fnv(kFnvStart, stem));
    for (std::size_t back = 1; back <= window && back <= w; ++back)
      features.add(t, pairHash(stems[(w - back) % (window + 1)], stem));
  }
  std::array<float, kLearnedClassCount> s = features.scores(t);
  for (std::size_t c = 0; c < kLearnedClassCount; ++c)
    if (s[c] >= t.thresholds[c]) return kLearnedClasses[c];
  return SafetyTier::none;
}

}  // namespace zv
